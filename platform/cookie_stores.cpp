#include "platform/cookie_stores.h"

#include <array>
#include <mutex>

#include "platform/curl_global.h"

namespace zivorna::platform::internal {
namespace {

// Locks for the shared cookie store; libcurl asks for one per data kind.
std::array<std::mutex, CURL_LOCK_DATA_LAST>& ShareLocks() {
  static auto* locks = new std::array<std::mutex, CURL_LOCK_DATA_LAST>;
  return *locks;
}

void LockShare(CURL*, curl_lock_data data, curl_lock_access, void*) {
  ShareLocks()[static_cast<size_t>(data) % CURL_LOCK_DATA_LAST].lock();
}
void UnlockShare(CURL*, curl_lock_data data, void*) {
  ShareLocks()[static_cast<size_t>(data) % CURL_LOCK_DATA_LAST].unlock();
}

}  // namespace

CURLSH* SharedCookieStore() {
  // Never destroyed: transfers on other threads may use it while the process
  // exits.
  static CURLSH* share = [] {
    ShareHandle s = NewCookieStore();
    if (s) {
      curl_share_setopt(s.get(), CURLSHOPT_LOCKFUNC, LockShare);
      curl_share_setopt(s.get(), CURLSHOPT_UNLOCKFUNC, UnlockShare);
    }
    return s.release();
  }();
  return share;
}

ShareHandle NewCookieStore() {
  EnsureCurlReady();
  ShareHandle s(curl_share_init());
  if (s) curl_share_setopt(s.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
  return s;
}

}  // namespace zivorna::platform::internal
