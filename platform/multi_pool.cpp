#include "platform/multi_pool.h"

#include <mutex>
#include <unordered_set>
#include <vector>

#include "platform/curl_handles.h"

namespace zivorna::platform::internal {
namespace {

// Idle multi handles kept for reuse (each with its connection cache).
constexpr size_t kMaxIdleMultis = 8;

class MultiPool {
 public:
  CURLM* Acquire() {
    {
      std::lock_guard lock(mutex_);
      if (!idle_.empty()) {
        CURLM* multi = idle_.back().release();
        idle_.pop_back();
        return multi;
      }
    }
    return curl_multi_init();
  }
  void Release(CURLM* multi) {
    MultiHandle handle(multi);
    std::lock_guard lock(mutex_);
    if (idle_.size() < kMaxIdleMultis) idle_.push_back(std::move(handle));
  }

 private:
  std::mutex mutex_;
  std::vector<MultiHandle> idle_;
};

MultiPool& Pool() {
  // Never destroyed: detached worker threads may still return handles while
  // the process exits.
  static MultiPool* pool = new MultiPool;
  return *pool;
}

// The multi handles whose transfers are running. A handle is registered for
// as long as a transfer may wait on it, and it is only woken under the lock,
// so a wake-up never reaches a handle that has been returned or destroyed.
struct InFlight {
  std::mutex mutex;
  std::unordered_set<CURLM*> multis;
};

InFlight& Registry() {
  // Never destroyed: worker threads may still finish transfers while the
  // process exits.
  static InFlight* registry = new InFlight;
  return *registry;
}

}  // namespace

MultiLease::MultiLease() : multi_(Pool().Acquire()) {
  if (multi_ == nullptr) return;
  InFlight& registry = Registry();
  std::lock_guard lock(registry.mutex);
  registry.multis.insert(multi_);
}

MultiLease::~MultiLease() {
  if (multi_ == nullptr) return;
  {
    InFlight& registry = Registry();
    std::lock_guard lock(registry.mutex);
    registry.multis.erase(multi_);
  }
  Pool().Release(multi_);
}

void WakeLeasedMultis() {
  InFlight& registry = Registry();
  std::lock_guard lock(registry.mutex);
  for (CURLM* multi : registry.multis) curl_multi_wakeup(multi);
}

}  // namespace zivorna::platform::internal
