/*
 * Takes absolute http(s) URLs apart with libcurl's CURLU parser. ParseUrl parses one text, and
 * ResolveLocation sets a base and then a Location value on one handle. Both go through PartsOf,
 * which reads the scheme, host and port and rejects anything but http or https with a host.
 */
#include "platform/url_parts.h"

#include <curl/curl.h>

#include "platform/curl_handles.h"
#include "platform/http_text.h"

namespace zivorna::platform::internal {
namespace {

// The part `what` of `url`, or nullopt when libcurl cannot give it.
std::optional<std::string> GetPart(CURLU* url, CURLUPart what, unsigned int flags = 0) {
  char* raw = nullptr;
  const CURLUcode code = curl_url_get(url, what, &raw, flags);
  // The buffer is taken into CurlString before the code is checked, so it is held on the failing
  // path too.
  const CurlString owned(raw);
  if (code != CURLUE_OK) return std::nullopt;
  return std::string(owned ? owned.get() : "");
}

std::optional<UrlParts> PartsOf(CURLU* url) {
  std::optional<std::string> scheme = GetPart(url, CURLUPART_SCHEME);
  std::optional<std::string> host = GetPart(url, CURLUPART_HOST);
  std::optional<std::string> port = GetPart(url, CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (!scheme || !host || !port) return std::nullopt;
  UrlParts parts;
  parts.scheme = ToLowerAscii(*scheme);
  parts.host = std::move(*host);
  parts.origin = parts.scheme + "://" + ToLowerAscii(parts.host) + ":" + *port;
  if (parts.scheme != "http" && parts.scheme != "https") return std::nullopt;
  if (parts.host.empty()) return std::nullopt;
  return parts;
}

}  // namespace

std::optional<UrlParts> ParseUrl(const std::string& text) {
  UrlHandle url(curl_url());
  if (!url || curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) {
    return std::nullopt;
  }
  return PartsOf(url.get());
}

std::optional<std::string> ResolveLocation(const std::string& base, const std::string& location) {
  if (location.empty()) return std::nullopt;
  UrlHandle url(curl_url());
  // Setting a second URL on the same handle resolves it against the one already there, so a
  // relative Location ends up absolute.
  if (!url || curl_url_set(url.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK ||
      curl_url_set(url.get(), CURLUPART_URL, PercentEncodeUnsafe(location).c_str(), 0) !=
          CURLUE_OK) {
    return std::nullopt;
  }
  // Only the check is used; the text returned is libcurl's rendering of the resolved URL.
  if (!PartsOf(url.get())) return std::nullopt;
  return GetPart(url.get(), CURLUPART_URL);
}

}  // namespace zivorna::platform::internal
