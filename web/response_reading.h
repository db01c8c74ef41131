// Reading a response over the connection layer, as both request routines
// (InetFetch and ComFetch) and the picture fetch do it.
#pragma once

#include "platform/internet.h"
#include "text/text.h"

namespace zivorna::internal {

// The scan of a response header block shared by both request routines: the
// last line holding "Location:" (letter case significant, anywhere in the
// line) gives `redirectTo` its value; each line holding "Set-Cookie" adds the
// trimmed text between "Set-Cookie:" and the next ";" to `receivedCookies`,
// which starts empty and is joined with "; ". `redirectTo` is left alone
// when no line names a location.
void ScanResponseHeaders(const Text& responseHeaders, Text& redirectTo, Text& receivedCookies);

// Reads a request's body in 1,024-byte reads until a read delivers nothing:
// the end of the body, or a failure that leaves the bytes read so far.
ByteSet ReadWholeBody(platform::Internet& internet, platform::InetHandle request);

}  // namespace zivorna::internal
