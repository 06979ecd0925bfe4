// libFuzzer target for the profile engine and the key map load.
//
// Every input is taken as a ZEMRO2.ini and loaded as the program loads it;
// then:
//   - every line that the load has no business changing (blank lines,
//     comments, section headers, other sections, unknown keys, repeated
//     sections) is still there, in order;
//   - a preview of the load gives the same key map and writes nothing;
//   - when every text read is one that reads back as itself, a second load
//     gives the same key map and leaves the file byte for byte alone.
// An input with a NUL byte is also split there into a file and a script of
// reads and writes, checked against a simple model of what a read returns.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "keys/KeyMap.h"
#include "lib/ini/IniFile.h"
#include "platform/sim/SimFiles.h"

namespace {

const std::string kPath = "C:\\ZEMRO2\\ZEMRO2.ini";

#define CHECK(cond)                                                         \
  do {                                                                      \
    if (!(cond)) {                                                          \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                         \
    }                                                                       \
  } while (0)

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

std::string Trim(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// Lines without their ends; CR LF, LF and CR alone end a line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(pos, end - pos));
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
    pos = end + 1;
  }
  return lines;
}

// The lines of a key map file that a load must leave as they are.
std::vector<std::string> Untouchable(const std::string& text) {
  static const char* const kOurs[] = {"comment", "ctrl", "alt",   "shift", "win",
                                      "key",     "exec", "delay", "break"};
  std::vector<std::string> keep;
  std::map<std::string, bool> seen;
  bool slotSection = false;
  bool first = true;
  for (std::string line : Lines(text)) {
    std::string probe = line;
    if (first && probe.compare(0, 3, "\xEF\xBB\xBF") == 0) probe.erase(0, 3);
    first = false;
    const std::string t = Trim(probe);
    if (!t.empty() && t[0] == '[') {
      std::string name = t.substr(1);
      name = Lower(Trim(name.substr(0, name.find(']'))));
      bool isSlot = false;
      for (int s = 0; s < keys::kSlotCount; ++s) isSlot |= name == Lower(keys::SectionName(s));
      slotSection = isSlot && !seen[name];
      seen[name] = true;
      keep.push_back(line);
      continue;
    }
    const auto eq = t.find('=');
    if (t.empty() || t[0] == ';' || eq == std::string::npos || !slotSection) {
      keep.push_back(line);
      continue;
    }
    const std::string key = Lower(Trim(t.substr(0, eq)));
    bool ours = false;
    for (const char* k : kOurs) ours |= key == k;
    if (!ours) keep.push_back(line);
  }
  return keep;
}

bool IsSubsequence(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
  std::size_t i = 0;
  for (const std::string& line : whole) {
    if (i < part.size() && line == part[i]) ++i;
  }
  return i == part.size();
}

void CheckKeyMapLoad(const std::string& file) {
  sim::SimFiles files;
  files.files[kPath] = file;
  keys::KeyMap map;
  keys::KeyMapReport report;
  keys::LoadKeyMap(files, kPath, map, &report);
  const std::string written = files.files[kPath];

  CHECK(IsSubsequence(Untouchable(file), Lines(written)));

  sim::SimFiles readOnly;
  readOnly.files[kPath] = file;
  readOnly.readOnly.insert("C:\\ZEMRO2\\");
  keys::KeyMap previewed;
  {
    ini::IniFile ini(readOnly, kPath, ini::IniFile::Access::Preview);
    keys::LoadKeyMap(ini, previewed, nullptr);
    CHECK(ini.Text() == written);
  }
  CHECK((map == previewed));
  CHECK(readOnly.files[kPath] == file && readOnly.replaceCount == 0);

  bool stable = true;
  for (int s = 0; s < keys::kSlotCount; ++s) {
    stable = stable && ini::CleanValue(report.slots[s].comment) == report.slots[s].comment &&
             ini::CleanValue(map.EXEC[s]) == map.EXEC[s];
  }
  if (stable) {
    const int replaces = files.replaceCount;
    keys::KeyMap again;
    keys::LoadKeyMap(files, kPath, again);
    CHECK((map == again));
    CHECK(files.files[kPath] == written);
    CHECK(files.replaceCount == replaces);
  }
}

// A script of reads and writes on a few names, against a model of what
// each read must return after the writes so far.
void CheckScript(const std::string& file, const std::string& script) {
  static const char* const kSections[] = {"A", " a", "KEY_1", "Other Section", "x"};
  static const char* const kKeys[] = {"k", "K ", "COMMENT", "key two", "n"};
  sim::SimFiles files;
  files.files[kPath] = file;
  std::map<std::pair<std::string, std::string>, std::string> model;
  {
    ini::IniFile ini(files, kPath);
    std::size_t i = 0;
    while (i + 2 < script.size()) {
      const unsigned char op = static_cast<unsigned char>(script[i]);
      const std::string section = kSections[static_cast<unsigned char>(script[i + 1]) % 5];
      const std::string key = kKeys[static_cast<unsigned char>(script[i + 2]) % 5];
      i += 3;
      const auto where = std::make_pair(Lower(Trim(section)), Lower(Trim(key)));
      switch (op % 4) {
        case 0: {  // write a text
          const std::size_t n = i < script.size() ? static_cast<unsigned char>(script[i++]) % 24 : 0;
          std::string value = script.substr(i, n);
          i += value.size();
          ini.WriteString(section, key, value);
          value = value.substr(0, value.find_first_of("\r\n"));
          model[where] = ini::CleanValue(ini::StoredValue(value));
          break;
        }
        case 1: {  // write an integer
          std::uint32_t bits = 0;
          for (int b = 0; b < 4 && i < script.size(); ++b) bits = bits * 256 + static_cast<unsigned char>(script[i++]);
          const auto v = static_cast<std::int32_t>(bits);
          ini.WriteInteger(section, key, v);
          model[where] = std::to_string(v);
          const ini::IntegerRead r = ini::ReadIntegerValue(std::to_string(v));
          CHECK(r.value && *r.value == v);
          break;
        }
        default: {  // read
          const std::string got = ini.ReadString(section, key, "\x01");
          const auto it = model.find(where);
          if (it != model.end()) CHECK(got == it->second);
          break;
        }
      }
    }
    ini.UpdateFile();
    if (!model.empty()) CHECK(files.Has(kPath) && files.files[kPath] == ini.Text());
  }
  ini::IniFile again(files, kPath);
  for (const auto& entry : model) {
    CHECK(again.ReadString(entry.first.first, entry.first.second, "\x01") == entry.second);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  CheckKeyMapLoad(input);
  const auto split = input.find('\0');
  if (split != std::string::npos) CheckScript(input.substr(0, split), input.substr(split + 1));
  return 0;
}
