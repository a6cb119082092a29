#!/usr/bin/env bash
# kalvuna-tool is built without the pages and the services library, so it
# loads neither Qt Network nor OpenSSL (libssl, libcrypto).
set -euo pipefail
tool=$1
[ -x "$tool" ] || { echo "not built: $tool"; exit 1; }
libraries=$(ldd "$tool")
# An empty or failed listing would let the check below pass unseen.
grep -q 'libQt6Core\.so' <<<"$libraries" || { echo "ldd lists no Qt Core for $tool:"; echo "$libraries"; exit 1; }
if unwanted=$(grep -E 'libQt6Network\.so|libssl\.so|libcrypto\.so' <<<"$libraries"); then
  echo "kalvuna-tool loads libraries it must not need:"
  echo "$unwanted"
  exit 1
fi
echo "kalvuna-tool loads neither Qt Network nor OpenSSL"
