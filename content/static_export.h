// Writing a character's page and picture as static files, so that any web
// server that decodes percent-escapes can serve them at the lookup server's
// addresses.
#pragma once

#include <string>

#include "content/lookup_content.h"

namespace zivorna::content {

// Writes the pages and pictures of `characters` under `dir`, named by each
// character's raw GBK bytes, dir/wubi/<GBK>.htm and dir/wubis/<GBK>.jpg, and
// again by its UTF-8 bytes (a hard link, else a copy), as the lookup server
// answers either encoding; and the probe page as dir/index.html.
// Characters without data or without a GBK form are skipped. False with
// `*error` set when a folder or file cannot be written; `*exported` (may be
// null) counts the characters written.
bool WriteStaticFiles(LookupContent& content, const std::u32string& characters,
                      const std::string& dir, int* exported, std::string* error);

}  // namespace zivorna::content
