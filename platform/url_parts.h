// Absolute http(s) URLs taken apart by libcurl's URL parser, which is the one
// the transfers send by, so what is checked here is what goes out.
#pragma once

#include <optional>
#include <string>

namespace zivorna::platform::internal {

struct UrlParts {
  std::string scheme;  // lower case: "http" or "https"
  std::string host;    // as written in the URL
  std::string origin;  // scheme://host:port, host in lower case; the unit a redirect may leave
};

// The parts of an absolute http or https URL with a host; nullopt for
// anything else (relative, another scheme, no host, unparsable).
// ParseUrl("HTTP://Example.org/a")->origin == "http://example.org:80".
[[nodiscard]] std::optional<UrlParts> ParseUrl(const std::string& text);

// The absolute URL a Location value points to, resolved against `base`;
// bytes a URL cannot carry raw are percent-encoded first. nullopt when the
// value is empty or the result is not an http(s) URL with a host.
[[nodiscard]] std::optional<std::string> ResolveLocation(const std::string& base,
                                                         const std::string& location);

}  // namespace zivorna::platform::internal
