/*
 * Keeps the process-wide HTTP settings (the CA bundle and the timeouts) in one mutex-guarded
 * object. SetExtraTrustedCaFile reads the extra PEM file and the system bundle file, joins them in
 * memory and swaps the result in as a shared pointer. TrustedCaBundle hands out that pointer, so a
 * transfer keeps the bundle it took even when a later call replaces it. The timeouts are copied
 * out by value under the same lock.
 */
#include "platform/http_settings.h"

#include <algorithm>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>

#include <curl/curl.h>

#include "platform/curl_global.h"
#include "platform/curl_handles.h"

namespace zivorna::platform {
namespace {

struct Settings {
  std::mutex mutex;
  std::shared_ptr<const std::string> caBundle;
  InternetTimeouts timeouts;
};

Settings& TheSettings() {
  // The object is never deleted, so calls made during process exit still find it.
  static auto* settings = new Settings;
  return *settings;
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  // A read error gives nullopt, but an empty readable file gives an empty string.
  if (in.bad()) return std::nullopt;
  return out.str();
}

// The system store libcurl was built to use: its bundle file, so that an extra
// file can be trusted alongside it in one in-memory bundle.
std::string SystemBundle() {
  internal::EnsureCurlReady();
  // This default stays when no handle can be made or libcurl reports no built-in bundle file.
  std::string path = "/etc/ssl/certs/ca-certificates.crt";
  if (const internal::EasyHandle easy{curl_easy_init()}) {
    // Read from the handle only while it lives, and copied into `path` before the handle is freed.
    char* builtIn = nullptr;  // owned by the handle
    if (curl_easy_getinfo(easy.get(), CURLINFO_CAINFO, &builtIn) == CURLE_OK && builtIn != nullptr) {
      path = builtIn;
    }
  }
  // An unreadable system bundle yields an empty string, leaving only the extra file in the
  // combined bundle.
  return ReadWholeFile(path).value_or(std::string());
}

}  // namespace

bool SetExtraTrustedCaFile(const std::string& path) {
  Settings& settings = TheSettings();
  if (path.empty()) {
    std::lock_guard lock(settings.mutex);
    settings.caBundle.reset();
    return true;
  }
  std::optional<std::string> extra = ReadWholeFile(path);
  // Only the presence of one PEM begin marker is checked. The files are read before the lock is
  // taken, so the mutex is never held during file input.
  if (!extra || extra->find("-----BEGIN CERTIFICATE-----") == std::string::npos) return false;
  auto bundle = std::make_shared<std::string>(SystemBundle());
  // Without this newline the extra file's first marker could share a line with the system bundle's
  // last one.
  if (!bundle->empty() && bundle->back() != '\n') *bundle += '\n';
  *bundle += *extra;
  std::lock_guard lock(settings.mutex);
  settings.caBundle = std::move(bundle);
  return true;
}

InternetTimeouts CurrentInternetTimeouts() {
  Settings& settings = TheSettings();
  std::lock_guard lock(settings.mutex);
  return settings.timeouts;
}

void SetInternetTimeoutsForTesting(const InternetTimeouts& timeouts) {
  Settings& settings = TheSettings();
  std::lock_guard lock(settings.mutex);
  // Zero or negative values are raised to 1; for example connectMs 0 becomes 1.
  settings.timeouts.connectMs = std::max(1L, timeouts.connectMs);
  settings.timeouts.sendMs = std::max(1L, timeouts.sendMs);
  settings.timeouts.receiveMs = std::max(1L, timeouts.receiveMs);
}

// The defaults (60000, 30000, 30000) all exceed 1 ms, so the clamping leaves them unchanged.
void ResetInternetTimeoutsForTesting() { SetInternetTimeoutsForTesting(InternetTimeouts{}); }

namespace internal {

std::shared_ptr<const std::string> TrustedCaBundle() {
  Settings& settings = TheSettings();
  std::lock_guard lock(settings.mutex);
  return settings.caBundle;
}

}  // namespace internal
}  // namespace zivorna::platform
