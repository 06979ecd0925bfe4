/*
 * Turns the bytes of an HTTP answer, arriving in pieces of whatever size, into a head, body data
 * and an end or an error. The free functions parse one line each; AnswerReader is a state machine
 * that gathers lines in line_ across calls, so a line may be split anywhere. EndHead picks the
 * framing, which selects the state that reads the body, and remaining_ counts down the body or the
 * current chunk. The caller passes the unconsumed rest to Next until NeedMore and calls Closed
 * when the connection ends.
 */
#include "lib/http/Answer.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace http {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // tolower is undefined for negative values, which a plain char above 0x7F may be, hence
           // the casts.
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

constexpr std::string_view kHttpPrefix = "HTTP/";

}  // namespace

// Walks the line with one index: "HTTP/1.1 404 Not Found" gives 404 and "Not Found". The reason
// may be missing, with or without the space before it.
std::optional<StatusLine> ParseStatusLine(std::string_view line) {
  if (line.substr(0, kHttpPrefix.size()) != kHttpPrefix) return std::nullopt;
  std::size_t i = kHttpPrefix.size();
  // Moves i past a run of digits; false when there is none, so "HTTP/.1" fails.
  auto digits = [&] {
    std::size_t start = i;
    while (i < line.size() && IsDigit(line[i])) ++i;
    return i > start;
  };
  if (!digits() || i >= line.size() || line[i] != '.') return std::nullopt;
  ++i;
  if (!digits() || i >= line.size() || line[i] != ' ') return std::nullopt;
  while (i < line.size() && line[i] == ' ') ++i;
  if (line.size() - i < 3 || !IsDigit(line[i]) || !IsDigit(line[i + 1]) || !IsDigit(line[i + 2]))
    return std::nullopt;
  StatusLine result;
  result.status = (line[i] - '0') * 100 + (line[i + 1] - '0') * 10 + (line[i + 2] - '0');
  i += 3;
  if (result.status < 100 || result.status > 599) return std::nullopt;
  if (i < line.size()) {
    // A fourth digit or other text right after the status is refused, so "2000" is not read as
    // 200.
    if (line[i] != ' ') return std::nullopt;
    result.reason = std::string(Trim(line.substr(i)));
  }
  return result;
}

std::optional<std::pair<std::string, std::string>> ParseFieldLine(std::string_view line) {
  std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view name = line.substr(0, colon);
  while (!name.empty() && IsBlank(name.back())) name.remove_suffix(1);
  if (name.empty()) return std::nullopt;
  for (char c : name) {
    // A blank or control byte inside the name spoils the line. The cast lets bytes above 0x7F pass
    // where char is signed.
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return std::nullopt;
  }
  return std::make_pair(std::string(name), std::string(Trim(line.substr(colon + 1))));
}

// Reads item by item: "5, 5" gives 5, while "5, 6" and "5," give nothing, the latter for its empty
// last item.
std::optional<std::uint64_t> ParseContentLength(std::string_view value) {
  std::optional<std::uint64_t> result;
  for (;;) {
    std::size_t comma = value.find(',');
    std::string_view item = Trim(value.substr(0, comma));
    // 18 digits keep far below the 64-bit limit and any real file.
    if (item.empty() || item.size() > 18) return std::nullopt;
    std::uint64_t n = 0;
    for (char c : item) {
      if (!IsDigit(c)) return std::nullopt;
      n = n * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (result && *result != n) return std::nullopt;
    result = n;
    if (comma == std::string_view::npos) return result;
    value.remove_prefix(comma + 1);
  }
}

// Leading zeros are skipped uncounted, and 15 further digits make at most 60 bits, so n cannot
// overflow. "01A;x" gives 26.
std::optional<std::uint64_t> ParseChunkSizeLine(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && line[i] == '0') ++i;
  std::size_t significant = 0;
  std::uint64_t n = 0;
  for (; i < line.size() && HexValue(line[i]) >= 0; ++i) {
    if (++significant > 15) return std::nullopt;
    n = n * 16 + static_cast<std::uint64_t>(HexValue(line[i]));
  }
  // i also counts the leading zeros, so "0" passes as a size while ";x" does not.
  if (i == 0) return std::nullopt;  // no digit at all
  while (i < line.size() && IsBlank(line[i])) ++i;
  if (i < line.size() && line[i] != ';') return std::nullopt;
  return n;
}

// The pointer leads into fields, so it is good only while they stay unchanged; null when no field
// matches.
const std::string* AnswerHead::Find(std::string_view name) const {
  for (const auto& field : fields) {
    if (EqualsNoCase(field.first, name)) return &field.second;
  }
  return nullptr;
}

