// Raw bytes of one client connection through the lookup server's own request
// handling, with no socket: the request reader (head parsing), the routing
// and the answers, over a small in-memory character data set with no
// painter (pictures are 404s). The bytes are read as the server reads them,
// one request after another (pipelining), until an answer closes the
// connection or the bytes end. The input is read twice, once in reads of up
// to 16 KiB and once in small pieces (7 bytes, more for long inputs), so that
// heads, field lines and line ends are cut at varied places. Besides crashes (the sanitizers), each
// input checks:
//  * both readings give the same answers, byte for byte, up to a refusal
//    (see CheckSameMeaning): how the bytes arrive never changes what a
//    request is answered, nor serves bytes the other reading refuses;
//  * the answers, as one byte stream, read back as well-formed HTTP/1.1
//    responses by a client that knows only which of its requests were HEAD:
//    status line, field lines, a Content-Length on every answer but a 304,
//    and exactly that many body bytes except for HEAD and 304;
//  * "Connection: close" is on the last answer only, and on it exactly when
//    the connection closes; nothing is answered after it;
//  * a request whose body the server does not read closes the connection
//    (otherwise the body's bytes would be answered as further requests);
//  * every refusal closes the connection;
//  * the access log line is one line of printable ASCII.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "content/lookup_content.h"
#include "content/wubi_data.h"
#include "pictures/glyph_picture.h"
#include "pictures/outline_data.h"
#include "server/http_answer.h"
#include "server/request_reader.h"

namespace zivorna::server {
namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "fuzz_server_requests: %s\n", what);
  std::abort();
}
void Check(bool ok, const char* what) {
  if (!ok) Fail(what);
}

// Three characters with data (五 with a word), enough for every route to
// find a page; 啊 and the rest have none.
LookupContent& Content() {
  static LookupContent* content = [] {
    std::string text(content::kWubiDataHeader);
    text +=
        "\n五\twǔ\t\tfive\t4\thszh\tgghg:4 gg:2\t五月:ggee\t-\t-\t\t-"
        "\n国\tguó\t\tcountry\t8\tszhhshnh\tlgyi:4 l:1\t\t-\t-\t\t-"
        "\n一\tyī\t\tone\t1\th\tggll:4 g:1\t\t-\t-\t\t-\n";
    std::string error;
    auto data = content::WubiData::FromText(text, &error);
    if (!data) Fail(error.c_str());
    return new LookupContent(std::move(data), nullptr, nullptr);
  }();
  return *content;
}

struct Exchange {
  std::string stream;             // every answer's bytes, in order
  std::vector<std::string> each;  // per answer: its bytes
  std::vector<bool> headRequest;  // per answer: whether it answers a HEAD
  std::vector<bool> closes;       // per answer: whether the connection closes after it
  std::vector<bool> refusals;     // per answer: whether it refuses bytes that are no request
};

// Reads `bytes` as one connection's, `chunk` bytes per read at most.
Exchange Serve(std::string_view bytes, size_t chunk) {
  static const std::string date = HttpDate(784111777);
  EntityTags tags;
  RequestReader reader;
  Exchange out;
  size_t at = 0;
  for (;;) {
    reader.Next();
    HeadStep step;
    while ((step = reader.Read()) == HeadStep::kNeedMore) {
      if (at == bytes.size()) break;  // the client closed: no answer to a cut head
      const std::span<char> room = reader.Room(chunk);
      Check(!room.empty(), "no room while more bytes are needed");
      const size_t n = std::min({room.size(), chunk, bytes.size() - at});
      std::memcpy(room.data(), bytes.data() + at, n);
      reader.Commit(n);
      at += n;
    }
    if (step == HeadStep::kNeedMore) break;
    std::optional<Answer> answer = AnswerFor(step, reader, Content(), tags);
    if (!answer) break;
    if (step == HeadStep::kRefuse) Check(answer->close, "a refusal keeps the connection");
    if (step == HeadStep::kRequest && reader.Head().hasBody) {
      Check(answer->close, "a request with an unread body keeps the connection");
    }
    const std::string line = AccessLogLine(
        "127.0.0.1", 784111777, step == HeadStep::kRequest ? reader.RequestLine() : "",
        answer->status, answer->body.size());
    Check(line.find('\n') == line.size() - 1, "access log line is not one line");
    for (const char c : line.substr(0, line.size() - 1)) {
      Check(c >= 0x20 && c < 0x7F, "access log line holds a control or non-ASCII byte");
    }
    std::string bytesOut;
    AppendResponseHead(*answer, date, &bytesOut);
    if (answer->sendBody) bytesOut.append(answer->body);
    out.stream += bytesOut;
    out.each.push_back(std::move(bytesOut));
    out.headRequest.push_back(step == HeadStep::kRequest && reader.Head().method == "HEAD");
    out.closes.push_back(answer->close);
    out.refusals.push_back(step == HeadStep::kRefuse);
    if (answer->close) break;
  }
  return out;
}

