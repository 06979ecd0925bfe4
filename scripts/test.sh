#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test through
# CTest: the native unit and scenario tests, the Linux program zemro2 on
# Xvfb, and the real ZEMRO2.exe end to end under Wine. Ends with CTest's
# summary line.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

scripts/setup.sh

# A throwaway publisher key for this machine's test builds; it never
# leaves build/.
keys=build/test-keys
[ -f "$keys/private.pem" ] || tools/publish --new-key "$keys" >/dev/null
# A second one, the next key of a key rotation, which the test builds pin
# besides the first.
next_keys=build/test-keys-next
[ -f "$next_keys/private.pem" ] || tools/publish --new-key "$next_keys" >/dev/null

# The Windows program as the tests need it: the update server on the
# loopback, the test key built in, and the update's long time bounds short
# (5 s for the version document, rate windows of 3 s), so that the
# scenarios that wait for them stay short. A version 2 of it is the update
# that the self-update scenarios publish.
test_settings=(-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DZEMRO2_UPDATE_HOST=127.0.0.1
  -DZEMRO2_UPDATE_PUBKEY="$root/$keys/public.pem" -DZEMRO2_UPDATE_NEXT_PUBKEYS="$root/$next_keys/public.pem"
  -DZEMRO2_VERSION_DEADLINE_MS=5000 -DZEMRO2_DOWNLOAD_RATE_WINDOW_MS=3000)
scripts/build.sh build/win-test "${test_settings[@]}"
BUILD_TARGET=ZEMRO2 scripts/build.sh build/win-test-v2 "${test_settings[@]}" -DZEMRO2_PROGRAM_VERSION=2
export ZEMRO2_TEST_KEYS="$root/$keys" ZEMRO2_TEST_NEXT_KEYS="$root/$next_keys"
export ZEMRO2_WIN_V2_BUILD_DIR="$root/build/win-test-v2"
# Releases 1 and 2, installer and zip, signed with a throwaway certificate.
tests/e2e/make-releases.sh "$keys" build/test-release "$next_keys"
export ZEMRO2_TEST_RELEASES="$root/build/test-release" ZEMRO2_TEST_CERT="$root/build/test-release/cert/test.pem"
scripts/build.sh build/native -DZEMRO2_WIN_BUILD_DIR="$root/build/win-test" -DZEMRO2_BACKEND=x11

cd build/native
# Two at a time: the tests that drive a desk (Wine, X, the input stand-in)
# one after another, and beside them the unit tests and the heavy runs.
ctest --output-on-failure --timeout 600 -j2 "$@"
