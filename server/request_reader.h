// Reading request heads from the bytes a connection receives, apart from any
// socket: the caller puts received bytes into the reader's buffer, and each
// Read() says whether a whole head is there (and what it asks), whether the
// bytes cannot be a request (and which refusal they get), or whether more
// bytes are needed. Pipelined requests are read one after another from the
// same buffer. The connection (server/session.h) moves the bytes in from its
// socket; the fuzz target feeds them straight in.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "server/http_answer.h"

namespace zivorna::server {

// What the bytes received so far come to.
enum class HeadStep {
  kNeedMore,  // no whole head yet: receive more bytes into Room()
  kRequest,   // a head that parsed: Head() describes it
  kRefuse,    // bytes that are not a request: answer RefusalStatus() and close
  kEnd,       // nothing to answer: close the connection
};

// Most bytes the reader holds at once; the head limit refuses a head well
// before it.
inline constexpr size_t kReadBufferLimit = 64 * 1024;

class RequestReader {
 public:
  RequestReader();
  ~RequestReader();
  RequestReader(const RequestReader&) = delete;
  RequestReader& operator=(const RequestReader&) = delete;

  // Begins the next request head. An emptied buffer that grew for a long
  // head is given back, so an idle connection holds little memory.
  void Next();

  // Where the next received bytes go: at most `most` bytes, fewer when the
  // buffer is nearly full; empty when it is full (Read() then refuses).
  [[nodiscard]] std::span<char> Room(size_t most);
  // Takes `n` bytes written at the start of the last Room().
  void Commit(size_t n);
  // Forgets every byte received and not yet read (the connection lingers
  // after its last answer and reads only to drop).
  void Drop();

  // Exactly `n` bytes of room for bytes that are only counted and dropped
  // (after Drop()).
  [[nodiscard]] std::span<char> Scratch(size_t n);

  // Reads a head from the bytes received so far.
  [[nodiscard]] HeadStep Read();

  // The head last read (kRequest); its views stay valid until Next().
  [[nodiscard]] const RequestHead& Head() const { return head_; }
  // The status of the refusal last read (kRefuse): 400, 414 or 431.
  [[nodiscard]] int RefusalStatus() const { return refusal_; }
  // "METHOD TARGET HTTP/1.x" of the head last read, for the access log.
  [[nodiscard]] std::string RequestLine() const;

 private:
  struct Parser;
  // The Boost.Beast parser, kept out of this header so that its users need
  // not build with Beast's settings.
  std::unique_ptr<Parser> parser_;
  RequestHead head_;
  int refusal_ = 0;
  // Bytes of the current head the parser has taken so far.
  size_t headBytes_ = 0;
};

// The answer to what the reader found last: the request's answer for
// kRequest, the refusal for kRefuse, nullopt for kNeedMore and kEnd.
[[nodiscard]] std::optional<Answer> AnswerFor(HeadStep step, const RequestReader& reader,
                                              LookupContent& content, EntityTags& tags);

}  // namespace zivorna::server