bool IsTokenChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

// Reads the answers back as a client would and checks their framing.
void CheckStream(const Exchange& exchange) {
  std::string_view rest = exchange.stream;
  for (size_t i = 0; i < exchange.headRequest.size(); ++i) {
    const size_t headEnd = rest.find("\r\n\r\n");
    Check(headEnd != std::string_view::npos, "answer head does not end");
    std::string_view head = rest.substr(0, headEnd + 2);
    rest.remove_prefix(headEnd + 4);
    // Status line: "HTTP/1.1 NNN Reason".
    const size_t lineEnd = head.find("\r\n");
    const std::string_view status = head.substr(0, lineEnd);
    Check(status.size() > 13 && status.substr(0, 9) == "HTTP/1.1 " && status[12] == ' ',
          "malformed status line");
    int code = 0;
    for (size_t k = 9; k < 12; ++k) {
      Check(status[k] >= '0' && status[k] <= '9', "status code is not three digits");
      code = code * 10 + (status[k] - '0');
    }
    Check(code >= 200 && code < 600, "status code out of range");
    head.remove_prefix(lineEnd + 2);
    long long length = -1;
    bool close = false, date = false, type = false;
    while (!head.empty()) {
      const size_t end = head.find("\r\n");
      const std::string_view field = head.substr(0, end);
      head.remove_prefix(end + 2);
      const size_t colon = field.find(": ");
      Check(colon != std::string_view::npos && colon > 0, "field line without a name");
      const std::string_view name = field.substr(0, colon), value = field.substr(colon + 2);
      for (const char c : name) Check(IsTokenChar(c), "field name is not a token");
      for (const char c : value) {
        Check(c == '\t' || (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F),
              "field value holds a control byte");
      }
      if (name == "Content-Length") {
        Check(length < 0, "two Content-Length fields");
        Check(!value.empty() && value.size() < 12, "bad Content-Length");
        length = 0;
        for (const char c : value) {
          Check(c >= '0' && c <= '9', "Content-Length is not a number");
          length = length * 10 + (c - '0');
        }
      } else if (name == "Connection") {
        Check(value == "close" || value == "keep-alive", "unknown Connection value");
        close = close || value == "close";
      } else if (name == "Date") {
        date = true;
      } else if (name == "Content-Type") {
        type = true;
      }
    }
    Check(date, "answer without Date");
    if (code == 304) {
      Check(length < 0 && !type, "304 with content fields");
    } else {
      Check(length >= 0 && type, "answer without Content-Length or Content-Type");
      if (!exchange.headRequest[i]) {
        Check(rest.size() >= static_cast<size_t>(length), "body shorter than Content-Length");
        rest.remove_prefix(static_cast<size_t>(length));
      }
    }
    Check(close == exchange.closes[i], "Connection: close disagrees with the connection");
    if (close) Check(i + 1 == exchange.headRequest.size(), "an answer after a closing one");
  }
  Check(rest.empty(), "bytes after the last answer");
}

// The two readings of one input agree answer for answer, up to a refusal.
// There they may differ: the parser refuses malformed bytes as soon as it
// reads them, but a head that has not ended is read on only once its final
// empty line arrives, so malformed bytes that arrive in pieces and never
// end are refused later, at the size limit (414, 431), or not at all when
// the client stops sending. Either way they are refused, never served.
void CheckSameMeaning(const Exchange& whole, const Exchange& pieces) {
  size_t k = 0;
  while (k < whole.each.size() && k < pieces.each.size() && whole.each[k] == pieces.each[k]) ++k;
  if (k == whole.each.size() && k == pieces.each.size()) return;
  const bool wholeRefuses = k >= whole.each.size() || whole.refusals[k];
  const bool piecesRefuse = k >= pieces.each.size() || pieces.refusals[k];
  if (wholeRefuses && piecesRefuse) return;
  std::fprintf(stderr, "answer %zu, read whole:\n%s\nread in pieces:\n%s\n", k,
               k < whole.each.size() ? whole.each[k].c_str() : "(none)",
               k < pieces.each.size() ? pieces.each[k].c_str() : "(none)");
  Fail("the answers depend on how the bytes arrive");
}

}  // namespace
}  // namespace zivorna::server

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zivorna::server;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const Exchange whole = Serve(bytes, 16 * 1024);
  CheckStream(whole);
  // Pieces of 7 bytes, or of a 256th of a long input: small enough to cut
  // every head somewhere, few enough reads to keep the run quick.
  const Exchange pieces = Serve(bytes, std::max<size_t>(7, size / 256));
  CheckStream(pieces);
  CheckSameMeaning(whole, pieces);
  return 0;
}
