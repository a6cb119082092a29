#!/usr/bin/env bash
# The portable Windows zip as a user meets it, under a fresh Wine prefix:
# unpacked into a folder with blanks and umlauts, the tool's help, the tool's
# output equal byte for byte to the Linux build's on the bundled sample, its
# protocol with every page's footer, the program opening that sample in
# screenshot mode, its file types in the registry, long and non-ANSI paths,
# and the real window driven by the keyboard (typing, a silenced question
# across two starts, save and reopen).
# Usage: wine_checks.sh Kalvuna-<version>-win64.zip LINUX_BUILD_DIR
# KALVUNA_WINE names wine64; KALVUNA_WINE_SHOTS keeps the page images there.
set -euo pipefail
zip=$(realpath "$1")
linux_tool=$(realpath "$2")/src/tool/kalvuna-tool
root=$(cd "$(dirname "$0")/../.." && pwd)
wine=${KALVUNA_WINE:-$(command -v wine64 || echo /usr/lib/wine/wine64)}
work=$(mktemp -d "${TMPDIR:-/tmp}/kalvuna-wine.XXXXXX")
cleanup() {
  WINEPREFIX=$work/prefix "${wine%64}server" -k 2>/dev/null || true
  kill "${openbox:-}" "${xvfb:-}" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export WINEPREFIX=$work/prefix WINEDEBUG=-all LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8
mkdir -p "$WINEPREFIX"
"$wine" wineboot -i >/dev/null 2>&1
# A screen of its own with a window manager: the program runs with Qt's real
# Windows platform on Wine's X11 driver.
display=:$((50 + RANDOM % 100))
Xvfb "$display" -screen 0 1600x1000x24 >/dev/null 2>&1 &
xvfb=$!
sleep 1
DISPLAY=$display openbox >/dev/null 2>&1 &
openbox=$!
sleep 1
export DISPLAY=$display
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

# Unpacked below C:\ into a folder with a blank and umlauts.
folder="$WINEPREFIX/drive_c/Prüfung Ordner"
mkdir -p "$folder"
(cd "$folder" && unzip -q "$zip")
program_dir=$(ls -d "$folder"/Kalvuna-*-win64)
win_program_dir="C:\\Prüfung Ordner\\$(basename "$program_dir")"
tool() { "$wine" "$program_dir/kalvuna-tool.exe" "$@"; }

# 1. The tool answers without installation.
if help=$(tool --help 2>&1) && grep -q "EINGABEDATEI als Teil NAME anhängen" <<<"$help"; then
  pass "kalvuna-tool.exe --help"
else
  fail "kalvuna-tool.exe --help: $help"
fi

# Both programs carry their manifest: no redirection of writes to the program
# folder, long paths where Windows allows them.
for exe in kalvuna.exe kalvuna-tool.exe; do
  manifest=$(wrestool -x --raw --type=24 "$program_dir/$exe" 2>/dev/null)
  if grep -q 'level="asInvoker"' <<<"$manifest" && grep -q '<ws2:longPathAware>true' <<<"$manifest"; then
    pass "the manifest of $exe"
  else
    fail "$exe has no manifest with asInvoker and longPathAware"
  fi
done

# 2. Byte for byte the Linux tool's output on the bundled sample. Both read
# the same copies (same times), in folders of the same names.
sample=$root/samples/Ringversuch_Trinkwasser_2026.Kalvuna
# A container's members carry its name, so the copies keep it.
base=Ringversuch_Trinkwasser_2026
for side in linux windows; do
  mkdir -p "$work/$side"
  cp -p "$sample" "$work/$side/$base.Kalvuna"
done
cp -rp "$work/windows" "$folder/Daten"
mkdir -p "$work/linux/pair" "$folder/Daten/pair"
win_data="C:\\Prüfung Ordner\\Daten"
(cd "$work/linux" && "$linux_tool" show "$base.Kalvuna" >show.txt && "$linux_tool" unpack "$base.Kalvuna" pair \
  && "$linux_tool" export "$base.Kalvuna" -o export.csv && "$linux_tool" pack "pair/$base.LAB" packed.Kalvuna)
tool show "$win_data\\$base.Kalvuna" >"$folder/Daten/show.txt"
tool unpack "$win_data\\$base.Kalvuna" "$win_data\\pair"
tool export "$win_data\\$base.Kalvuna" -o "$win_data\\export.csv"
tool pack "$win_data\\pair\\$base.LAB" "$win_data\\packed.Kalvuna"
# show and export name the file, each system in its own form of the path.
sed -i "s|$work/linux/|FOLDER/|g" "$work/linux/show.txt" "$work/linux/export.csv"
sed -i 's|C:\\Prüfung Ordner\\Daten\\|FOLDER/|g' "$folder/Daten/show.txt" "$folder/Daten/export.csv"
for file in show.txt "pair/$base.LAB" "pair/$base.LA2" export.csv packed.Kalvuna; do
  if cmp -s "$work/linux/$file" "$folder/Daten/$file"; then
    pass "same bytes: $file"
  else
    fail "the Windows tool's $file differs from the Linux tool's"
  fi
done

# The tool's protocol: as many pages as the Linux tool's, every page with
# its footer (the fonts are Wine's, so the bytes differ).
(cd "$work/linux" && "$linux_tool" protocol "$base.Kalvuna" protocol.pdf >/dev/null 2>&1)
tool protocol "$win_data\\$base.Kalvuna" "$win_data\\protocol.pdf" >/dev/null 2>&1
linux_pages=$(pdfinfo "$work/linux/protocol.pdf" 2>/dev/null | sed -n 's/^Pages: *//p')
windows_pages=$(pdfinfo "$folder/Daten/protocol.pdf" 2>/dev/null | sed -n 's/^Pages: *//p')
protocol_text=$(pdftotext "$folder/Daten/protocol.pdf" - 2>/dev/null || true)
footers=$(grep -c "Erstellt am:" <<<"$protocol_text" || true)
if [ -n "$linux_pages" ] && [ "$windows_pages" = "$linux_pages" ] && [ "$footers" = "$linux_pages" ] &&
  grep -q "Laborcode: TW26-017" <<<"$protocol_text"; then
  pass "the protocol: $windows_pages pages, each with its footer"
else
  fail "the protocol has ${windows_pages:-no} pages (Linux: ${linux_pages:-none}) and $footers footers"
fi
if [ -n "${KALVUNA_WINE_SHOTS:-}" ]; then
  mkdir -p "$KALVUNA_WINE_SHOTS"
  pdftoppm -r 70 -png "$folder/Daten/protocol.pdf" "$KALVUNA_WINE_SHOTS/protocol" 2>/dev/null || true
fi

# 3. The program opens the sample from a path with a drive letter, blanks and
# umlauts, writes its page images and registers its file types.
shots="$folder/Bilder Ü"
mkdir -p "$shots"
timeout 300 "$wine" "$program_dir/kalvuna.exe" "$win_data\\$base.Kalvuna" \
  /create_test_images "C:\\Prüfung Ordner\\Bilder Ü" >/dev/null 2>&1 || true
count=$(find "$shots" -name '*.bmp' | wc -l)
if [ "$count" -ge 3 ]; then
  pass "screenshot mode wrote $count page images"
else
  fail "screenshot mode wrote $count page images"
fi
if [ -n "${KALVUNA_WINE_SHOTS:-}" ]; then
  mkdir -p "$KALVUNA_WINE_SHOTS"
  cp "$shots"/*.bmp "$KALVUNA_WINE_SHOTS/" 2>/dev/null || true
fi
if [ -f "$program_dir/kalvuna.ini" ]; then
  pass "settings written beside the program"
else
  fail "no kalvuna.ini beside the program"
fi
for extension in .Kalvuna .LA2; do
  if "$wine" reg query "HKCU\\Software\\Classes\\$extension" 2>/dev/null | tr -d '\r' | grep -q "Kalvuna_auto_file"; then
    pass "registry: $extension"
  else
    fail "registry: $extension is not Kalvuna's"
  fi
done
command=$("$wine" reg query 'HKCU\Software\Classes\Kalvuna_auto_file\shell\open\command' 2>/dev/null | tr -d '\r')
# (reg prints in the console's code page: the umlaut of the folder is left out.)
if grep -qF "Ordner\\$(basename "$program_dir")\\kalvuna.exe\" \"%1\"" <<<"$command"; then
  pass "registry: open command"
else
  fail "registry: open command is $command"
fi

# 4. A path longer than 260 characters and a name outside Windows-1252.
deep="$folder/Daten/$(printf 'Unterordner-%02d/' $(seq 1 20))"
mkdir -p "${deep}pair"
win_deep="$win_data\\$(printf 'Unterordner-%02d\\' $(seq 1 20))"
if tool unpack "$win_data\\$base.Kalvuna" "${win_deep}pair" >/dev/null 2>&1 &&
  cmp -s "$work/linux/pair/$base.LAB" "${deep}pair/$base.LAB"; then
  pass "a path of ${#win_deep} characters"
else
  fail "unpacking into a path of ${#win_deep} characters"
fi
mkdir -p "$folder/Ω Daten"
cp -p "$sample" "$folder/Ω Daten/"
if out=$(tool show "C:\\Prüfung Ordner\\Ω Daten\\$base.Kalvuna" 2>&1) && grep -aq "Ringversuch" <<<"$out"; then
  pass "a folder name with a Greek letter"
else
  fail "a folder name with a Greek letter: $out"
fi

# 5. In the real window, driven by the keyboard: a value typed and saved; a
# paste over it, whose question is answered with "don't show again"; at the
# second start the paste overwrites without asking, and the reopened file
# holds it. The file is a pair whose folder and name hold a letter outside
# Windows-1252.
container="$folder/Fenster Ω/Probe Ω.LAB"
mkdir -p "$folder/Fenster Ω"
cp -p "$work/linux/pair/$base.LAB" "$container"
cp -p "$work/linux/pair/$base.LA2" "$folder/Fenster Ω/Probe Ω.LA2"
key() { xdotool key --delay 30 "$@"; sleep 0.4; }
start_window() {
  "$wine" "$program_dir/kalvuna.exe" "C:\\Prüfung Ordner\\Fenster Ω\\Probe Ω.LAB" >/dev/null 2>&1 &
  window_pid=$!
  local window
  window=$(timeout 60 xdotool search --sync --name "Eingabe der Messwerte" | head -1)
  xdotool windowactivate --sync "$window"
  sleep 1
  # Round the pages to the measurements, into the table, right to the value.
  key ctrl+Tab ctrl+Tab ctrl+Tab Tab Right Right Right Right
}
paste() { printf '%s' "$1" | xclip -selection clipboard; sleep 0.3; key ctrl+v; sleep 1; }
close_window() {
  key ctrl+s
  sleep 2
  key Return # the notice of missing entries
  key alt+F4
  timeout 30 tail --pid="$window_pid" -f /dev/null || true
}
value_in_file() {
  (cd "$work/linux" && "$linux_tool" export "$container" |
    python3 -c 'import csv, sys; print(list(csv.reader(sys.stdin))[1][8])')
}
# What the screenshot mode above kept goes, so that the end of these runs shows.
sed -i '/^Language=/d' "$program_dir/kalvuna.ini"
rm -rf "$program_dir/TableSettings"
start_window
xdotool type --delay 30 "12,5"
key Return Up
paste 7
key alt+n # "Meldung künftig nicht mehr anzeigen"
key Return
close_window
[ -n "${KALVUNA_WINE_SHOTS:-}" ] && import -window root "$KALVUNA_WINE_SHOTS/window-1.png"
[ "$(value_in_file)" = 7 ] && pass "typed, pasted and saved in the window" || fail "the window saved $(value_in_file), not 7"
if "$wine" reg query 'HKCU\Software\Kalvuna\DSADialogs' /s 2>/dev/null | tr -d '\r' | grep -q "DontShowAgain.*0x1"; then
  pass "registry: the silenced question"
else
  fail "registry: the silenced question is not stored"
fi
start_window
paste 9
[ -n "${KALVUNA_WINE_SHOTS:-}" ] && import -window root "$KALVUNA_WINE_SHOTS/window-2.png"
close_window
[ "$(value_in_file)" = 9 ] && pass "the silenced question stayed silent at the second start" ||
  fail "at the second start the file holds $(value_in_file), not 9"
# What the window keeps as it goes, though the program ends at once after its
# update check: the language and the measurement table's layout.
if tr -d '\r' <"$program_dir/kalvuna.ini" | grep -q '^Language=German$' &&
  [ -f "$program_dir/TableSettings/T_Measurements.stgInput.cxts" ]; then
  pass "the language and the table layout kept at the end"
else
  fail "kalvuna.ini has no Language=German, or the table layout was not kept"
fi
# 6. A program folder the user may not write (Program Files without the
# administrator's rights), made with a read-only bind mount: the start says
# the language files cannot be written there and goes on to the window.
if [ "$(id -u)" -eq 0 ]; then
  locked="$folder/Schreibgeschützt"
  cp -r "$program_dir" "$locked"
  rm -rf "$locked/kalvuna.ini" "$locked/translations" "$locked"/kalvuna_*.html "$locked/TableSettings"
  # Wine's server is started again inside the mount namespace, so that it
  # sees the folder as the program does.
  "${wine%64}server" -k 2>/dev/null || true
  sleep 2
  unshare -m bash -c 'mount --bind "$1" "$1" && mount -o remount,bind,ro "$1" && exec "$2" "$1/kalvuna.exe" "$3"' \
    locked "$locked" "$wine" "C:\\Prüfung Ordner\\Daten\\$base.Kalvuna" >/dev/null 2>&1 &
  locked_pid=$!
  warned=0
  for _ in $(seq 1 30); do
    sleep 2
    xdotool search --name "Eingabe der" >/dev/null 2>&1 && break
    # Any message in front (the language files, the settings file) is seen
    # and answered with its default button.
    if xdotool search --onlyvisible --name "." >/dev/null 2>&1; then
      warned=$((warned + 1))
      [ -n "${KALVUNA_WINE_SHOTS:-}" ] && import -window root "$KALVUNA_WINE_SHOTS/read-only-folder-$warned.png"
      key Return
    fi
  done
  [ -n "${KALVUNA_WINE_SHOTS:-}" ] && import -window root "$KALVUNA_WINE_SHOTS/read-only-folder-end.png"
  if [ "$warned" -gt 0 ] && xdotool search --name "Eingabe der" >/dev/null 2>&1; then
    pass "a read-only program folder is reported ($warned warnings) and the window opens"
  else
    fail "a read-only program folder: $warned warnings, the window did not open"
  fi
  key alt+F4
  timeout 30 tail --pid="$locked_pid" -f /dev/null || true
else
  echo "skipped: a read-only program folder needs a mount namespace (root)"
fi

echo "$failures check(s) failed."
[ "$failures" -eq 0 ]
