#include "lib/cmdline/Options.h"

#include <algorithm>

namespace cmdline {

namespace {

constexpr Option kHelp = {"-h, --help", -1, "show this help and exit"};
constexpr Option kVersion = {"--version", -1, "show the version and exit"};

const Option* Find(const Program& program, const std::string& arg) {
  for (const Option& o : program.options) {
    if (arg == o.name) return &o;
  }
  return nullptr;
}

Request Wrong(std::string problem) {
  Request r;
  r.ask = Ask::Wrong;
  r.problem = std::move(problem);
  return r;
}

}  // namespace

Request ParseCommandLine(const std::vector<std::string>& args, const Program& program) {
  Request request;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool looksLikeOption = !optionsEnded && arg.size() > 1 && arg[0] == '-';
    if (!looksLikeOption) {
      request.operands.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--help" || arg == "-h") {
      Request help;
      help.ask = Ask::Help;
      return help;
    } else if (arg == "--version") {
      Request version;
      version.ask = Ask::Version;
      return version;
    } else if (const Option* o = Find(program, arg)) {
      request.given |= 1u << o->id;
      if (o->value) {
        if (i + 1 == args.size()) return Wrong("no " + std::string(o->value) + " after " + arg);
        request.values[o->id] = args[++i];
      }
    } else {
      return Wrong("unknown option " + arg);
    }
  }
  const int count = static_cast<int>(request.operands.size());
  if (count > program.maxOperands) {
    if (program.maxOperands == 0) return Wrong("unexpected argument " + request.operands.front());
    return Wrong(std::string("more than one ") + program.operands);
  }
  if (count < program.minOperands) return Wrong(std::string("no ") + program.operands + " given");
  return request;
}

std::string UsageText(const Program& program) {
  std::string text = std::string("Usage: ") + program.name + " [OPTION]...";
  if (*program.operands) {
    text += ' ';
    text += program.minOperands > 0 ? program.operands : "[" + std::string(program.operands) + "]";
  }
  text += "\n\nOptions:\n";
  std::vector<Option> all = program.options;
  all.push_back(kHelp);
  all.push_back(kVersion);
  std::size_t width = 0;
  const auto nameOf = [](const Option& o) { return std::string(o.name) + (o.value ? std::string(" ") + o.value : ""); };
  for (const Option& o : all) width = std::max(width, nameOf(o).size());
  for (const Option& o : all) {
    std::string name = nameOf(o);
    name.resize(width, ' ');
    text += "  " + name + "  " + o.help + "\n";
  }
  if (*program.more) text += std::string("\n") + program.more;
  return text;
}

std::optional<Answer> AnswerFor(const Request& request, const Program& program, const std::string& version) {
  Answer answer;
  switch (request.ask) {
    case Ask::Run:
      return std::nullopt;
    case Ask::Help:
      answer.out = UsageText(program);
      break;
    case Ask::Version:
      answer.out = std::string(program.name) + " " + version + "\n";
      break;
    case Ask::Wrong:
      answer.err = std::string(program.name) + ": " + request.problem + "\n" + UsageText(program);
      answer.exitCode = 2;
      break;
  }
  return answer;
}

}  // namespace cmdline
