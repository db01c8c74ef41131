#include "lookup/result_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>
#include <system_error>

namespace zivorna {
namespace {

std::optional<std::filesystem::path> AbsoluteFromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  std::filesystem::path path(value);
  if (!path.is_absolute()) return std::nullopt;  // relative values are ignored
  return path;
}

// Creates `folder` (parents with default modes, the folder itself 0700) and
// checks that it is a directory owned by this user.
bool PrepareFolder(const std::filesystem::path& folder) {
  std::error_code error;
  if (folder.has_parent_path()) std::filesystem::create_directories(folder.parent_path(), error);
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) return false;
  return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
}

bool WriteAll(int fd, const ByteSet& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(written);
  }
  return true;
}

// The pid in a result file's name, or in the name of one of its temporary
// files: "ls-<pid>.html" or ".ls-<pid>.html.<anything>". None for any other
// name.
std::optional<pid_t> PidOfResultFile(const std::string& name) {
  std::string_view rest = name;
  const bool temporary = rest.substr(0, 1) == ".";
  if (temporary) rest.remove_prefix(1);
  if (rest.substr(0, 3) != "ls-") return std::nullopt;
  rest.remove_prefix(3);
  std::size_t digits = 0;
  while (digits < rest.size() && digits < 10 && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
  if (digits == 0 || rest[0] == '0') return std::nullopt;
  const long long pid = std::stoll(std::string(rest.substr(0, digits)));
  rest.remove_prefix(digits);
  if (temporary ? rest.substr(0, 6) != ".html." || rest.size() == 6 : rest != ".html") {
    return std::nullopt;
  }
  if (pid > 0x7FFFFFFF) return std::nullopt;
  return static_cast<pid_t>(pid);
}

bool ProcessRuns(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

bool IsOwnFolder(const std::filesystem::path& folder) {
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) return false;
  return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
}

}  // namespace

std::string ResultFileName(pid_t pid) { return "ls-" + std::to_string(pid) + ".html"; }

std::string OwnResultFileName() { return ResultFileName(::getpid()); }

std::filesystem::path DefaultResultFolder() {
  if (auto cache = AbsoluteFromEnvironment("XDG_CACHE_HOME")) return *cache / "zivorna";
  if (auto home = AbsoluteFromEnvironment("HOME")) return *home / ".cache" / "zivorna";
  std::error_code error;
  std::filesystem::path temp = std::filesystem::temp_directory_path(error);
  if (error || temp.empty()) temp = "/tmp";
  return temp / ("zivorna-" + std::to_string(::geteuid()));
}

std::optional<std::filesystem::path> WriteResultFile(const std::filesystem::path& folder,
                                                     const ByteSet& bytes) {
  if (folder.empty() || !PrepareFolder(folder)) return std::nullopt;
  const std::string name = OwnResultFileName();
  const std::filesystem::path target = folder / name;
  std::string temporary = (folder / ("." + name + ".XXXXXX")).string();
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  // Written to a temporary name and renamed over the result file, so the
  // view never reads a half-written page. It is not flushed to the disk: the
  // file only feeds this run's view and is removed at exit, so surviving a
  // power cut would gain nothing, while a flush costs milliseconds a lookup.
  bool ok = WriteAll(fd, bytes);
  ok = (::close(fd) == 0) && ok;
  ok = ok && ::rename(temporary.c_str(), target.c_str()) == 0;
  if (!ok) {
    ::unlink(temporary.c_str());
    return std::nullopt;
  }
  return target;
}

void RemoveOwnResultFile(const std::filesystem::path& folder) {
  if (folder.empty()) return;
  ::unlink((folder / OwnResultFileName()).c_str());
}

int RemoveStaleResultFiles(const std::filesystem::path& folder) {
  if (folder.empty() || !IsOwnFolder(folder)) return 0;
  std::error_code error;
  std::filesystem::directory_iterator it(folder, error);
  if (error) return 0;
  int removed = 0;
  for (const std::filesystem::directory_entry& entry : it) {
    const std::optional<pid_t> pid = PidOfResultFile(entry.path().filename().string());
    if (!pid || *pid == ::getpid() || ProcessRuns(*pid)) continue;
    if (!entry.is_regular_file(error) || error) continue;
    if (::unlink(entry.path().c_str()) == 0) ++removed;
  }
  return removed;
}

}  // namespace zivorna
