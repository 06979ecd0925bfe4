// Key map files for the INI benchmarks.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "keys/KeyMap.h"
#include "lib/ini/IniFile.h"

namespace bench {

struct Figure {
  double median_us;
  double min_us;
};

// Times `run` `runs` times; `prepare` runs untimed before each.
inline Figure Measure(int runs, const std::function<void()>& prepare, const std::function<void()>& run) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    prepare();
    const auto start = std::chrono::steady_clock::now();
    run();
    const auto end = std::chrono::steady_clock::now();
    times.push_back(std::chrono::duration<double, std::micro>(end - start).count());
  }
  std::sort(times.begin(), times.end());
  return {times[times.size() / 2], times.front()};
}

// A file system without files, for a preview of a first start.
class NoFiles : public plat::FileSystem {
 public:
  std::optional<std::string> ReadAll(const plat::AnsiString&) override { return std::nullopt; }
  void ReplaceAtomically(const plat::AnsiString&, const std::string&) override {}
  bool CanReplace(const plat::AnsiString&) override { return false; }
  std::unique_ptr<plat::OutStream> Create(const plat::AnsiString&) override { return nullptr; }
  std::unique_ptr<plat::InStream> OpenRead(const plat::AnsiString&) override { return nullptr; }
  bool Exists(const plat::AnsiString&) override { return false; }
  bool Delete(const plat::AnsiString&) override { return false; }
  bool Rename(const plat::AnsiString&, const plat::AnsiString&) override { return false; }
  bool RenameReplacing(const plat::AnsiString&, const plat::AnsiString&) override { return false; }
  bool Copy(const plat::AnsiString&, const plat::AnsiString&) override { return false; }
};

// The file that a first start writes.
inline std::string CanonicalKeyMapFile() {
  NoFiles none;
  ini::IniFile ini(none, "ZEMRO2.ini", ini::IniFile::Access::Preview);
  keys::KeyMap map;
  keys::LoadKeyMap(ini, map, nullptr);
  return ini.Text();
}

// About `bytes` of sections that the program does not know, ahead of the
// key map, so that every lookup has them to pass.
inline std::string ForeignSections(std::size_t bytes) {
  std::string text;
  for (int s = 0; text.size() < bytes; ++s) {
    text += "[Foreign_" + std::to_string(s) + "]\r\n";
    for (int k = 0; k < 12; ++k) {
      text += "Value" + std::to_string(k) + "=Some text that a different program keeps here, " +
              std::to_string(s * 100 + k) + "\r\n";
    }
    text += "\r\n";
  }
  return text;
}

// The canonical file with one value that a start puts in its own form, so
// that the start has to write the file.
inline std::string NeedsRewrite(std::string text) {
  const auto at = text.find("DELAY=150", text.find("[KEY_32]"));
  return text.replace(at, 9, "DELAY=0x96");
}

}  // namespace bench
