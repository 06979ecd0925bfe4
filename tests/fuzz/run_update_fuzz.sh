#!/usr/bin/env bash
# Builds the fuzz targets of the update's checks (the version document's
# seal and the verdict on a downloaded file) with clang's libFuzzer,
# AddressSanitizer and UBSan, and runs each for SECONDS (default 60).
#
# The seeds are a genuine release made here, as a publisher makes one: a key
# of this run's own, a small Windows executable signed by tools/publish as
# version 2, and the sealed version document that names it. A target fails
# when anything but those exact bytes passes its check.
#
#   tests/fuzz/run_update_fuzz.sh [SECONDS]     (FUZZ_BUILD_DIR: default build/fuzz-update)
set -euo pipefail

seconds=${1:-60}
root=$(cd "$(dirname "$0")/../.." && pwd)
out=${FUZZ_BUILD_DIR:-$root/build/fuzz-update}
mkdir -p "$out"
out=$(cd "$out" && pwd)
release=$out/release
rm -rf "$release" "$out/gen" "$out/seeds"
mkdir -p "$release" "$out/gen"

# The release.
"$root/tools/publish" --new-key "$release/key" >/dev/null
openssl pkey -pubin -in "$release/key/public.pem" -outform DER | tail -c 65 >"$release/public.point"
python3 - "$release/unsigned.exe" <<'PY'
# The smallest PE32+ image that the publisher's tool and the program take:
# headers, one section of filler, no certificate table.
import struct, sys
size, opt = 1024, 0x98
image = bytearray(size)
image[0:2] = b"MZ"
struct.pack_into("<I", image, 0x3C, 0x80)
image[0x80:0x84] = b"PE\0\0"
struct.pack_into("<HH", image, 0x84, 0x8664, 1)
struct.pack_into("<HH", image, 0x94, 240, 0x22)
struct.pack_into("<H", image, opt, 0x20B)
for at, value in ((16, 0x1000), (28, 1), (32, 0x1000), (36, 0x200), (56, 0x2000), (60, 0x200), (108, 16)):
    struct.pack_into("<I", image, opt + at, value)
struct.pack_into("<HH", image, opt + 48, 6, 0)
struct.pack_into("<H", image, opt + 68, 2)
image[0x200:] = bytes((i * 7) & 0xFF for i in range(size - 0x200))
open(sys.argv[1], "wb").write(image)
PY
printf 'Version 2\r\nThe second line of notes.\r\n' >"$release/notes.txt"
"$root/tools/publish" --key "$release/key/private.pem" --exe "$release/unsigned.exe" --version 2 \
  --notes "$release/notes.txt" --out "$release" >/dev/null
# What the build generates: the publisher keys, and settings whose values
# these checks do not read.
cmake -DZEMRO2_UPDATE_PUBKEY="$release/key/public.pem" -DGEN_DIR="$out/gen" -P "$root/cmake/pubkey.cmake" >/dev/null
sed -e 's/@ZEMRO2_UPDATE_HOST@/127.0.0.1/' -e 's/@[A-Z0-9_]*@/1/' "$root/cmake/config.h.in" >"$out/gen/zemro2_config.h"

flags=(-std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
       -I"$root" -I"$out/gen")
update=("$root"/update/{SignedDocument,Signature,Publisher,VersionCheck,Offer,VersionDoc,Download,Crc32}.cpp
        "$root/platform/posix/crypto/PosixCrypto.cpp")
clang++ "${flags[@]}" "$root/tests/fuzz/seal_fuzz.cpp" "${update[@]}" -lcrypto -o "$out/seal_fuzz"
clang++ "${flags[@]}" "$root/tests/fuzz/verdict_fuzz.cpp" "${update[@]}" "$root/platform/sim/SimFiles.cpp" \
  "$root/lib/codepage/CodePage.cpp" -lcrypto -o "$out/verdict_fuzz"

# The seeds: the genuine document, and the genuine file beside the same
# file unsigned.
mkdir -p "$out/seeds/seal" "$out/seeds/verdict"
cp "$release/version" "$out/seeds/seal/genuine"
cp "$release/ZEMRO2.exe" "$out/seeds/verdict/genuine"
cp "$release/unsigned.exe" "$out/seeds/verdict/unsigned"
export ZEMRO2_FUZZ_RELEASE=$release
. "$root/tests/fuzz/run_targets.sh"
run_fuzz_targets "$out" "$seconds" seal "$out/seeds/seal" verdict "$out/seeds/verdict"
