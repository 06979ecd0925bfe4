// Bounds on what the update server sends: the receive stream, the reading
// of the version document and the release notes in the Yes/No box.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sim/SimFiles.h"
#include "update/Bounds.h"
#include "update/Offer.h"
#include "update/UpdateLimits.h"

namespace {

using update::kMaxNoteLines;

TEST(Bounds, StreamTakesNoByteBeyondItsLimit) {
  const struct {
    std::vector<std::size_t> writes;
    std::size_t written;   // bytes in the file afterwards
    std::size_t failsAt;   // index of the write that throws; npos: none
  } cases[] = {
      {{}, 0, std::string::npos},
      {{10}, 10, std::string::npos},
      {{4, 6}, 10, std::string::npos},         // exactly the limit
      {{11}, 0, 0},                            // one write past it
      {{10, 1}, 10, 1},                        // one byte past it
      {{6, 6}, 6, 1},                          // the write that passes writes nothing
      {{3, 0, 7}, 10, std::string::npos},
  };
  for (const auto& c : cases) {
    sim::SimFiles files;
    update::BoundedStream stream(files.Create("version"), 10);
    const std::string& file = files.At("version");
    std::size_t failed = std::string::npos;
    for (std::size_t i = 0; i < c.writes.size() && failed == std::string::npos; ++i) {
      const std::string bytes(c.writes[i], 'x');
      try {
        stream.Write(bytes.data(), bytes.size());
      } catch (const plat::Exception&) {
        failed = i;
      }
    }
    EXPECT_EQ(file.size(), c.written) << testing::PrintToString(c.writes);
    EXPECT_EQ(failed, c.failsAt) << testing::PrintToString(c.writes);
    EXPECT_EQ(stream.Overflowed(), c.failsAt != std::string::npos) << testing::PrintToString(c.writes);
  }
}

TEST(Bounds, ReadAtMostReadsNoMoreThanItCanKeep) {
  const std::string path = "C:\\ZEMRO2\\version";
  const struct {
    const char* name;
    std::size_t size;
    bool missing, failing;
    bool read;
  } cases[] = {
      {"empty", 0, false, false, true},
      {"at the limit", 64 * 1024, false, false, true},
      {"one byte more", 64 * 1024 + 1, false, false, false},
      {"a megabyte", 1024 * 1024, false, false, false},
      {"missing", 0, true, false, false},
      {"read error", 100, false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sim::SimFiles files;
    if (!c.missing) files.files[path] = std::string(c.size, '\n');
    if (c.failing) files.failAt = 50;
    files.readChunk = 1000;
    const auto got = update::ReadAtMost(files, path, 64 * 1024);
    EXPECT_EQ(got.has_value(), c.read);
    if (got) {
      EXPECT_EQ(got->size(), c.size);
    }
    // It stops one read after the limit, whatever the file's size.
    EXPECT_LE(files.reads, 64u * 1024 / 1000 + 2);
    EXPECT_EQ(files.openStreams, 0);
  }
}

TEST(Bounds, NotesFitAScreenful) {
  const std::string e = "\x85";  // "…" in code page 1251
  const std::string crc = "5E0D7A91";  // index 0, never shown
  const std::string all(update::kMaxNotesBytes, '\xE0');  // "а", one byte each in 1251
  std::vector<std::string> many = {crc}, most = {crc};
  for (std::size_t i = 1; i <= 1000; ++i) many.push_back(std::to_string(i));
  for (std::size_t i = 1; i <= kMaxNoteLines; ++i) most.push_back(std::to_string(i));
  std::vector<std::string> manyShown(many.begin() + 1, many.begin() + kMaxNoteLines);
  manyShown.push_back(e);
  const struct {
    const char* name;
    std::vector<std::string> list;
    std::vector<std::string> shown;  // the lines of the box
  } cases[] = {
      {"nothing at all", {}, {}},
      {"no notes", {crc}, {}},
      {"one empty note", {crc, ""}, {""}},
      {"a few short notes", {crc, "a", "", "b"}, {"a", "", "b"}},
      {"as many lines as allowed", most, {most.begin() + 1, most.end()}},
      {"more lines: the last one shown is the ellipsis", many, manyShown},
      {"one line of all the bytes allowed", {crc, all}, {all}},
      {"one byte more is cut", {crc, all + "b"}, {all + e}},
      {"the line that passes the bytes is cut and the last",
       {crc, all.substr(0, 500), std::string(200, 'x'), "never shown"},
       {all.substr(0, 500), std::string(100, 'x') + e}},
      {"the bytes used up: the next line is the ellipsis alone",
       {crc, all, "more", "never shown"}, {all, e}},
      {"an empty line after the bytes are used up still fits", {crc, all, ""}, {all, ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string want;
    for (const auto& line : c.shown) want += line + "\n";
    EXPECT_EQ(update::ReleaseNotes(c.list), want);
  }
}

}  // namespace
