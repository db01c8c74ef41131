/*
 * Turns a parsed request head into an Answer, and writes that answer's response head and access
 * log line, all apart from sockets. AnswerRequest checks Host, target length and target form, then
 * takes a route's content from LookupContent, tags it through EntityTags, and turns a matching
 * If-None-Match into 304. AppendResponseHead then renders the fields the Answer carries. An Answer
 * holds only string_views, into LookupContent's pages, the shared string in `keep`, static refusal
 * pages or EntityTags' strings, so it must not outlive those.
 */
#include "server/http_answer.h"

#include <array>
#include <charconv>
#include <cstdio>

#include "server/request_path.h"

namespace zivorna::server {

namespace {

constexpr std::string_view kGbkHtml = "text/html; charset=gbk";
// Pages and pictures change only with the data and tables a server starts
// with; a day of freshness, then revalidation by ETag.
constexpr std::string_view kCacheContent = "public, max-age=86400";
// The probe answers whether the server is reachable: caches may keep it, but
// must ask the server every time.
constexpr std::string_view kCacheProbe = "no-cache";

// Statuses without a phrase here get "Error"; each status that AnswerRequest and RefusalAnswer
// produce has one.
std::string_view ReasonPhrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 414: return "URI Too Long";
    case 431: return "Request Header Fields Too Large";
    default: return "Error";
  }
}

// 24 chars hold the 20 digits of the largest uint64_t; to_chars writes no terminator, so the text
// is appended up to result.ptr.
void AppendNumber(uint64_t value, std::string* out) {
  std::array<char, 24> digits{};
  const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
  out->append(digits.data(), result.ptr);
}

// Only `text` is folded, and only ASCII letters, so `prefix` must be passed in lower case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

bool IsOptionalWhitespace(char c) { return c == ' ' || c == '\t'; }

// An answer with content and the fields every content answer has.
Answer ContentAnswer(int status, std::string_view contentType, std::string_view body) {
  Answer a;
  a.status = status;
  a.contentType = contentType;
  a.body = body;
  return a;
}

// Turns a 200 answer into 304 when the client holds the same content.
void ApplyCondition(const RequestHead& request, Answer* answer) {
  // The 304 drops content type and body and releases `keep`, but keeps the ETag and Cache-Control,
  // which still go into the head.
  if (request.ifNoneMatch.empty() || !IfNoneMatchHits(request.ifNoneMatch, answer->etag)) return;
  answer->status = 304;
  answer->contentType = {};
  answer->body = {};
  answer->keep.reset();
}

uint64_t TagKey(Resource resource, char32_t cp) {
  // The resource sits above bit 32 and the code point below, so the page and the picture of one
  // character get different keys in one map.
  return (static_cast<uint64_t>(resource) << 32) | cp;
}

}  // namespace

std::string EntityTagOf(std::string_view bytes) {
  // 64-bit FNV-1a: deterministic across runs and builds, so that a cache
  // keeps its copies valid across restarts with the same data.
  uint64_t hash = 0xcbf29ce484222325ULL;
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ULL;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string tag(18, '"');
  // The 18 quotes keep positions 0 and 17; i counts nibbles from the lowest, which lands at
  // position 16, so the most significant nibble is written first.
  for (int i = 0; i < 16; ++i) tag[static_cast<size_t>(16 - i)] = kHex[(hash >> (4 * i)) & 0xF];
  return tag;
}

std::string_view EntityTags::Of(uint64_t key, const std::shared_ptr<const std::string>& body) {
  // A new key gets an empty entry, whose empty tag makes `same` false and forces the computation.
  Entry& entry = entries_[key];
  // Same control block: the very answer object the tag was computed from.
  // A weak pointer keeps the control block, so no later answer can share it.
  const bool same = !entry.body.owner_before(body) && !body.owner_before(entry.body) &&
                    !entry.tag.empty();
  if (!same) {
    entry.body = body;
    entry.tag = EntityTagOf(*body);
  }
  // The view points into the map's string; unordered_map does not move elements on rehash, so only
  // a recomputation for this key invalidates it.
  return entry.tag;
}

std::string_view EntityTags::OfFixed(uint64_t key, std::string_view text) {
  std::string& tag = fixed_[key];
  // Computed on the first call for a key only; later text under the same key still gets the first
  // tag.
  if (tag.empty()) tag = EntityTagOf(text);
  return tag;
}

