#!/usr/bin/env bash
# Builds a whole release of ZEMRO2 into release/N/:
#   ZEMRO2.exe, version      the two files of the update server
#   ZEMRO2-N-setup.exe       the installer (per user, no administrator)
#   ZEMRO2-N.zip             the program, zemro2-keymap.exe and README.txt
#   SHA256SUMS
#
#   scripts/release.sh --version N --key DIR [--next-key DIR] [--cert FILE.pfx] [--notes FILE] [--out DIR]
#
# --key names the publisher's key that signs this release, a key folder of
# tools/publish --new-key: its public.pem is built into the program as the
# current key, its private.pem signs the update and its version document.
# --next-key names the next key of a rotation (a key folder or its
# public.pem): the program trusts it too, so that a later release can be
# signed with it (docs/signed-updates.md, key rotation). With --cert the
# program, zemro2-keymap.exe and the installer are signed with Authenticode;
# the PFX password comes from the file that ZEMRO2_PFX_PASSWORD_FILE names or
# from ZEMRO2_PFX_PASSWORD, and ZEMRO2_TIMESTAMP_URL names a time-stamp
# server (none when empty). Without --cert the release is built unsigned by
# Authenticode, and says so. --notes gives the release notes that the update
# offer shows (default: one line naming the version). Nothing is left
# behind when a step fails.
set -euo pipefail
cd "$(dirname "$0")/.."

fail() { echo "release: $*" >&2; exit 1; }

version="" keys="" next="" cert="" notes="" out="release"
while [ $# -gt 0 ]; do
  case "$1" in
    --version|--key|--next-key|--cert|--notes|--out)
      [ $# -ge 2 ] || fail "$1 needs a value"
      case "$1" in
        --version) version=$2 ;; --key) keys=$2 ;; --next-key) next=$2 ;; --cert) cert=$2 ;; --notes) notes=$2 ;;
        --out) out=$2 ;;
      esac
      shift 2 ;;
    -h|--help) sed -n '2,22p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) fail "unknown argument $1 (see --help)" ;;
  esac
done

# Everything that can be checked before the build is checked first.
[ -n "$version" ] || fail "--version N is missing"
[[ "$version" =~ ^[1-9][0-9]{0,9}$ ]] && [ "$version" -le 2147483647 ] \
  || fail "the version must be a positive whole number up to 2147483647, not '$version'"
[ -n "$keys" ] || fail "--key DIR is missing (the folder of tools/publish --new-key)"
[ -f "$keys/public.pem" ] || fail "no public key $keys/public.pem"
[ -f "$keys/private.pem" ] || fail "no private key $keys/private.pem"
keys=$(cd "$keys" && pwd)
if [ -n "$next" ]; then
  [ -d "$next" ] && next=$next/public.pem
  [ -f "$next" ] || fail "no next public key $next"
  next=$(cd "$(dirname "$next")" && pwd)/$(basename "$next")
  next_id=$(tools/publish --key-id "$next" 2>/dev/null) || fail "the next key $next is not a P-256 public key"
  key_id=$(tools/publish --key-id "$keys/public.pem" 2>/dev/null) || fail "$keys/public.pem is not a P-256 public key"
  [ "$next_id" != "$key_id" ] || fail "the next key is the signing key itself"
fi
if [ -n "$cert" ]; then
  [ -f "$cert" ] || fail "no certificate $cert"
  cert=$(cd "$(dirname "$cert")" && pwd)/$(basename "$cert")
  if [ -n "${ZEMRO2_PFX_PASSWORD_FILE:-}" ]; then
    [ -r "$ZEMRO2_PFX_PASSWORD_FILE" ] || fail "cannot read the password file $ZEMRO2_PFX_PASSWORD_FILE"
  elif [ -z "${ZEMRO2_PFX_PASSWORD+set}" ]; then
    fail "the certificate's password is missing: set ZEMRO2_PFX_PASSWORD_FILE or ZEMRO2_PFX_PASSWORD"
  fi
  command -v osslsigncode >/dev/null || fail "osslsigncode is not installed (scripts/setup.sh installs it)"
