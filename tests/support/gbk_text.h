// GBK text written as UTF-8 literals in tests (needs zv_platform_gbk).
#pragma once

#include <string_view>

#include "platform/gbk.h"
#include "text/text.h"

namespace zivorna::testing {

// The GBK bytes of `utf8`: Gbk("五") is "\xCE\xE5".
[[nodiscard]] inline Text Gbk(std::string_view utf8) { return platform::Utf8ToGbk(utf8); }

}  // namespace zivorna::testing
