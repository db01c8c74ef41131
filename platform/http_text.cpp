/*
 * Provides the text helpers of the HTTP layers. They cover ASCII case folding, splitting a header
 * block into name/value pairs, UTF-16 and UTF-8 conversion, and percent-encoding. They also handle
 * proxy settings: ParseProxyList turns a proxy list into per-scheme routes, ChooseProxy picks the
 * route for one scheme, and HostBypassesProxy tests a host against a bypass list.
 */
#include "platform/http_text.h"

#include <cstdint>

#include "text/utf8.h"

namespace zivorna::platform::internal {
namespace {

// Only ASCII letters change; bytes of 0x80 and above, such as parts of UTF-8 sequences, pass
// unchanged.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsSpaceOrTab(char c) { return c == ' ' || c == '\t'; }

// Appends `cp` to `out` in UTF-16: one unit, or a surrogate pair beyond the
// Basic Multilingual Plane.
void AppendUtf16(char32_t cp, std::u16string& out) {
  if (cp >= 0x10000) {
    cp -= 0x10000;
    // For example, U+1F600 becomes 0xF600 after the subtraction, giving 0xD83D then 0xDE00.
    out += static_cast<char16_t>(0xD800 + (cp >> 10));
    out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  } else {
    out += static_cast<char16_t>(cp);
  }
}

std::string_view StripHttpPrefix(std::string_view server) {
  constexpr std::string_view kPrefix = "http://";
  if (server.size() >= kPrefix.size() && EqualsIgnoreCase(server.substr(0, kPrefix.size()), kPrefix)) {
    server.remove_prefix(kPrefix.size());
  }
  while (!server.empty() && server.back() == '/') server.remove_suffix(1);
  return server;
}

}  // namespace

std::string PercentEncodeUnsafe(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    const auto b = static_cast<std::uint8_t>(c);
    // Space becomes "%20" and 0xE4 becomes "%E4". A '%' (0x25) is copied as is, so an already
    // encoded sequence stays unchanged.
    if (b <= 0x20 || b >= 0x7F) {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 0x0F];
    } else {
      out += c;
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t u = text[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      // The pair 0xD83D, 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
      AppendUtf8(0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (text[i + 1] - 0xDC00), &out);
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      // An unpaired surrogate becomes U+FFFD rather than being dropped.
      AppendUtf8(0xFFFD, &out);
    } else {
      AppendUtf8(u, &out);
    }
  }
  return out;
}

std::u16string Utf8OrLatin1ToUtf16(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  // Strict decoding decides for the whole input: one malformed sequence and
  // every byte is read as Latin-1 instead, so no byte is lost or replaced.
  std::u32string cps;
  if (DecodeUtf8(bytes, &cps)) {
    for (char32_t cp : cps) AppendUtf16(cp, out);
  } else {
    // Each byte becomes the code unit of the same number; for example 0xE9 becomes U+00E9.
    for (char c : bytes) out += static_cast<char16_t>(static_cast<std::uint8_t>(c));
  }
  return out;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

std::string ToLowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = LowerAscii(c);
  return out;
}

std::string_view TrimSpacesAndTabs(std::string_view text) {
  while (!text.empty() && IsSpaceOrTab(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpaceOrTab(text.back())) text.remove_suffix(1);
  return text;
}

bool IsHeaderName(std::string_view name) {
  if (name.empty()) return false;
  // Letters, digits and these symbols are the only characters accepted, so a space or colon in the
  // name rejects it.
  static constexpr std::string_view kSymbols = "!#$%&'*+-.^_`|~";
  for (char c : name) {
    const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!alnum && kSymbols.find(c) == std::string_view::npos) return false;
  }
  return true;
}

std::vector<HeaderLine> SplitHeaderBlock(std::string_view block) {
  std::vector<HeaderLine> lines;
  size_t start = 0;
  // The `<=` lets a last line without a terminator be read. After the final byte `start` passes
  // the size and the loop ends.
  while (start <= block.size()) {
    size_t end = block.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = block.size();
    const std::string_view line = block.substr(start, end - start);
    start = end + 1;
    const size_t colon = line.find(':');
    // The status line, and the empty pieces left between '\r' and '\n', have no colon and are
    // skipped.
    if (colon == std::string_view::npos) continue;
    const std::string_view name = TrimSpacesAndTabs(line.substr(0, colon));
    const std::string_view value = TrimSpacesAndTabs(line.substr(colon + 1));
    // An empty value is kept; a value containing a NUL is dropped.
    if (!IsHeaderName(name) || value.find('\0') != std::string_view::npos) continue;
    lines.push_back({std::string(name), std::string(value)});
  }
  return lines;
}

ProxyRules ParseProxyList(std::string_view list) {
  ProxyRules rules;
  size_t start = 0;
  while (start < list.size()) {
    size_t end = list.find_first_of(" ;\t", start);
    if (end == std::string_view::npos) end = list.size();
    const std::string_view entry = list.substr(start, end - start);
    start = end + 1;
    if (entry.empty()) continue;
    const size_t eq = entry.find('=');
    if (eq == std::string_view::npos) {
      // A server without a scheme serves every scheme not named on its own.
      const std::string server(StripHttpPrefix(entry));
      // A scheme-less entry fills only routes still unset, while a named entry always overrides.
      // For example "b:2 http=a:1" gives http a:1 and https b:2.
      if (!rules.http.set) rules.http = {true, server};
      if (!rules.https.set) rules.https = {true, server};
      continue;
    }
    const std::string_view scheme = entry.substr(0, eq);
    // "http=" sets a route with an empty server, which ChooseProxy reports as unusable. Schemes
    // other than http and https are ignored.
    const ProxyRoute route{true, std::string(StripHttpPrefix(entry.substr(eq + 1)))};
    if (EqualsIgnoreCase(scheme, "http")) {
      rules.http = route;
    } else if (EqualsIgnoreCase(scheme, "https")) {
      rules.https = route;
    }
  }
  return rules;
}

ProxyChoice ChooseProxy(const ProxyRules& rules, std::string_view scheme) {
  // The comparison is exact and case-sensitive, so every scheme other than "https" uses the http
  // route.
  const ProxyRoute& route = scheme == "https" ? rules.https : rules.http;
  ProxyChoice choice;
  // An unset route returns the default-constructed choice.
  if (!route.set) return choice;
  if (route.server.empty()) {
    choice.kind = ProxyChoice::Kind::kUnusable;
  } else {
    choice.kind = ProxyChoice::Kind::kProxy;
    choice.server = route.server;
  }
  return choice;
}

bool HostBypassesProxy(std::string_view host, std::string_view bypassList) {
  size_t start = 0;
  while (start < bypassList.size()) {
    size_t end = bypassList.find_first_of(" ,;\t", start);
    if (end == std::string_view::npos) end = bypassList.size();
    const std::string_view entry = bypassList.substr(start, end - start);
    start = end + 1;
    if (entry.empty()) continue;
    if (EqualsIgnoreCase(entry, "<local>")) {
      // "intranet" matches here, but "example.com" does not, and neither does "::1", because of
      // its colon.
      if (host.find('.') == std::string_view::npos && host.find(':') == std::string_view::npos) {
        return true;
      }
    } else if (entry.front() == '*') {
      const std::string_view suffix = entry.substr(1);
      if (host.size() >= suffix.size() &&
          EqualsIgnoreCase(host.substr(host.size() - suffix.size()), suffix)) {
        return true;
      }
    } else if (EqualsIgnoreCase(entry, host)) {
      return true;
    }
  }
  return false;
}

}  // namespace zivorna::platform::internal