// Failure is final: the message stays in error_, and later calls of Next or Closed report Error
// again.
AnswerReader::Step AnswerReader::Fail(std::string message, std::size_t consumed) {
  state_ = State::Failed;
  error_ = std::move(message);
  return {Event::Error, consumed};
}

// Takes input up to and including the newline, or all of it when there is none. The caller must
// compare counted with the limit before using line_, which may have been cut, and must clear line_
// before the next line.
bool AnswerReader::TakeLine(const char* input, std::size_t size, std::size_t& consumed,
                            std::size_t limit, std::size_t& counted) {
  const char* newline = static_cast<const char*>(std::memchr(input, '\n', size));
  std::size_t take = newline ? static_cast<std::size_t>(newline - input) + 1 : size;
  // Past the limit only the count grows, so the caller can tell.
  std::size_t room = counted < limit ? limit - counted : 0;
  // The newline is left out of line_, but it is subtracted only when it fell within the room;
  // otherwise the cut has already dropped it.
  line_.append(input, std::min(take, room) - (newline && take <= room ? 1 : 0));
  counted += take;
  consumed = take;
  if (!newline) return false;
  // The CR is removed only once the line is complete, because CR and LF may arrive in different
  // pieces.
  if (!line_.empty() && line_.back() == '\r') line_.pop_back();
  return true;
}

// Sets the framing from the status and the fields; false only for an unusable Content-Length,
// which fails the answer even when a transfer coding would outrank it.
bool AnswerReader::EndHead() {
  const int status = head_.status;
  if (status < 200 || status == 204 || status == 304) {
    head_.framing = Framing::None;
    return true;
  }
  std::string codings;
  bool hasLength = false;
  for (const auto& [name, value] : head_.fields) {
    if (EqualsNoCase(name, "Transfer-Encoding")) {
      // Joins repeated fields in order, so that the text after the last comma is the coding
      // applied last: "gzip" and then "chunked" become ",gzip,chunked".
      codings += ',';
      codings += value;
    } else if (EqualsNoCase(name, "Content-Length")) {
      auto n = ParseContentLength(value);
      // Repeated Content-Length fields must agree, since differing ones leave the body's end
      // unclear.
      if (!n || (hasLength && *n != head_.length)) return false;
      head_.length = *n;
      hasLength = true;
    }
  }
  // A transfer coding outranks the length; only chunked is understood, any
  // other coding leaves the body to the end of the connection.
  if (!codings.empty()) {
    std::string_view last = Trim(std::string_view(codings).substr(codings.rfind(',') + 1));
    head_.framing = EqualsNoCase(last, "chunked") ? Framing::Chunked : Framing::UntilClose;
  } else {
    head_.framing = hasLength ? Framing::Length : Framing::UntilClose;
  }
  return true;
}