bool IfNoneMatchHits(std::string_view fieldValue, std::string_view etag) {
  // The opaque tag: the quoted part, without any "W/".
  auto opaque = [](std::string_view tag) {
    if (tag.substr(0, 2) == "W/") tag.remove_prefix(2);
    return tag;
  };
  const std::string_view wanted = opaque(etag);
  // An answer without a tag matches nothing, not even "*".
  if (wanted.empty()) return false;
  size_t i = 0;
  const size_t n = fieldValue.size();
  auto skipSpaces = [&] {
    while (i < n && IsOptionalWhitespace(fieldValue[i])) ++i;
  };
  skipSpaces();
  // "*" counts only when nothing but whitespace follows, so "*, \"a\"" matches nothing.
  if (i < n && fieldValue[i] == '*') {
    return fieldValue.find_first_not_of(" \t", i + 1) == std::string_view::npos;
  }
  bool hit = false;
  while (i < n) {
    skipSpaces();
    if (i < n && fieldValue[i] == ',') {  // empty list elements are allowed
      ++i;
      continue;
    }
    if (i >= n) break;
    const size_t start = i;
    if (fieldValue.substr(i, 2) == "W/") i += 2;
    // An element that is not a quoted tag, or an unclosed quote, makes the whole list malformed,
    // so false is returned even after an earlier hit.
    if (i >= n || fieldValue[i] != '"') return false;
    const size_t close = fieldValue.find('"', i + 1);
    if (close == std::string_view::npos) return false;
    i = close + 1;
    // The span includes the quotes, as `wanted` does: for W/"b" the opaque part is "b" with its
    // quotes.
    hit = hit || opaque(fieldValue.substr(start, i - start)) == wanted;
    skipSpaces();
    // Only a comma may follow a tag, so "\"a\" \"b\"" is malformed; the loop therefore checks the
    // whole list rather than stopping at the first hit.
    if (i < n && fieldValue[i] != ',') return false;
  }
  return hit;
}

std::optional<std::string_view> OriginFormPath(std::string_view target) {
  if (!target.empty() && target.front() == '/') return target;
  size_t schemeEnd = 0;
  if (StartsWithNoCase(target, "http://")) {
    schemeEnd = 7;
  } else if (StartsWithNoCase(target, "https://")) {
    schemeEnd = 8;
  } else {
    return std::nullopt;
  }
  const size_t pathStart = target.find_first_of("/?#", schemeEnd);
  if (pathStart == schemeEnd || schemeEnd == target.size()) return std::nullopt;  // no authority
  if (pathStart == std::string_view::npos || target[pathStart] != '/') {
    return std::string_view("/");
  }
  return target.substr(pathStart);
}

int StatusForOverlongHead(std::string_view target, std::string_view received) {
  // With the request line read whole, only the target length decides: an 8193-byte target gives
  // 414, a shorter one 431.
  if (!target.empty()) return target.size() > kMaxRequestTargetBytes ? 414 : 431;
  // Room for the method, two spaces, "HTTP/1.1" and the line end.
  constexpr size_t kRequestLineSlack = 32;
  // Without a target, a line that never ended in `received`, or ended past 8192 + 32 bytes, is
  // taken as the cause.
  const size_t lineEnd = received.find('\n');
  const bool lineTooLong =
      lineEnd == std::string_view::npos || lineEnd > kMaxRequestTargetBytes + kRequestLineSlack;
  return lineTooLong ? 414 : 431;
}

Answer AnswerRequest(const RequestHead& request, LookupContent& content, EntityTags& tags) {
  const bool head = request.method == "HEAD";
  // A refusal of a HEAD request carries no body either (RFC 9110, section
  // 9.3.2): its client reads none, and would take the body for the next
  // answer.
  const auto refuse = [head](int status) {
    Answer refusal = RefusalAnswer(status);
    refusal.sendBody = !head;
    return refusal;
  };
  // RFC 9112, section 3.2: an HTTP/1.1 request without exactly one Host line
  // is refused; so is a second Host line in HTTP/1.0.
  if ((request.version >= 11 && request.hostFields != 1) || request.hostFields > 1) {
    return refuse(400);
  }
  // Checked before the target's form, so an overlong target gets 414 even when it is in no
  // accepted form.
  if (request.target.size() > kMaxRequestTargetBytes) return refuse(414);
  const std::optional<std::string_view> path = OriginFormPath(request.target);
  if (!path) return refuse(400);

  Answer answer;
  // Methods compare case-sensitively, so "get" gets 405; the target checks above come first, so a
  // bad target gets 400 whatever the method.
  if (!head && request.method != "GET") {
    answer = ContentAnswer(405, kGbkHtml, content.MethodNotAllowedPage());
    answer.allow = true;
  } else {
    const Route route = RouteTarget(*path);
    std::shared_ptr<const std::string> body;
    switch (route.resource) {
      case Resource::kProbe:
        answer = ContentAnswer(200, "text/html; charset=utf-8", content.ProbePage());
        // The probe page does not change for this object, so its tag is computed once, under the
        // key of kProbe and 0.
        answer.etag = tags.OfFixed(TagKey(Resource::kProbe, 0), content.ProbePage());
        answer.cacheControl = kCacheProbe;
        break;
      case Resource::kPage:
      case Resource::kPicture:
        body = route.resource == Resource::kPage ? content.Page(route.character)
                                                 : content.Picture(route.character);
        // A null body, a character without data or a picture not drawn, leaves contentType empty
        // for the 404 below.
        if (body != nullptr) {
          answer = ContentAnswer(200, route.resource == Resource::kPage ? kGbkHtml : "image/jpeg",
                                 *body);
          answer.etag = tags.Of(TagKey(route.resource, route.character), body);
          // `keep` holds the cached string, so `body` stays valid even if the cache evicts its
          // entry meanwhile.
          answer.keep = std::move(body);
          answer.cacheControl = kCacheContent;
        }
        break;
      case Resource::kNone:
        break;
    }
    // An empty content type means nothing was chosen: kNone, or no content for the character.
    if (answer.contentType.empty()) answer = ContentAnswer(404, kGbkHtml, content.NotFoundPage());
    // Only a 200 becomes conditional; a 404 is never turned into 304.
    if (answer.status == 200) ApplyCondition(request, &answer);
  }
  // HEAD goes through the same path as GET, so its Content-Length equals GET's; only the sending
  // is switched off.
  answer.sendBody = !head && answer.status != 304;
  // A body that was never read cannot be told apart from a next request.
  answer.close = !request.keepAlive || request.hasBody;
  // HTTP/1.1 keeps connections by default, so the field is sent only to an HTTP/1.0 client that
  // asked to keep the connection.
  answer.announceKeepAlive = !answer.close && request.version < 11;
  return answer;
}

