/*
 * Resolves the path of a named data file. ChooseDataFile decides between the installed copy found
 * relative to the executable and the build tree's copy. ThisProgramLayout fills that layout once,
 * from /proc/self/exe and from folders fixed at build time, and DataFilePath joins the two.
 */
#include "platform/data_files.h"

#include <system_error>

#ifndef ZV_BUILD_TREE
// Left empty when not configured; the build-tree branch of ChooseDataFile then never applies,
// since an empty buildDataFolder is refused and IsWithin returns false for an empty folder.
#define ZV_BUILD_TREE ""
#endif
#ifndef ZV_BUILD_DATA_DIR
#define ZV_BUILD_DATA_DIR ""
#endif
#ifndef ZV_INSTALLED_DATA_DIR
#define ZV_INSTALLED_DATA_DIR "../share/zivorna"
#endif

namespace zivorna::platform {
namespace {

namespace fs = std::filesystem;

// Whether `path` is `folder` or lies below it (both made canonical as far as
// they exist, so that symbolic links and ".." do not decide).
bool IsWithin(const fs::path& path, const fs::path& folder) {
  if (path.empty() || folder.empty()) return false;
  std::error_code ec;
  const fs::path p = fs::weakly_canonical(path, ec);
  if (ec) return false;
  const fs::path f = fs::weakly_canonical(folder, ec);
  if (ec) return false;
  const fs::path relative = p.lexically_relative(f);
  // For example, "/b/t/bin" against "/b/t" gives "bin" (inside), while "/b/x" gives "../x"
  // (outside). A path equal to the folder gives ".", which counts as inside.
  return !relative.empty() && *relative.begin() != "..";
}

fs::path ExecutableFolder() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  // An unreadable link gives an empty folder, which ChooseDataFile treats as outside the build
  // tree.
  if (ec) return {};
  return exe.parent_path();
}

}  // namespace

fs::path ChooseDataFile(const DataFileLayout& layout, std::string_view name) {
  const fs::path installed =
      layout.executableFolder.empty()
          ? layout.installedFolder / name
          : (layout.executableFolder / layout.installedFolder / name).lexically_normal();
  std::error_code ec;
  // The existence check is made only for an absolute location. Without an executable folder the
  // relative installed path is still returned on the last line.
  if (!layout.executableFolder.empty() && fs::is_regular_file(installed, ec)) return installed;
  if (!layout.buildDataFolder.empty() && IsWithin(layout.executableFolder, layout.buildTree)) {
    return layout.buildDataFolder / name;
  }
  return installed;
}

const DataFileLayout& ThisProgramLayout() {
  // Built once, on first use, so /proc/self/exe is read only once per process.
  static const DataFileLayout layout{ExecutableFolder(), ZV_INSTALLED_DATA_DIR, ZV_BUILD_TREE,
                                     ZV_BUILD_DATA_DIR};
  return layout;
}

std::string DataFilePath(std::string_view name) {
  return ChooseDataFile(ThisProgramLayout(), name).string();
}

}  // namespace zivorna::platform
