// Cookie stores: libcurl share handles that hold cookie data, so that the
// transfers using one store see each other's cookies. Nothing is written to
// disk.
#pragma once

#include <curl/curl.h>

#include "platform/curl_handles.h"

namespace zivorna::platform::internal {

// The connection layer's process-wide cookie store, safe to use from every
// thread at once; null when libcurl could not make it. Never freed.
CURLSH* SharedCookieStore();

// A new cookie store for one user at a time (a request object); null when
// libcurl could not make it. No transfer may use it once it is freed.
[[nodiscard]] ShareHandle NewCookieStore();

}  // namespace zivorna::platform::internal