Answer RefusalAnswer(int status) {
  static const std::string k400 = "<html><body><h1>400 Bad Request</h1></body></html>\n";
  static const std::string k414 = "<html><body><h1>414 URI Too Long</h1></body></html>\n";
  static const std::string k431 =
      "<html><body><h1>431 Request Header Fields Too Large</h1></body></html>\n";
  Answer a = ContentAnswer(status, "text/html; charset=us-ascii",
                           status == 414 ? k414 : status == 431 ? k431 : k400);
  // Any other status becomes 400, matching the page picked above: RefusalAnswer(500) gives a 400.
  if (status != 414 && status != 431) a.status = 400;
  a.close = true;
  return a;
}

void AppendResponseHead(const Answer& answer, std::string_view date, std::string* out) {
  out->append("HTTP/1.1 ");
  AppendNumber(static_cast<uint64_t>(answer.status), out);
  out->push_back(' ');
  out->append(ReasonPhrase(answer.status));
  out->append("\r\nDate: ");
  out->append(date);
  if (answer.status != 304) {
    out->append("\r\nContent-Type: ");
    out->append(answer.contentType);
    out->append("\r\nContent-Length: ");
    AppendNumber(answer.body.size(), out);
  }
  if (!answer.etag.empty()) {
    out->append("\r\nETag: ");
    out->append(answer.etag);
  }
  if (!answer.cacheControl.empty()) {
    out->append("\r\nCache-Control: ");
    out->append(answer.cacheControl);
  }
  if (answer.allow) out->append("\r\nAllow: GET, HEAD");
  // close takes precedence; AnswerRequest sets announceKeepAlive only when close is false anyway.
  if (answer.close) {
    out->append("\r\nConnection: close");
  } else if (answer.announceKeepAlive) {
    out->append("\r\nConnection: keep-alive");
  }
  out->append("\r\n\r\n");
}

std::string HttpDate(std::time_t when) {
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm t{};
  // gmtime_r gives UTC whatever the time zone; the % 7 and % 12 keep the table indexes in range.
  gmtime_r(&when, &t);
  // The 29 characters of "Sun, 06 Nov 1994 08:49:37 GMT" fit with room for wider years.
  char text[40];
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[t.tm_wday % 7],
                t.tm_mday, kMonths[t.tm_mon % 12], t.tm_year + 1900, t.tm_hour, t.tm_min,
                t.tm_sec);
  return text;
}

std::string AccessLogLine(std::string_view remote, std::time_t when, std::string_view requestLine,
                          int status, size_t bodyBytes) {
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::tm t{};
  gmtime_r(&when, &t);
  char stamp[40];
  std::snprintf(stamp, sizeof stamp, "[%02d/%s/%04d:%02d:%02d:%02d +0000]", t.tm_mday,
                kMonths[t.tm_mon % 12], t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
  std::string line;
  line.reserve(remote.size() + requestLine.size() + 64);
  line.append(remote.empty() ? std::string_view("-") : remote);
  line.append(" - - ");
  line.append(stamp);
  line.append(" \"");
  if (requestLine.empty()) line.push_back('-');
  for (const char c : requestLine) {
    const auto b = static_cast<unsigned char>(c);
    // Control bytes, DEL, bytes from 0x80, '"' and '\' become \xHH in upper-case hex: a CR becomes
    // \x0D.
    if (b < 0x20 || b >= 0x7F || c == '"' || c == '\\') {
      line.append("\\x");
      line.push_back(kHex[b >> 4]);
      line.push_back(kHex[b & 0xF]);
    } else {
      line.push_back(c);
    }
  }
  line.append("\" ");
  AppendNumber(static_cast<uint64_t>(status), &line);
  line.push_back(' ');
  AppendNumber(bodyBytes, &line);
  line.push_back('\n');
  return line;
}

}  // namespace zivorna::server
