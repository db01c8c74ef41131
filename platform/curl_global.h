// libcurl's process-wide set-up.
#pragma once

namespace zivorna::platform::internal {

// curl_global_init, once per process, before any handle is made. Every
// entry point that may make a handle calls it first.
void EnsureCurlReady();

}  // namespace zivorna::platform::internal
