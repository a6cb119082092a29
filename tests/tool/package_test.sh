#!/usr/bin/env bash
# Makes the .deb from the programs already built, unpacks it into a temporary
# root and checks what a Debian system would: contents, lintian, the desktop
# file and the MIME package.
set -euo pipefail
build=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for program in src/app/kalvuna src/tool/kalvuna-tool; do
  [ -x "$build/$program" ] || { echo "not built: $build/$program (build the programs first)"; exit 1; }
done

# cpack installs without building again.
(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1) \
  || { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/out/*.deb)
echo "package: $(basename "$deb")"

root=$work/root
dpkg -x "$deb" "$root"
fail=0
for f in usr/bin/kalvuna usr/bin/kalvuna-tool usr/share/applications/kalvuna.desktop \
         usr/share/mime/packages/kalvuna.xml usr/share/icons/hicolor/scalable/apps/kalvuna.svg \
         usr/share/doc/kalvuna/copyright \
         usr/share/doc/kalvuna/changelog.Debian.gz \
         usr/share/man/man1/kalvuna.1.gz usr/share/man/man1/kalvuna-tool.1.gz; do
  [ -e "$root/$f" ] || { echo "missing in the package: /$f"; fail=1; }
done
for program in kalvuna kalvuna-tool; do
  if command -v file >/dev/null && file "$root/usr/bin/$program" | grep -q "not stripped"; then echo "not stripped: $program"; fail=1; fi
done

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for needed in libqt6core6 libqt6widgets6 libqt6svg6 zlib1g shared-mime-info; do
  case "$depends" in *"$needed"*) ;; *) echo "runtime dependency not declared: $needed"; fail=1;; esac
done

# The unpacked tool runs: --help prints the usage on stdout, status 0.
set +e
LC_ALL=C.UTF-8 "$root/usr/bin/kalvuna-tool" --help >"$work/usage.txt"; status=$?
set -e
[ "$status" -eq 0 ] && grep -q 'usage: kalvuna-tool' "$work/usage.txt" || { echo "installed kalvuna-tool: status $status"; fail=1; }

# Both programs parse files from outside: every hardening feature present.
# Control-flow protection is not asked for: Debian 12's C start files lack
# its mark, so no program linked there (none of Debian's own) has it.
if command -v hardening-check >/dev/null; then
  hardening-check --nocfprotection "$root/usr/bin/kalvuna" "$root/usr/bin/kalvuna-tool" >"$work/hardening.txt" 2>&1 \
    || { echo "hardening-check reports missing hardening:"; fail=1; }
  cat "$work/hardening.txt"
else
  echo "hardening-check (devscripts) not installed: scripts/install-deps brings it"; fail=1
fi
# The manual pages format without a warning.
for page in kalvuna kalvuna-tool; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$root/usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
  [ -z "$warnings" ] || { echo "man page $page: $warnings"; fail=1; }
done

if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$root/usr/share/applications/kalvuna.desktop" || fail=1
else
  echo "desktop-file-validate not installed: desktop file not validated"
fi
# The desktop file's icon is the installed one.
icon=$(sed -n 's/^Icon=//p' "$root/usr/share/applications/kalvuna.desktop")
[ -e "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || { echo "desktop file names a missing icon: '$icon'"; fail=1; }
if command -v xmllint >/dev/null; then
  xmllint --noout "$root/usr/share/mime/packages/kalvuna.xml" \
    "$root/usr/share/icons/hicolor/scalable/apps/kalvuna.svg" || fail=1
fi
if command -v lintian >/dev/null; then
  lintian --tag-display-limit 0 "$deb" >"$work/lintian.txt" 2>&1 || true
  cat "$work/lintian.txt"
  # Overridden tags are explained in packaging/lintian-overrides and the README.
  if grep -q '^[EW]:' "$work/lintian.txt"; then echo "lintian reports errors or warnings"; fail=1; fi
else
  echo "lintian not installed: package not checked by it"
fi
exit $fail
