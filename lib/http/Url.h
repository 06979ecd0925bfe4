// URLs as the HTTP client uses them: http only, host, port and path.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace http {

struct Url {
  std::string host;
  std::uint16_t port = 80;
  // Starts with '/'; may hold a query; no fragment; bytes that cannot go
  // into a request line are percent-encoded.
  std::string path = "/";
};

// "http://host[:port][/path]"; the scheme in any case. Nothing for other
// schemes, user information, IPv6 literals or a bad port.
std::optional<Url> ParseUrl(std::string_view text);

// The target of a relocation: an absolute http URL, "//host/path", an
// absolute path or a path relative to `base`. Nothing when it names another
// scheme or cannot be read.
std::optional<Url> ResolveLocation(const Url& base, std::string_view location);

// The value of the Host header: the host alone for port 80.
std::string HostField(const Url& url);

// The whole request, from the request line to the empty line.
std::string BuildRequest(const Url& url);

}  // namespace http
