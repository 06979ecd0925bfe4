#include "update/Crc32.h"

#include <array>
#include <memory>

namespace update {
namespace {

constexpr std::uint32_t kPolynomial = 0xEDB88320u;
// Slicing by 16: table k holds the CRC contribution of a byte followed by k
// zero bytes, so 16 bytes cost 16 independent look-ups that the processor
// can overlap. Table 0 is the standard byte-at-a-time table, and it still
// serves the tail, so every byte costs exactly one look-up.
constexpr int kSlices = 16;
using Tables = std::array<std::array<std::uint32_t, 256>, kSlices>;

constexpr Tables MakeTables() {
  Tables t{};
  for (std::uint32_t b = 0; b < 256; ++b) {
    std::uint32_t c = b;
    for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? (c >> 1) ^ kPolynomial : c >> 1;
    t[0][b] = c;
  }
  for (int k = 1; k < kSlices; ++k)
    for (int b = 0; b < 256; ++b) t[k][b] = (t[k - 1][b] >> 8) ^ t[0][t[k - 1][b] & 0xFF];
  return t;
}

constexpr Tables kTables = MakeTables();
static_assert(kTables[0][1] == 0x77073096u, "standard CRC-32 table");
static_assert(kTables[0][255] == 0x2D02EF8Du, "standard CRC-32 table");

// Little-endian word whatever the host's byte order; compilers turn it
// into one load on x86.
inline std::uint32_t Le32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
         std::uint32_t(p[3]) << 24;
}

constexpr std::size_t kFileBlock = 8192;

// One 16-byte block: the running CRC meets the first four bytes; the
// look-ups of the other twelve do not wait for it.
inline std::uint32_t Block(const Tables& t, std::uint32_t crc, const std::uint8_t* p) {
  const std::uint32_t rest = t[11][p[4]] ^ t[10][p[5]] ^ t[9][p[6]] ^ t[8][p[7]] ^ t[7][p[8]] ^ t[6][p[9]] ^
                             t[5][p[10]] ^ t[4][p[11]] ^ t[3][p[12]] ^ t[2][p[13]] ^ t[1][p[14]] ^ t[0][p[15]];
  const std::uint32_t a = crc ^ Le32(p);
  return rest ^ t[15][a & 0xFF] ^ t[14][(a >> 8) & 0xFF] ^ t[13][(a >> 16) & 0xFF] ^ t[12][a >> 24];
}

// Two lanes. Even sliced, one block waits for the block before it, and the
// look-ups of a single chain leave the processor idle half the time. The
// CRC register is linear, so a run of data can be split: the register
// after A || B, started from s, is (the register after A, started from s)
// times x^(8 |B|) modulo the polynomial, plus (the register after B,
// started from 0). Two lanes of 4096 bytes run side by side and are joined
// with one such product; an 8192-byte file block is exactly one pair.
constexpr std::size_t kLane = 4096;

// a * b modulo the polynomial, both in the reflected order of the register
// (bit 31 is x^0).
constexpr std::uint32_t MultiplyModP(std::uint32_t a, std::uint32_t b) {
  std::uint32_t product = 0;
  for (std::uint32_t bit = 0x80000000u; bit != 0; bit >>= 1) {
    if (a & bit) product ^= b;
    b = (b & 1) ? (b >> 1) ^ kPolynomial : b >> 1;  // b *= x
  }
  return product;
}

// x^(8 n): feeding n zero bytes multiplies the register by x^8 each.
constexpr std::uint32_t XPow8n(std::size_t n) {
  std::uint32_t r = 0x80000000u;  // x^0
  for (std::size_t i = 0; i < n; ++i) r = (r >> 8) ^ kTables[0][r & 0xFF];
  return r;
}

constexpr std::uint32_t kLaneShift = XPow8n(kLane);
static_assert(MultiplyModP(0x80000000u, 0x12345678u) == 0x12345678u, "x^0 is the unit");

}  // namespace

std::uint32_t Crc32Update(std::uint32_t crc, const void* data, std::size_t size) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  const Tables& t = kTables;
  while (size >= 2 * kLane) {
    std::uint32_t first = crc, second = 0;
    for (std::size_t at = 0; at < kLane; at += kSlices) {
      first = Block(t, first, p + at);
      second = Block(t, second, p + kLane + at);
    }
    crc = MultiplyModP(first, kLaneShift) ^ second;
    p += 2 * kLane;
    size -= 2 * kLane;
  }
  for (; size >= kSlices; p += kSlices, size -= kSlices) crc = Block(t, crc, p);
  while (size-- > 0) crc = (crc >> 8) ^ t[0][(crc ^ *p++) & 0xFF];
  return crc;
}

std::uint32_t Crc32(const void* data, std::size_t size) {
  return ~Crc32Update(0xFFFFFFFFu, data, size);
}

bool ReadBlocks(plat::FileSystem& files, const plat::AnsiString& path,
                const std::function<void(const std::uint8_t*, std::size_t)>& consume) {
  std::unique_ptr<plat::InStream> in = files.OpenRead(path);
  if (!in) return false;
  // One buffer for the whole pass; the file is never held whole.
  auto buffer = std::make_unique<std::uint8_t[]>(kFileBlock);
  try {
    while (std::size_t n = in->Read(buffer.get(), kFileBlock)) consume(buffer.get(), n);
  } catch (const plat::Exception&) {
    // A file that cannot be read to its end cannot match.
    return false;
  }
  return true;
}

std::optional<std::uint32_t> FileCrc32(plat::FileSystem& files, const plat::AnsiString& path) {
  std::uint32_t crc = 0xFFFFFFFFu;
  if (!ReadBlocks(files, path, [&](const std::uint8_t* data, std::size_t size) { crc = Crc32Update(crc, data, size); }))
    return std::nullopt;
  return ~crc;
}

std::string CrcText(std::uint32_t crc) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text(8, '0');
  for (int i = 7; i >= 0; --i, crc >>= 4) text[i] = kDigits[crc & 0xF];
  return text;
}

}  // namespace update
