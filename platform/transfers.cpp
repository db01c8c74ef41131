#include "platform/transfers.h"

#include <atomic>

#include "platform/multi_pool.h"

namespace zivorna::platform {
namespace {

std::atomic<bool> g_aborted{false};

}  // namespace

void AbortAllTransfers() {
  // Each transfer checks the flag before every wait; the wake-up ends a wait
  // already begun, so a transfer notices within one poll round. The flag is
  // set first, so a transfer that leases its handle after the wake-up still
  // sees it before it waits.
  g_aborted.store(true);
  internal::WakeLeasedMultis();
}

bool TransfersAborted() { return g_aborted.load(); }

void ResetTransfersForTesting() { g_aborted.store(false); }

}  // namespace zivorna::platform
