// Text for the HTML of pages: escaping, and the GBK form of a page.
#pragma once

#include <string>
#include <string_view>

#include "text/text.h"

namespace zivorna::content {

// Escapes &, <, > and " for HTML text and attribute values.
// EscapeHtml("a<b") == "a&lt;b".
[[nodiscard]] std::string EscapeHtml(std::string_view text);

// UTF-8 to GBK where every character without a GBK form becomes a numeric
// character reference ("&#x1E3F;"); malformed UTF-8 bytes become U+FFFD's
// reference. EncodeGbkWithReferences("a五") == "a\xCE\xE5".
[[nodiscard]] Text EncodeGbkWithReferences(std::string_view utf8);

}  // namespace zivorna::content
