// A slot's command line as a list of words, the way desktop launchers read
// an Exec line: POSIX shell quoting, but no shell. Nothing is expanded
// ($VAR, ~, *, `...` stay as written) and there are no pipes or
// redirections; a user who wants them writes sh -c '...'.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace cmdline {

// Blanks, tabs and line breaks separate words. A backslash keeps the next
// character as it is (a backslash before a line break joins the lines).
// Single quotes keep everything up to the next single quote. Inside double
// quotes a backslash escapes only $ ` " \ and a line break. Quotes may make
// an empty word. Nothing for an unclosed quote or a trailing backslash.
std::optional<std::vector<std::string>> SplitCommandWords(const std::string& line);

}  // namespace cmdline
