#include "lib/cmdline/CommandLine.h"

#include <type_traits>

namespace cmdline {
namespace {

// Every code at or below the blank separates arguments. Bytes of the upper
// half (Cyrillic letters in code page 1251) are ordinary characters, so the
// comparison is made on the unsigned value.
template <typename Char>
bool IsSeparator(Char c) {
  using U = std::make_unsigned_t<Char>;
  return static_cast<U>(c) <= static_cast<U>(' ');
}

// Reads the argument that starts at or after `pos` into `out` and returns
// the position behind it; returns npos when no argument is left.
template <typename Char>
typename std::basic_string<Char>::size_type NextArgument(const std::basic_string<Char>& line,
                                                         typename std::basic_string<Char>::size_type pos,
                                                         std::basic_string<Char>& out) {
  const auto n = line.size();
  while (pos < n && line[pos] != Char(0) && IsSeparator(line[pos])) ++pos;
  if (pos >= n || line[pos] == Char(0)) return std::basic_string<Char>::npos;
  out.clear();
  bool quoted = false;
  while (pos < n && line[pos] != Char(0) && (quoted || !IsSeparator(line[pos]))) {
    if (line[pos] == Char('"'))
      quoted = !quoted;
    else
      out.push_back(line[pos]);
    ++pos;
  }
  return pos;
}

template <typename Char>
std::basic_string<Char> ParamStrOf(const std::basic_string<Char>& line, int index) {
  if (index < 0) return {};
  std::basic_string<Char> arg;
  typename std::basic_string<Char>::size_type pos = 0;
  for (int i = 0; i <= index; ++i) {
    pos = NextArgument(line, pos, arg);
    if (pos == std::basic_string<Char>::npos) return {};
  }
  return arg;
}

}  // namespace

std::string ParamStr(const std::string& commandLine, int index) {
  return ParamStrOf(commandLine, index);
}

std::wstring ParamStr(const std::wstring& commandLine, int index) {
  return ParamStrOf(commandLine, index);
}

int ParamCount(const std::string& commandLine) {
  std::string arg;
  std::string::size_type pos = 0;
  int count = -1;  // the program's own path is not counted
  while ((pos = NextArgument(commandLine, pos, arg)) != std::string::npos) ++count;
  return count < 0 ? 0 : count;
}

}  // namespace cmdline