fi
[ -z "$notes" ] || [ -f "$notes" ] || fail "no notes file $notes"
command -v makensis >/dev/null || fail "makensis is not installed (scripts/setup.sh installs it)"
command -v zip >/dev/null || fail "zip is not installed (scripts/setup.sh installs it)"
final="$out/$version"
[ ! -e "$final" ] || fail "$final exists already; a release is never overwritten"

# Work in a folder beside the release that becomes it in one step at the
# end; a failure removes it.
mkdir -p "$out"
stage=$(mktemp -d "$out/.$version.XXXXXX")
trap 'rm -rf "$stage"' EXIT
stage=$(cd "$stage" && pwd)

build="build/release-$version"
echo "release: building version $version in $build"
BUILD_TARGET=ZEMRO2 scripts/build.sh "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
  -DZEMRO2_PROGRAM_VERSION="$version" -DZEMRO2_UPDATE_PUBKEY="$keys/public.pem" \
  -DZEMRO2_UPDATE_NEXT_PUBKEYS="$next" \
  || fail "the build of version $version failed"
cmake --build "$build" --target zemro2-keymap >/dev/null || fail "the build of zemro2-keymap failed"

signing=()
if [ -n "$cert" ]; then
  signing=(--pfx "$cert" --timestamp "${ZEMRO2_TIMESTAMP_URL:-}")
  [ -z "${ZEMRO2_PFX_PASSWORD_FILE:-}" ] || signing+=(--pfx-password-file "$ZEMRO2_PFX_PASSWORD_FILE")
fi
authenticode() {
  [ -z "$cert" ] || tools/publish --authenticode "$1" "${signing[@]}" >/dev/null \
    || fail "Authenticode signing of $(basename "$1") failed"
}

if [ -z "$notes" ]; then
  notes="$stage/notes.txt"
  printf 'ZEMRO2, версия %s\n' "$version" >"$notes"
fi
tools/publish --key "$keys/private.pem" --exe "$build/ZEMRO2.exe" --version "$version" \
  --notes "$notes" --out "$stage/server" "${signing[@]}" || fail "signing the update failed"

pkg="$stage/ZEMRO2"
mkdir -p "$pkg"
cp "$stage/server/ZEMRO2.exe" "$pkg/ZEMRO2.exe"
cp "$build/zemro2-keymap.exe" "$pkg/zemro2-keymap.exe"
authenticode "$pkg/zemro2-keymap.exe"
installer/user-docs.py README.md docs/keymap-tool.md "$pkg/README.txt"

setup="ZEMRO2-$version-setup.exe"
cp "$build/resources/zemro2.ico" "$stage/zemro2.ico"
makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DSOURCE="$pkg" -DICON="$stage/zemro2.ico" \
  -DOUTFILE="$stage/$setup" installer/ZEMRO2.nsi >"$stage/makensis.log" 2>&1 \
  || { cat "$stage/makensis.log" >&2; fail "makensis failed"; }
authenticode "$stage/$setup"

(cd "$stage" && zip -q -X -r "ZEMRO2-$version.zip" ZEMRO2) || fail "zip failed"

mkdir "$stage/final"
mv "$stage/server/ZEMRO2.exe" "$stage/server/version" "$stage/$setup" "$stage/ZEMRO2-$version.zip" "$stage/final/"
(cd "$stage/final" && sha256sum ZEMRO2.exe version "$setup" "ZEMRO2-$version.zip" >SHA256SUMS)
mv "$stage/final" "$final"

echo "release: $final"
echo "release: signed with key $(tools/publish --key-id "$keys/public.pem") ($keys);" \
  "the program trusts it${next:+ and the next key $next_id}"
(cd "$final" && ls -l | sed -n '2,$p')
if [ -n "$cert" ]; then
  echo "release: ZEMRO2.exe, zemro2-keymap.exe and $setup are signed with Authenticode ($(basename "$cert"))"
else
  echo "release: NOT signed with Authenticode (no --cert given): Windows will warn about an unknown publisher"
fi
