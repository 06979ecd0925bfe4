// Bounds on what the update server sends: the receive stream, the reading
// of the version document and the release notes in the Yes/No box.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sim/SimFiles.h"
#include "update/Bounds.h"
#include "update/UpdateLimits.h"

namespace {

using update::kMaxNoteLineBytes;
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

std::vector<std::string> Numbered(std::size_t count, std::size_t length = 5) {
  std::vector<std::string> lines = {"5E0D7A91"};  // the CRC line, never shown
  for (std::size_t i = 1; i <= count; ++i) {
    std::string line = std::to_string(i);
    lines.push_back(line + std::string(length > line.size() ? length - line.size() : 0, '.'));
  }
  return lines;
}

TEST(Bounds, NotesFitAScreenful) {
  const std::string ellipsis = "\x85";  // "…" in code page 1251
  const std::string longest(kMaxNoteLineBytes, 'w');
  const std::string cut = std::string(kMaxNoteLineBytes - 1, 'w') + ellipsis;
  const std::string cyrillic(kMaxNoteLineBytes + 30, '\xE0');  // "а", one byte each
  const auto full = Numbered(kMaxNoteLines);
  const struct {
    const char* name;
    std::vector<std::string> list;
    std::vector<std::string> shown;  // lines of the box
  } cases[] = {
      {"no notes", {"5E0D7A91"}, {}},
      {"nothing at all", {}, {}},
      {"one empty note", {"5E0D7A91", ""}, {""}},
      {"a line as long as allowed", {"5E0D7A91", longest}, {longest}},
      {"a longer line", {"5E0D7A91", longest + "w"}, {cut}},
      {"a long line in 1251", {"5E0D7A91", cyrillic},
       {std::string(kMaxNoteLineBytes - 1, '\xE0') + ellipsis}},
      {"as many lines as allowed", full, {full.begin() + 1, full.end()}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string want;
    for (const auto& line : c.shown) want += line + "\n";
    EXPECT_EQ(update::NotesText(c.list, 1), want);
  }

  // More lines than a screenful: the last line shown is the ellipsis.
  for (std::size_t count : {kMaxNoteLines + 1, std::size_t{1000}}) {
    const auto list = Numbered(count, kMaxNoteLineBytes * 3);
    const std::string text = update::NotesText(list, 1);
    std::vector<std::string> lines;
    for (std::size_t at = 0, nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
      lines.push_back(text.substr(at, nl - at));
    ASSERT_EQ(lines.size(), kMaxNoteLines) << count;
    EXPECT_EQ(lines.front(), "1" + std::string(kMaxNoteLineBytes - 2, '.') + ellipsis);
    EXPECT_EQ(lines.back(), ellipsis);
    EXPECT_LE(text.size(), kMaxNoteLines * (kMaxNoteLineBytes + 1));
  }
}

}  // namespace
