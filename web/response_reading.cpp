#include "web/response_reading.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "web/url.h"

namespace zivorna::internal {
namespace {

constexpr std::uint32_t kReadChunk = 1024;

}  // namespace

void ScanResponseHeaders(const Text& responseHeaders, Text& redirectTo, Text& receivedCookies) {
  receivedCookies.clear();
  for (const Text& line : SplitText(responseHeaders, "\r\n")) {
    // Both markers are matched anywhere in the line, letter case significant,
    // so a Content-Location line also sets the redirect target.
    if (FindText(line, "Location:") != -1) redirectTo = HeaderValue(line);
    if (FindText(line, "Set-Cookie") != -1) {
      receivedCookies =
          ConcatText(receivedCookies, TrimBothEnds(TextBetween(line, "Set-Cookie:", ";")), "; ");
    }
  }
  receivedCookies = TextLeft(receivedCookies, TextLength(receivedCookies) - 2);
}

ByteSet ReadWholeBody(platform::Internet& internet, platform::InetHandle request) {
  ByteSet body;
  for (;;) {
    std::array<std::uint8_t, kReadChunk> buffer{};
    std::uint32_t read = 0;
    internet.ReadFile(request, buffer.data(), kReadChunk, &read);
    if (read == 0) break;
    // Never trust the layer to stay inside the buffer it was given.
    read = std::min(read, kReadChunk);
    body.insert(body.end(), buffer.begin(), buffer.begin() + read);
  }
  return body;
}

}  // namespace zivorna::internal
