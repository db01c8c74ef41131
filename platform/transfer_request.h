// What one HTTP exchange is asked to do: the request both HTTP layers build
// and hand to a Transfer.
#pragma once

#include <curl/curl.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/http_settings.h"
#include "platform/http_text.h"
#include "text/text.h"

namespace zivorna::platform::internal {

// A user name and password, sent with basic authentication.
struct Credentials {
  std::string user;
  std::string password;
};

struct TransferRequest {
  std::string url;  // absolute http(s) URL, unsafe bytes already percent-encoded
  std::string verb = "GET";
  bool sendBody = false;  // send `body` with its length (even when empty)
  ByteSet body;
  bool http10 = false;
  std::vector<HeaderLine> headers;  // sent as given; replace libcurl's lines of the same name
  std::string userAgent;            // empty: no User-Agent unless `headers` has one
  bool followRedirects = true;
  int maxRedirects = 10;
  bool allowHttpToHttps = true;
  bool allowHttpsToHttp = false;
  // Where a hop to this scheme and host goes; unset: always direct.
  std::function<ProxyChoice(std::string_view scheme, std::string_view host)> proxyFor;
  std::optional<Credentials> proxyCredentials;
  std::optional<Credentials> serverCredentials;  // sent to the first origin only
  bool verifyPeer = true;
  bool verifyHost = true;
  // Where automatic cookies are kept and taken from; null: no automatic
  // cookies (see platform/cookie_stores.h).
  CURLSH* cookieStore = nullptr;
  // Each at least 1 ms.
  InternetTimeouts timeouts;
};

}  // namespace zivorna::platform::internal
