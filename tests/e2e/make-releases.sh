#!/usr/bin/env bash
# The releases that the installer scenarios (test_install.py) install:
# versions 1 and 2 made by scripts/release.sh with the given publisher key
# and a throwaway code-signing certificate made on this machine; with NEXT,
# a second key folder, they pin it as the next key of a rotation.
#   tests/e2e/make-releases.sh KEYS OUT [NEXT]
# Writes OUT/1, OUT/2 and OUT/cert (test.pfx, password, test.pem).
set -euo pipefail
cd "$(dirname "$0")/../.."
keys=$1 out=$2
next=()
[ -z "${3:-}" ] || next=(--next-key "$3")
rm -rf "$out"
mkdir -p "$out/cert"
cert=$out/cert
echo "throwaway pass" >"$cert/password"
openssl req -x509 -newkey rsa:2048 -keyout "$cert/key.pem" -out "$cert/test.pem" -days 30 -nodes \
  -subj "/CN=ZEMRO2 throwaway" 2>/dev/null
openssl pkcs12 -export -inkey "$cert/key.pem" -in "$cert/test.pem" -out "$cert/test.pfx" \
  -passout file:"$cert/password"
rm "$cert/key.pem"
for v in 1 2; do
  ZEMRO2_PFX_PASSWORD_FILE="$cert/password" scripts/release.sh --version "$v" --key "$keys" "${next[@]}" \
    --cert "$cert/test.pfx" --out "$out" >"$out/release-$v.log" 2>&1 \
    || { cat "$out/release-$v.log"; exit 1; }
done
