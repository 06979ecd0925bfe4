#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/cmdline/DesktopOptions.h"
#include "lib/cmdline/Options.h"

namespace {

using cmdline::Ask;

// A program with a flag and one operand, as zemro2-keymap is, and a mode
// option, as the desktop program's later ones are.
const cmdline::Program& Tool() {
  static const cmdline::Program program = {
      "tool", "PATH", 1, 1,
      {{"--write", 0, "write it"}, {"--tsv", 3, "for scripts"}, {"--preset", 4, "a layout", "NAME"}}, "More.\n"};
  return program;
}

TEST(Options, TheTableOfCommandLines) {
  struct Case {
    std::vector<std::string> args;
    Ask ask;
    unsigned given;
    std::vector<std::string> operands;
    const char* problem;
  } cases[] = {
      {{"dir"}, Ask::Run, 0, {"dir"}, ""},
      {{"--write", "dir"}, Ask::Run, 1, {"dir"}, ""},
      {{"dir", "--tsv", "--write"}, Ask::Run, 9, {"dir"}, ""},
      {{"--help"}, Ask::Help, 0, {}, ""},
      {{"-h"}, Ask::Help, 0, {}, ""},
      {{"--version"}, Ask::Version, 0, {}, ""},
      // In order, as getopt reads them: what comes first decides.
      {{"--help", "--bogus"}, Ask::Help, 0, {}, ""},
      {{"--bogus", "--help"}, Ask::Wrong, 0, {}, "unknown option --bogus"},
      {{"--version", "--help"}, Ask::Version, 0, {}, ""},
      {{"dir", "--help"}, Ask::Help, 0, {}, ""},
      // Help and version need no operand even where one is required.
      {{}, Ask::Wrong, 0, {}, "no PATH given"},
      {{"--write"}, Ask::Wrong, 0, {}, "no PATH given"},
      {{"a", "b"}, Ask::Wrong, 0, {}, "more than one PATH"},
      {{"-x", "dir"}, Ask::Wrong, 0, {}, "unknown option -x"},
      {{"--help=1"}, Ask::Wrong, 0, {}, "unknown option --help=1"},
      {{"--WRITE", "dir"}, Ask::Wrong, 0, {}, "unknown option --WRITE"},
      // Only -- and a lone - are not options.
      {{"--", "--help"}, Ask::Run, 0, {"--help"}, ""},
      {{"-"}, Ask::Run, 0, {"-"}, ""},
      {{"--", "-"}, Ask::Run, 0, {"-"}, ""},
      {{""}, Ask::Run, 0, {""}, ""},
      // An option with a value takes the next argument, whatever it looks like.
      {{"--preset", "media", "dir"}, Ask::Run, 16, {"dir"}, ""},
      {{"dir", "--preset", "--write"}, Ask::Run, 16, {"dir"}, ""},
      {{"dir", "--preset"}, Ask::Wrong, 0, {}, "no NAME after --preset"},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& a : c.args) line += " [" + a + "]";
    const cmdline::Request r = cmdline::ParseCommandLine(c.args, Tool());
    EXPECT_EQ(r.ask, c.ask) << line;
    EXPECT_EQ(r.problem, c.problem) << line;
    if (c.ask != Ask::Run) continue;
    EXPECT_EQ(r.given, c.given) << line;
    EXPECT_EQ(r.operands, c.operands) << line;
  }
  EXPECT_EQ(cmdline::ParseCommandLine({"--preset", "a", "--preset", "b", "d"}, Tool()).Value(4), "b");
  EXPECT_EQ(cmdline::ParseCommandLine({"d"}, Tool()).Value(4), "");
  EXPECT_TRUE(cmdline::ParseCommandLine({"--tsv", "d"}, Tool()).Has(3));
  EXPECT_FALSE(cmdline::ParseCommandLine({"--tsv", "d"}, Tool()).Has(0));
}

TEST(Options, TheAnswersAndTheirExitCodes) {
  const cmdline::Program& tool = Tool();
  const std::string usage =
      "Usage: tool [OPTION]... PATH\n"
      "\n"
      "Options:\n"
      "  --write        write it\n"
      "  --tsv          for scripts\n"
      "  --preset NAME  a layout\n"
      "  -h, --help     show this help and exit\n"
      "  --version      show the version and exit\n"
      "\n"
      "More.\n";
  EXPECT_EQ(cmdline::UsageText(tool), usage);
  struct Case {
    std::vector<std::string> args;
    const char* out;
    std::string err;
    int code;
  } cases[] = {
      {{"--help"}, usage.c_str(), "", 0},
      {{"--version"}, "tool 7\n", "", 0},
      {{"--nope"}, "", "tool: unknown option --nope\n" + usage, 2},
      {{}, "", "tool: no PATH given\n" + usage, 2},
  };
  for (const Case& c : cases) {
    const auto answer = cmdline::AnswerFor(cmdline::ParseCommandLine(c.args, tool), tool, "7");
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->out, c.out);
    EXPECT_EQ(answer->err, c.err);
    EXPECT_EQ(answer->exitCode, c.code);
  }
  EXPECT_FALSE(cmdline::AnswerFor(cmdline::ParseCommandLine({"d"}, tool), tool, "7").has_value());
}

TEST(Options, TheDesktopProgramTakesNoOperand) {
  const cmdline::Program& program = cmdline::DesktopProgram();
  EXPECT_EQ(cmdline::ParseCommandLine({}, program).ask, Ask::Run);
  const cmdline::Request r = cmdline::ParseCommandLine({"UPDATE"}, program);
  EXPECT_EQ(r.ask, Ask::Wrong);
  EXPECT_EQ(r.problem, "unexpected argument UPDATE");
  const std::string usage = cmdline::UsageText(program);
  EXPECT_EQ(usage.rfind("Usage: zemro2 [OPTION]...\n", 0), 0u) << usage;
  EXPECT_NE(usage.find("  --version"), std::string::npos) << usage;
  // --setup opens the key map editor; the program reads it as its first argument.
  const cmdline::Request setup = cmdline::ParseCommandLine({"--setup"}, program);
  EXPECT_EQ(setup.ask, Ask::Run);
  EXPECT_TRUE(setup.Has(cmdline::kSetup));
  EXPECT_NE(usage.find("  --setup "), std::string::npos) << usage;
}

}  // namespace
