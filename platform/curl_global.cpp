/*
 * Runs curl_global_init exactly once per process, even when several threads call EnsureCurlReady
 * concurrently.
 */
#include "platform/curl_global.h"

#include <curl/curl.h>

#include <mutex>

namespace zivorna::platform::internal {

void EnsureCurlReady() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace zivorna::platform::internal