AnswerReader::Step AnswerReader::Next(const char* input, std::size_t size) {
  std::size_t used = 0;
  // Loops through steps that yield no event, such as a field line or a chunk size, and returns at
  // the first one to report.
  for (;;) {
    switch (state_) {
      case State::StatusLine:
      case State::Fields: {
        std::size_t took = 0;
        bool complete = TakeLine(input + used, size - used, took, kMaxHeadBytes, headBytes_);
        used += took;
        if (headBytes_ > kMaxHeadBytes) return Fail("The answer's head is too long", used);
        if (state_ == State::StatusLine) {
          // Give up on a garbage answer at once, not at the end of a line
          // that may never come.
          std::size_t n = complete ? kHttpPrefix.size() : std::min(line_.size(), kHttpPrefix.size());
          // A partial line is compared only as far as it goes: "HT" may still become a status
          // line, "<h" cannot. A complete line must hold the whole prefix, so a bare "HT" fails.
          if (line_.compare(0, n, kHttpPrefix, 0, n) != 0) return Fail("Not an HTTP answer", used);
        }
        if (!complete) return {Event::NeedMore, used};
        if (state_ == State::StatusLine) {
          auto status = ParseStatusLine(line_);
          if (!status) return Fail("Bad status line", used);
          // Starts afresh so that fields of an interim answer do not mix with those of the final
          // one.
          head_ = AnswerHead{};
          head_.status = status->status;
          head_.reason = std::move(status->reason);
          state_ = State::Fields;
        } else if (line_.empty()) {
          if (!EndHead()) return Fail("Bad Content-Length", used);
          if (head_.status < 200) {
            state_ = State::StatusLine;  // an interim answer: the real one follows
          } else {
            switch (head_.framing) {
              case Framing::None: state_ = State::Done; break;
              case Framing::Chunked: state_ = State::ChunkSize; break;
              case Framing::Length: remaining_ = head_.length; state_ = State::Body; break;
              case Framing::UntilClose: state_ = State::Body; break;
            }
            // This return bypasses the clearing below, and the chunk size line must start with an
            // empty line_.
            line_.clear();
            return {Event::Head, used};
          }
        } else if (IsBlank(line_[0])) {
          // An old-style continuation of the previous field.
          if (!head_.fields.empty()) {
            // The folded text joins the earlier value with a single space; with no field before
            // it, it is dropped.
            head_.fields.back().second += ' ';
            head_.fields.back().second += Trim(line_);
          }
        } else if (auto field = ParseFieldLine(line_)) {
          head_.fields.push_back(std::move(*field));
        }
        // Any other line is ignored, as browsers do.
        line_.clear();
        break;
      }
      case State::Body: {
        // Checked before asking for input, so a body of length 0, or one just finished, ends
        // without waiting for another byte.
        if (head_.framing == Framing::Length && remaining_ == 0) {
          state_ = State::Done;
          break;
        }
        if (used == size) return {Event::NeedMore, used};
        std::size_t take = size - used;
        if (head_.framing == Framing::Length) {
          // The minimum is taken in 64 bits, so a huge remaining_ is not truncated where size_t
          // has 32.
          take = static_cast<std::size_t>(std::min<std::uint64_t>(take, remaining_));
          remaining_ -= take;
        }
        // The data is not copied: it points into the caller's input and must be used before that
        // buffer is refilled.
        return {Event::Data, used + take, input + used, take};
      }
      case State::ChunkSize: {
        std::size_t took = 0;
        bool complete = TakeLine(input + used, size - used, took, kMaxChunkLineBytes, chunkLineBytes_);
        used += took;
        if (chunkLineBytes_ > kMaxChunkLineBytes) return Fail("Malformed chunk: size line too long", used);
        if (!complete) return {Event::NeedMore, used};
        auto n = ParseChunkSizeLine(line_);
        if (!n) return Fail("Malformed chunk size", used);
        line_.clear();
        // The count restarts, so the limit holds for each size line and not for the whole body.
        chunkLineBytes_ = 0;
        // The last chunk completes the body; trailer fields are not read.
        if (*n == 0) {
          state_ = State::Done;
        } else {
          remaining_ = *n;
          state_ = State::ChunkData;
        }
        break;
      }
      case State::ChunkData: {
        if (used == size) return {Event::NeedMore, used};
        std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(size - used, remaining_));
        remaining_ -= take;
        // Switches before returning, so the next call looks for the line end instead of handing
        // out an empty piece.
        if (remaining_ == 0) state_ = State::ChunkDataEnd;
        return {Event::Data, used + take, input + used, take};
      }
      case State::ChunkDataEnd: {
        if (used == size) return {Event::NeedMore, used};
        char c = input[used++];
        // Either CR LF or a lone LF ends the data. line_ remembers a CR already seen, as the LF
        // may come with the next input; a second CR is an error.
        if (c == '\r' && line_.empty()) {
          line_ = "\r";
        } else if (c == '\n') {
          line_.clear();
          state_ = State::ChunkSize;
        } else {
          return Fail("Malformed chunk: no line end after the data", used);
        }
        break;
      }
      case State::Done:
        return {Event::End, used};
      case State::Failed:
        return {Event::Error, used};
    }
  }
}

// What the close means depends on the state: before the head is complete it is an error,
// afterwards an end, perhaps a truncated one.
AnswerReader::Step AnswerReader::Closed() {
  switch (state_) {
    case State::StatusLine:
    case State::Fields:
      return Fail(headBytes_ == 0 ? "The server closed the connection without an answer"
                                  : "The connection closed during the answer's head",
                  0);
    case State::Body:
      // With UntilClose the close is the regular end, so only a body short of its Content-Length
      // counts as truncated.
      truncated_ = head_.framing == Framing::Length && remaining_ > 0;
      break;
    case State::ChunkSize:
    case State::ChunkData:
    case State::ChunkDataEnd:
      // Only the zero-size chunk completes a chunked body, so a close in these states cuts it
      // short, even between two chunks.
      truncated_ = true;
      break;
    case State::Done:
      break;
    case State::Failed:
      return {Event::Error, 0};
  }
  state_ = State::Done;
  return {Event::End, 0};
}

}  // namespace http
