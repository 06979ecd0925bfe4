/*
 * Turns URL text into a host, a port and an encoded path, and builds the GET request from them.
 * ParseUrl reads absolute http URLs; ResolveLocation applies a relocation to the URL it came from,
 * handing targets that name a host to ParseUrl and merging the others with the base path. New
 * paths pass through Encode, because BuildRequest puts the path into the request line as it
 * stands.
 */
#include "lib/http/Url.h"

#include <cctype>

namespace http {
namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    // Only the text is lowered, so the prefix must be given in lower case.
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

bool IsHostChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_';
}

// Blanks, control bytes and bytes above ASCII would break the request line
// (a lone CR in a Location could even start a header of its own).
std::string Encode(std::string_view path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(path.size());
  for (char c : path) {
    unsigned char b = static_cast<unsigned char>(c);
    // '%' is left alone, so text that is already encoded is not encoded twice: "a b%20c" becomes
    // "a%20b%20c".
    if (b <= 0x20 || b >= 0x7F) {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 15];
    } else {
      out += c;
    }
  }
  return out;
}

// Removes "." and ".." segments the way a browser does, so that a relative
// relocation cannot climb above the root.
std::string RemoveDotSegments(std::string_view in) {
  std::string out;
  auto dropLastSegment = [&out] {
    std::size_t slash = out.rfind('/');
    out.erase(slash == std::string::npos ? 0 : slash);
  };
  // Moves segments from in to out, and ".." takes the last one back: "/a/b/../c" gives "/a/c".
  // With out empty there is nothing to drop, so "/../x" gives "/x".
  while (!in.empty()) {
    if (in.substr(0, 3) == "../") {
      in.remove_prefix(3);
    } else if (in.substr(0, 2) == "./") {
      in.remove_prefix(2);
    } else if (in.substr(0, 3) == "/./") {
      in.remove_prefix(2);
    } else if (in == "/.") {
      in = "/";
    } else if (in.substr(0, 4) == "/../") {
      in.remove_prefix(3);
      dropLastSegment();
    } else if (in == "/..") {
      in = "/";
      dropLastSegment();
    } else if (in == "." || in == "..") {
      in = {};
    } else {
      // The search skips the first character, a segment's own slash, so at least one character
      // moves and the loop ends.
      std::size_t next = in.find('/', 1);
      if (next == std::string_view::npos) next = in.size();
      out.append(in.substr(0, next));
      in.remove_prefix(next);
    }
  }
  if (out.empty() || out[0] != '/') out.insert(out.begin(), '/');
  return out;
}

// Splits "path?query" and cleans the path part.
std::string CleanPath(std::string_view pathAndQuery) {
  // The query is set aside first, so that dots and slashes in it stay as they are.
  std::size_t q = pathAndQuery.find('?');
  std::string_view path = pathAndQuery.substr(0, q);
  std::string out = RemoveDotSegments(path);
  if (q != std::string_view::npos) out.append(pathAndQuery.substr(q));
  return Encode(out);
}

std::string_view WithoutFragment(std::string_view text) {
  return text.substr(0, text.find('#'));
}

}  // namespace

std::optional<Url> ParseUrl(std::string_view text) {
  if (!StartsWithNoCase(text, "http://")) return std::nullopt;
  text = WithoutFragment(text.substr(7));
  std::size_t end = text.find_first_of("/?");
  std::string_view authority = text.substr(0, end);

  Url url;
  std::string_view host = authority;
  std::size_t colon = authority.rfind(':');
  if (colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    std::string_view port = authority.substr(colon + 1);
    if (!port.empty()) {
      if (port.size() > 5) return std::nullopt;
      unsigned value = 0;
      for (char c : port) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
      }
      // Five digits can reach 99999, so the range is checked before narrowing to 16 bits.
      if (value == 0 || value > 65535) return std::nullopt;
      url.port = static_cast<std::uint16_t>(value);
    }
  }
  if (host.empty()) return std::nullopt;
  for (char c : host) {
    // This also refuses "user@host" and bracketed IPv6 addresses.
    if (!IsHostChar(c)) return std::nullopt;
  }
  url.host = std::string(host);

  if (end == std::string_view::npos) {
    url.path = "/";
  } else if (text[end] == '?') {
    url.path = Encode("/" + std::string(text.substr(end)));
  } else {
    url.path = Encode(text.substr(end));
  }
  return url;
}

std::optional<Url> ResolveLocation(const Url& base, std::string_view location) {
  while (!location.empty() && (location.front() == ' ' || location.front() == '\t')) location.remove_prefix(1);
  while (!location.empty() && (location.back() == ' ' || location.back() == '\t')) location.remove_suffix(1);
  if (location.empty()) return std::nullopt;

  // A scheme: a letter, then letters, digits, '+', '-' or '.', then ':'.
  if (std::isalpha(static_cast<unsigned char>(location[0]))) {
    std::size_t i = 1;
    while (i < location.size() &&
           (std::isalnum(static_cast<unsigned char>(location[i])) || location[i] == '+' ||
            location[i] == '-' || location[i] == '.')) {
      ++i;
    }
    if (i < location.size() && location[i] == ':') return ParseUrl(location);
  }

  location = WithoutFragment(location);
  if (location.substr(0, 2) == "//") return ParseUrl("http:" + std::string(location));

  // Host and port carry over from the base; only the path changes below.
  Url url = base;
  std::string_view basePath = base.path;
  basePath = basePath.substr(0, basePath.find('?'));
  if (location.empty()) {
    // Only a fragment was given, so the base path stays, query included.
    url.path = base.path;
  } else if (location[0] == '/') {
    url.path = CleanPath(location);
  } else if (location[0] == '?') {
    url.path = Encode(std::string(basePath) + std::string(location));
  } else {
    // Keeps the base path up to its last slash: "c" against "/a/b?q" gives "/a/c".
    std::string merged(basePath.substr(0, basePath.rfind('/') + 1));
    merged.append(location);
    url.path = CleanPath(merged);
  }
  return url;
}

std::string HostField(const Url& url) {
  return url.port == 80 ? url.host : url.host + ":" + std::to_string(url.port);
}

std::string BuildRequest(const Url& url) {
  return "GET " + url.path +
         " HTTP/1.0\r\n"
         "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\n"
         "User-Agent: Mozilla/4.0 (compatible; ICS)\r\n"
         "Host: " +
         HostField(url) + "\r\n\r\n";
}

}  // namespace http
