// The process's pool of libcurl multi handles. A multi handle's connection
// cache outlives the transfer that used it, so later transfers reuse its
// connections. A leased handle counts as in flight until it is returned,
// which is how an abort reaches every transfer that may be waiting.
#pragma once

#include <curl/curl.h>

namespace zivorna::platform::internal {

// Leases a multi handle from the pool and registers it as in flight.
// Returned to the pool (and unregistered) on destruction. get() is null when
// libcurl could not make a handle.
class MultiLease {
 public:
  MultiLease();
  ~MultiLease();
  MultiLease(const MultiLease&) = delete;
  MultiLease& operator=(const MultiLease&) = delete;
  [[nodiscard]] CURLM* get() const { return multi_; }

 private:
  CURLM* multi_;
};

// Wakes every leased multi handle from its current wait. Runs under the
// registry's lock, so a wake-up never reaches a handle that has been returned.
void WakeLeasedMultis();

}  // namespace zivorna::platform::internal
