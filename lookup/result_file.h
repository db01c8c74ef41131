// The local file through which the HTML view shows a lookup's explanation.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

#include "text/text.h"

namespace zivorna {

// The result file of the process `pid`: "ls-<pid>.html". Every running
// program writes a file of its own, so two programs at once never show each
// other's explanation. ResultFileName(1234) == "ls-1234.html".
[[nodiscard]] std::string ResultFileName(pid_t pid);
// This process's result file name.
[[nodiscard]] std::string OwnResultFileName();

// The user's own cache folder for the result file: $XDG_CACHE_HOME/zivorna
// when that variable holds an absolute path, else $HOME/.cache/zivorna, else
// "zivorna-<uid>" in the temporary folder.
[[nodiscard]] std::filesystem::path DefaultResultFolder();

// Writes `bytes` as `folder`/OwnResultFileName(), whole and atomically: into a new
// temporary file in the same folder, then renamed over the
// old file, so a reader sees the old content or the new one, never a part.
// Creates the folder (mode 0700) when missing. Refuses a folder that is not
// a directory owned by this user, since others could then change the file
// between writing and showing. Returns the file's path, or nothing when any
// step failed (no temporary file is left behind then).
[[nodiscard]] std::optional<std::filesystem::path> WriteResultFile(
    const std::filesystem::path& folder, const ByteSet& bytes);

// Removes this process's result file from `folder`, at exit. A missing file
// is no error.
void RemoveOwnResultFile(const std::filesystem::path& folder);

// Removes what programs that are no longer running left in `folder`: their
// result files ("ls-<pid>.html") and the temporary files of writes they did
// not finish (".ls-<pid>.html.*"), where no process <pid> runs. Files of
// running processes and files of any other name are left alone, and so is a
// folder that is not a directory owned by this user. Returns the number of
// files removed.
int RemoveStaleResultFiles(const std::filesystem::path& folder);

}  // namespace zivorna
