// The lookup server's HTTP decisions, apart from any socket: what a parsed
// request head is answered with, how the answer's head is written, entity
// tags and conditional requests, and the access log line. Request heads are
// read by server/request_reader.h, and a connection (server/session.h)
// moves the bytes and these answers to and fro.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "content/lookup_content.h"

namespace zivorna::server {

using content::LookupContent;

// Longest request target answered; a longer one gets 414.
inline constexpr size_t kMaxRequestTargetBytes = 8 * 1024;
// Most bytes of one request head (request line and header fields). A longer
// head gets 431, or 414 when its request line alone is too long.
inline constexpr size_t kMaxRequestHeadBytes = 16 * 1024;

// What the answer depends on, taken from a request head that parsed.
struct RequestHead {
  std::string_view method;  // case-sensitive, as sent
  std::string_view target;
  unsigned version = 11;    // 10 for HTTP/1.0, 11 for HTTP/1.1
  bool keepAlive = true;    // what the version and Connection ask for
  bool hasBody = false;     // Content-Length above 0 or Transfer-Encoding
  size_t hostFields = 1;    // number of Host field lines
  std::string ifNoneMatch;  // If-None-Match lines joined by ", "; empty when absent
};

// A response: its status and fields, and the content it carries.
struct Answer {
  int status = 200;
  std::string_view contentType;              // empty: no Content-Type (304)
  std::string_view body;                     // the content; HEAD counts it without sending it
  std::shared_ptr<const std::string> keep;   // owns `body` when it is a cached answer
  std::string_view etag;                     // quoted entity tag, held by EntityTags; empty: none
  std::string_view cacheControl;             // empty: none
  bool allow = false;                        // send "Allow: GET, HEAD" (405)
  bool sendBody = true;                      // false for HEAD and 304
  bool close = false;                        // close the connection after this answer
  // Send "Connection: keep-alive": an HTTP/1.0 client keeps the connection
  // only when the answer says so.
  bool announceKeepAlive = false;
};

// The strong entity tag of `bytes`: a quoted hash of the content, the same
// for the same bytes in every run. EntityTagOf("") == "\"cbf29ce484222325\"".
[[nodiscard]] std::string EntityTagOf(std::string_view bytes);

// Entity tags of the cached answers, each computed once per answer object.
// Not thread-safe: one per thread.
class EntityTags {
 public:
  // The tag of `body`, the current answer stored under `key`. The tag stays
  // valid until the next call with the same key.
  std::string_view Of(uint64_t key, const std::shared_ptr<const std::string>& body);
  // The tag of a text that stays the same for this object's life.
  std::string_view OfFixed(uint64_t key, std::string_view text);

 private:
  struct Entry {
    std::weak_ptr<const std::string> body;  // identity only; never keeps the bytes alive
    std::string tag;
  };
  std::unordered_map<uint64_t, Entry> entries_;
  std::unordered_map<uint64_t, std::string> fixed_;
};

// Whether an If-None-Match field value matches `etag`, by the weak
// comparison of RFC 9110, section 13.1.2: "*", or a list of entity tags one
// of which has the same opaque tag, with or without "W/".
// IfNoneMatchHits("\"a\", W/\"b\"", "\"b\"") == true; a malformed list
// matches nothing.
[[nodiscard]] bool IfNoneMatchHits(std::string_view fieldValue, std::string_view etag);

// The origin-form path of a request target: an origin-form target as it is,
// the path and query of an absolute-form "http://" or "https://" target
// (RFC 9112, section 3.2.2; "/" when it has no path). Nullopt for any other
// form ("*", an authority, a relative path).
// OriginFormPath("http://x.org/wubi/a.htm?q") == "/wubi/a.htm?q".
[[nodiscard]] std::optional<std::string_view> OriginFormPath(std::string_view target);

// The refusal for a request head that went over kMaxRequestHeadBytes: 414
// when its request line is the cause, else 431. `target` is the request
// line's target when that line was read whole (the parser takes a request
// line as soon as it ends), else empty and `received` holds the bytes so
// far: then the line did not end within the limit.
// StatusForOverlongHead("", "GET /aaa…") == 414;
// StatusForOverlongHead("/", "X-Big: bbb…") == 431.
[[nodiscard]] int StatusForOverlongHead(std::string_view target, std::string_view received);

// The answer to a request head that parsed. Only GET and HEAD are served;
// a request with a body is answered and its connection closed, since the
// body is never read.
//   missing or repeated Host (HTTP/1.1), a target in no accepted form -> 400
//   a target over kMaxRequestTargetBytes                             -> 414
//   any method but GET and HEAD                                      -> 405 with Allow
//   an If-None-Match that matches the content's tag                  -> 304
// Pages and pictures carry an ETag and a day's Cache-Control; the probe page
// carries an ETag and "no-cache", so that every probe reaches the server.
[[nodiscard]] Answer AnswerRequest(const RequestHead& request, LookupContent& content,
                                   EntityTags& tags);

// A refusal for a request that could not be read as one: 400, 414 or 431,
// a short HTML page, and the connection closed after it.
[[nodiscard]] Answer RefusalAnswer(int status);

// Appends the response head of `answer` (status line, fields, empty line)
// to `out`. `date` is the Date field's value. A 304 carries no Content-Type
// and no Content-Length; every other answer carries both, HEAD included.
void AppendResponseHead(const Answer& answer, std::string_view date, std::string* out);

// An IMF-fixdate (RFC 9110, section 5.6.7), independent of the locale:
// HttpDate(784111777) == "Sun, 06 Nov 1994 08:49:37 GMT".
[[nodiscard]] std::string HttpDate(std::time_t when);

// One access log line, newline included, in the common log format:
//   127.0.0.1 - - [06/Nov/1994:08:49:37 +0000] "GET / HTTP/1.1" 200 512
// `requestLine` empty stands for a request that could not be read ("-").
// Bytes that are not printable ASCII, '"' and '\' are written as \xHH, so a
// request cannot forge lines or fields in the log.
[[nodiscard]] std::string AccessLogLine(std::string_view remote, std::time_t when,
                                        std::string_view requestLine, int status,
                                        size_t bodyBytes);

}  // namespace zivorna::server
