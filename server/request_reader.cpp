// Request heads from received bytes, by Boost.Beast's request parser: the
// parser takes the request line as soon as it ends and the fields once the
// empty line arrives; a body is never read (the answer closes the
// connection instead), so the parser stops at the end of the head.
#include "server/request_reader.h"

#include <algorithm>

// GCC 12 with the sanitizers sees boost::optional's storage in Beast's parser
// as maybe uninitialized (a known false positive of that warning).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/read_size.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace zivorna::server {

namespace {

namespace beast = boost::beast;
namespace http = beast::http;

// An idle connection keeps at most this much buffer.
constexpr size_t kIdleBufferCapacity = 4096;

// Whether `ec` says the bytes are not a request (rather than that they end
// early or that the connection ended).
bool IsHttpParseError(const beast::error_code& ec) {
  return ec.category() == http::make_error_code(http::error::bad_method).category() &&
         ec != http::error::end_of_stream && ec != http::error::partial_message;
}

}  // namespace

struct RequestReader::Parser {
  beast::flat_buffer buffer{kReadBufferLimit};
  std::optional<http::request_parser<http::empty_body>> parser;
};

RequestReader::RequestReader() : parser_(std::make_unique<Parser>()) { Next(); }
RequestReader::~RequestReader() = default;

void RequestReader::Next() {
  beast::flat_buffer& buffer = parser_->buffer;
  if (buffer.size() == 0 && buffer.capacity() > kIdleBufferCapacity) buffer.shrink_to_fit();
  parser_->parser.emplace();
  parser_->parser->header_limit(kMaxRequestHeadBytes);
  head_ = RequestHead{};
  refusal_ = 0;
  headBytes_ = 0;
}

std::span<char> RequestReader::Room(size_t most) {
  beast::flat_buffer& buffer = parser_->buffer;
  const size_t room = buffer.max_size() - buffer.size();
  if (room == 0) return {};
  const auto space = buffer.prepare(std::min(room, beast::read_size(buffer, most)));
  return {static_cast<char*>(space.data()), space.size()};
}

void RequestReader::Commit(size_t n) { parser_->buffer.commit(n); }

void RequestReader::Drop() { parser_->buffer.consume(parser_->buffer.size()); }

std::span<char> RequestReader::Scratch(size_t n) {
  const auto space = parser_->buffer.prepare(n);
  return {static_cast<char*>(space.data()), space.size()};
}

HeadStep RequestReader::Read() {
  beast::flat_buffer& buffer = parser_->buffer;
  auto& parser = *parser_->parser;
  beast::error_code ec;
  bool whole = false;
  if (buffer.size() > 0) {
    // The parser takes the request line and each whole field line as they
    // arrive, and its limit counts only the bytes of one call; the reader
    // counts the head's bytes across calls, so that a head is held to
    // kMaxRequestHeadBytes however its bytes arrive.
    const size_t allowed = kMaxRequestHeadBytes - headBytes_;
    const auto data = buffer.data();
    const size_t fed = std::min(data.size(), allowed);
    const size_t used = parser.put(boost::asio::const_buffer(data.data(), fed), ec);
    buffer.consume(used);
    headBytes_ += used;
    whole = !ec;
    if (ec == http::error::need_more)
      ec = fed == allowed ? http::error::header_limit : beast::error_code{};
  }
  if (!whole && !ec) {
    if (buffer.size() < buffer.max_size()) return HeadStep::kNeedMore;
    ec = http::error::buffer_overflow;
  }
  if (ec == http::error::header_limit || ec == http::error::buffer_overflow) {
    // What is left unread is the request line when it never ended, else the
    // fields that went over.
    const auto data = buffer.cdata();
    refusal_ = StatusForOverlongHead(parser.get().target(),
                                     {static_cast<const char*>(data.data()), data.size()});
    return HeadStep::kRefuse;
  }
  if (ec) {
    if (!IsHttpParseError(ec)) return HeadStep::kEnd;
    refusal_ = 400;
    return HeadStep::kRefuse;
  }

  const auto& message = parser.get();
  head_.method = message.method_string();
  head_.target = message.target();
  head_.version = message.version();
  head_.keepAlive = message.keep_alive();
  head_.hasBody = !parser.is_done();
  head_.hostFields = message.count(http::field::host);
  const auto [first, last] = message.equal_range(http::field::if_none_match);
  for (auto it = first; it != last; ++it) {
    if (!head_.ifNoneMatch.empty()) head_.ifNoneMatch += ", ";
    head_.ifNoneMatch += it->value();
  }
  return HeadStep::kRequest;
}

std::string RequestReader::RequestLine() const {
  std::string line(head_.method);
  line += ' ';
  line += head_.target;
  line += head_.version == 10 ? " HTTP/1.0" : " HTTP/1.1";
  return line;
}

std::optional<Answer> AnswerFor(HeadStep step, const RequestReader& reader,
                                LookupContent& content, EntityTags& tags) {
  switch (step) {
    case HeadStep::kRequest:
      return AnswerRequest(reader.Head(), content, tags);
    case HeadStep::kRefuse:
      return RefusalAnswer(reader.RefusalStatus());
    case HeadStep::kNeedMore:
    case HeadStep::kEnd:
      break;
  }
  return std::nullopt;
}

}  // namespace zivorna::server
