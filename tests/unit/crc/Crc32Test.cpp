/*
 * Checks the CRC-32 code from the bare function up to whole files. Fixed vectors pin the results,
 * and a slow bitwise version then serves as the reference for lengths, alignments and block
 * borders too many to list. Crc32Update works on the raw register, which starts at 0xFFFFFFFF and
 * is inverted only at the end, whereas Crc32 returns the finished value. The file tests run on a
 * simulated file system that can shorten reads or fail at a chosen byte, and they also check the
 * size and SHA-256 gathered by ReadFileFacts.
 */
#include "update/Crc32.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>

#include "platform/sim/SimFiles.h"
#include "support/TestKeys.h"
#include "update/Download.h"

namespace {

using update::Crc32;
using update::Crc32Update;
using update::CrcText;
using update::FileCrc32;

// Bit at a time straight from the polynomial: shares nothing with the
// table-driven code.
std::uint32_t BitwiseCrc(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  // The unsigned type matters: a negative char would be sign-extended and flip the upper 24 bits
  // of the register too.
  for (unsigned char b : bytes) {
    crc ^= b;
    // Subtracting the low bit from zero gives a mask of all ones or all zeros, so the polynomial
    // is applied only when a 1 is shifted out. A register of 1 becomes 0xEDB88320, and a register
    // of 2 becomes 1.
    for (int i = 0; i < 8; ++i) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  // With no input this inverts the starting value to 0, the result expected for the empty string.
  return ~crc;
}

// The standard fixes the output of mt19937 for a given seed, so a failing length or offset can be
// reproduced.
std::string RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(size, '\0');
  for (auto& c : s) c = static_cast<char>(gen());
  return s;
}

std::string Pattern(std::size_t size) {
  std::string s(size, '\0');
  // Seven times i alone would repeat every 256 bytes and make all 8192-byte blocks equal. The
  // second term shifts the pattern: byte 0 is 0, but byte 8192 is 32, so a skipped or repeated
  // block changes the data.
  for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>(i * 7 + i / 251);
  return s;
}

TEST(Crc32, KnownVectors) {
  std::string bytes256;
  // Four rounds of the values 0 to 255, 1024 bytes in all.
  for (int i = 0; i < 1024; ++i) bytes256 += static_cast<char>(i & 0xFF);
  const struct {
    std::string data;
    std::uint32_t crc;
  } cases[] = {
      {"", 0x00000000},
      {"1", 0x83DCEFB7},
      {"a", 0xE8B7BE43},
      {"abc", 0x352441C2},
      {"123456789", 0xCBF43926},
      {"The quick brown fox jumps over the lazy dog", 0x414FA339},
      {std::string(32, '\0'), 0x190A55AD},
      {std::string(32, '\xFF'), 0xFF6CAB0B},
      {bytes256, 0xB70B4C26},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("length " + std::to_string(c.data.size()));
    EXPECT_EQ(Crc32(c.data.data(), c.data.size()), c.crc);
  }
}

// The 16-byte fast path, the byte-wise tail and every misalignment of the
// start must agree with the plain definition.
TEST(Crc32, MatchesBitwiseDefinitionForEveryLengthAndAlignment) {
  const std::string data = RandomBytes(300, 1);
  for (std::size_t offset = 0; offset < 16; ++offset) {
    for (std::size_t len = 0; offset + len <= 200; ++len) {
      const std::string piece = data.substr(offset, len);
      // The tested code gets a pointer into the original buffer, because a copy would lose the
      // misalignment; only the reference reads the copy.
      ASSERT_EQ(Crc32(data.data() + offset, len), BitwiseCrc(piece)) << "offset " << offset << " length " << len;
    }
  }
}

// Long runs go through two lanes of 4096 bytes joined at the end; every
// length around a pair of lanes must still agree with the definition.
TEST(Crc32, MatchesBitwiseDefinitionAroundTheLanes) {
  const std::string data = RandomBytes(3 * 8192 + 64, 3);
  // The lengths sit on both sides of one lane and of a pair. Past a pair, 15 bytes leave only a
  // tail, 16 make one fast step, and 31 make a step plus the longest tail.
  for (std::size_t len : {4095, 4096, 4097, 8191, 8192, 8193, 8192 + 15, 8192 + 16, 8192 + 31, 2 * 8192,
                          3 * 8192 + 17}) {
    for (std::size_t offset : {0, 1, 3}) {
      const std::string piece = data.substr(offset, len);
      ASSERT_EQ(Crc32(piece.data(), piece.size()), BitwiseCrc(piece)) << "offset " << offset << " length " << len;
    }
  }
  const std::string zeros(5 * 8192, '\0'), ones(5 * 8192, '\xFF');
  EXPECT_EQ(Crc32(zeros.data(), zeros.size()), BitwiseCrc(zeros));
  EXPECT_EQ(Crc32(ones.data(), ones.size()), BitwiseCrc(ones));
}

TEST(Crc32, UpdateInPiecesEqualsOneCall) {
  const std::string data = RandomBytes(20000, 2);
  const std::uint32_t whole = Crc32(data.data(), data.size());
  // A split at 0 or 20000 makes one piece empty, which must leave the register unchanged. At 11808
  // the second piece is exactly 8192 bytes.
  for (std::size_t split : {0, 1, 15, 16, 17, 500, 4096, 8191, 8192, 8193, 11808, 19999, 20000}) {
    // The register is passed on without inversion between the pieces; only the comparison inverts
    // it.
    std::uint32_t crc = Crc32Update(0xFFFFFFFFu, data.data(), split);
    crc = Crc32Update(crc, data.data() + split, data.size() - split);
    EXPECT_EQ(~crc, whole) << "split at " << split;
  }
}

TEST(CrcText, EightUpperCaseDigitsWithLeadingZeros) {
  const struct {
    std::uint32_t crc;
    const char* text;
  } cases[] = {
      {0x00000000, "00000000"}, {0x0000000A, "0000000A"}, {0xCBF43926, "CBF43926"},
      {0xABCDEF01, "ABCDEF01"}, {0x10000000, "10000000"}, {0xFFFFFFFF, "FFFFFFFF"},
  };
  for (const auto& c : cases) EXPECT_EQ(CrcText(c.crc), c.text);
}

struct FileCase {
  std::size_t size;
  std::size_t readChunk;  // 0: the stream gives what is asked
};

// GoogleTest finds this overload by argument type and uses it to describe a failing parameter.
void PrintTo(const FileCase& c, std::ostream* os) { *os << c.size << " bytes, reads of " << c.readChunk; }

class FileCrc : public ::testing::TestWithParam<FileCase> {};

TEST_P(FileCrc, EqualsCrcOfTheBytesReadIn8192ByteBlocks) {
  const FileCase c = GetParam();
  sim::SimFiles fs;
  fs.readChunk = c.readChunk;
  fs.files["dir\\version"] = Pattern(c.size);

  const auto crc = FileCrc32(fs, "dir\\version");

  ASSERT_TRUE(crc.has_value());
  EXPECT_EQ(*crc, BitwiseCrc(fs.files["dir\\version"]));
  // Every request must be for a full block, even after a short read. Asking only for the remainder
  // of a block would lower the smallest request.
  EXPECT_EQ(fs.smallestRequest, 8192u);
  EXPECT_EQ(fs.largestRequest, 8192u);
  EXPECT_EQ(fs.openStreams, 0) << "the file must be closed afterwards";

  // The download's facts come from one such pass: its size, the same CRC
  // and the SHA-256 that the version document signs.
  const auto facts = update::ReadFileFacts(fs, "dir\\version");
  ASSERT_TRUE(facts.has_value());
  EXPECT_EQ(facts->size, c.size);
  EXPECT_EQ(facts->crc, *crc);
  EXPECT_EQ(std::string(facts->sha256.begin(), facts->sha256.end()),
            testing_keys::Sha256(fs.files["dir\\version"]));
  EXPECT_EQ(fs.largestRequest, 8192u);
  EXPECT_EQ(fs.openStreams, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, FileCrc,
    ::testing::Values(FileCase{0, 0}, FileCase{9, 0}, FileCase{8191, 0}, FileCase{8192, 0}, FileCase{8193, 0},
                      FileCase{3 * 8192 + 5, 0},
                      // Short reads: a stream may return less than a block before its end.
                      FileCase{8193, 1}, FileCase{20000, 1000}, FileCase{20000, 8191}),
    [](const ::testing::TestParamInfo<FileCase>& info) {
      // Test names must be unique, and sizes 8193 and 20000 occur more than once, so the chunk is
      // part of the name, as in "size8193_chunk1".
      return "size" + std::to_string(info.param.size) + "_chunk" + std::to_string(info.param.readChunk);
    });

TEST(FileCrc32, NineDigitsGiveTheCheckValue) {
  sim::SimFiles fs;
  fs.files["version"] = "123456789";
  const auto crc = FileCrc32(fs, "version");
  ASSERT_TRUE(crc.has_value());
  EXPECT_EQ(CrcText(*crc), "CBF43926");
}

TEST(FileCrc32, NothingWhenTheFileCannotBeReadToItsEnd) {
  const struct {
    const char* name;
    bool exists;
    std::size_t failAt;
  } cases[] = {
      {"missing file", false, std::string::npos},
      {"error on the first read", true, 0},
      {"error in the second block", true, 8192 + 100},
      {"error on the last byte", true, 20000 - 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sim::SimFiles fs;
    if (c.exists) fs.files["version"] = Pattern(20000);
    // The offset counts from the start of the file: 8292 falls in the second block, and 19999 is
    // the last byte. In these cases a CRC of the bytes read so far must not be returned, and the
    // stream must still be closed.
    fs.failAt = c.failAt;
    EXPECT_FALSE(FileCrc32(fs, "version").has_value());
    EXPECT_FALSE(update::ReadFileFacts(fs, "version").has_value());
    EXPECT_EQ(fs.openStreams, 0);
  }
}

}  // namespace
