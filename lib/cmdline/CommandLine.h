// Splitting the process command line into arguments, the way the program
// has always read its arguments: blanks and control characters separate
// them, double quotation marks group a stretch (blanks included) and are
// removed. Argument 0 is the program's own path.
#pragma once

#include <string>

namespace cmdline {

// The argument at `index`, or an empty string when there are fewer.
std::string ParamStr(const std::string& commandLine, int index);
std::wstring ParamStr(const std::wstring& commandLine, int index);

// The number of arguments after the program's path.
int ParamCount(const std::string& commandLine);

}  // namespace cmdline
