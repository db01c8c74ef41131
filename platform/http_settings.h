// Process-wide settings of the HTTP layers (the connection layer and the
// request objects). The defaults suit the program; tests change them to
// trust a test certificate authority and to shorten waits.
#pragma once

#include <memory>
#include <string>

namespace zivorna::platform {

// Trusts the PEM certificates in `path` in addition to the system store for
// every later TLS request. An empty path goes back to the system store only.
// Returns false (and keeps the previous setting) when the file cannot be read
// or holds no certificate.
bool SetExtraTrustedCaFile(const std::string& path);

// The time limits of one HTTP transfer, in milliseconds: establishing the
// connection (name resolution, TCP, TLS and a proxy tunnel included), and the
// longest pause while sending the request or while waiting for response
// bytes. The connection layer, which takes no time-outs from callers, uses
// the process-wide ones below; a request object sets its own.
struct InternetTimeouts {
  long connectMs = 60000;
  long sendMs = 30000;
  long receiveMs = 30000;
};
[[nodiscard]] InternetTimeouts CurrentInternetTimeouts();
// Replaces the waits (values below 1 ms count as 1 ms); for tests.
void SetInternetTimeoutsForTesting(const InternetTimeouts& timeouts);
void ResetInternetTimeoutsForTesting();

namespace internal {
// The extra trusted certificates (PEM) after the system store's, or null
// when only the system store is trusted; read by every TLS transfer.
[[nodiscard]] std::shared_ptr<const std::string> TrustedCaBundle();
}  // namespace internal

}  // namespace zivorna::platform
