// The command line of a console-style program by the usual conventions:
// --help prints the usage to standard output and ends with 0, --version
// prints the name and version and ends with 0, and anything not understood
// prints what is wrong and the usage to standard error and ends with 2.
// The usage is made from the same table that the parser reads, so an option
// is added in one place.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace cmdline {

// One option of a program besides --help and --version.
struct Option {
  const char* name;  // "--write"
  int id;            // what the program calls it; one bit of Request::given
  const char* help;  // one line for the usage
  // The name of the value that the option takes as the next argument
  // ("NAME" for "--preset NAME"), or nullptr for a flag.
  const char* value = nullptr;
};

struct Program {
  const char* name;      // as it is typed: "zemro2-keymap"
  const char* operands;  // for the synopsis: "PATH", or "" for none
  int minOperands;
  int maxOperands;
  std::vector<Option> options;
  const char* more;  // lines after the list of options, or ""
};

enum class Ask { Run, Help, Version, Wrong };

struct Request {
  Ask ask = Ask::Run;
  unsigned given = 0;  // the bits (1 << Option::id) of the options given
  std::vector<std::string> operands;
  std::map<int, std::string> values;  // of the options that take one; the last given
  std::string problem;  // what is wrong, when Wrong

  bool Has(int id) const { return (given >> id) & 1u; }
  std::string Value(int id) const {
    const auto it = values.find(id);
    return it == values.end() ? std::string() : it->second;
  }
};

// `args` are the arguments after the program's own name. Read from left to
// right: --help (or -h) and --version answer at once, as soon as they come;
// the first argument that is not understood makes the line Wrong. "--" ends
// the options, so that an operand may begin with "-"; a lone "-" is an
// operand.
Request ParseCommandLine(const std::vector<std::string>& args, const Program& program);

std::string UsageText(const Program& program);

// What the program answers without running: the text for standard output,
// for standard error, and the exit code.
struct Answer {
  std::string out;
  std::string err;
  int exitCode = 0;
};

// Nothing when the request is Run.
std::optional<Answer> AnswerFor(const Request& request, const Program& program, const std::string& version);

}  // namespace cmdline
