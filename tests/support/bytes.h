// Byte sets written as string literals in tests.
#pragma once

#include <string_view>

#include "text/text.h"

namespace zivorna::testing {

// The bytes of `text`, embedded zero bytes included when the view holds them:
// Bytes(std::string("b\0y", 3)) is {'b', 0, 'y'}.
[[nodiscard]] inline ByteSet Bytes(std::string_view text) {
  return ByteSet(text.begin(), text.end());
}

}  // namespace zivorna::testing
