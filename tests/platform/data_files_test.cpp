// Which data file a program reads: its prefix's when installed, the build
// tree's only when it runs from the build tree.
#include "platform/data_files.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace zivorna::platform {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::WriteFile;

TEST(DataFilesTest, ChoosesThePrefixOrTheBuildTree) {
  TempDir dir;
  const fs::path root = dir.path();
  for (const char* folder : {"build/app", "build/data", "build/stage/bin",
                             "build/stage/share/zivorna", "prefix/bin", "prefix/share/zivorna",
                             "bare/bin", "build-other/app"}) {
    fs::create_directories(root / folder);
  }
  WriteFile(root / "build/data/wubi_data.tsv", "build tree");
  WriteFile(root / "prefix/share/zivorna/wubi_data.tsv", "installed");
  WriteFile(root / "build/stage/share/zivorna/wubi_data.tsv", "installed in the build tree");
  fs::create_directory_symlink(root / "build", root / "build-link");

  struct Case {
    const char* name;
    fs::path executableFolder;
    fs::path want;
  };
  const Case cases[] = {
      {"installed, with its data", root / "prefix/bin",
       root / "prefix/share/zivorna/wubi_data.tsv"},
      // The build tree's data exists, but an installed program never reads it:
      // it names the file it is missing instead.
      {"installed, data missing", root / "bare/bin", root / "bare/share/zivorna/wubi_data.tsv"},
      {"run from the build tree", root / "build/app", root / "build/data/wubi_data.tsv"},
      {"installed into a folder of the build tree", root / "build/stage/bin",
       root / "build/stage/share/zivorna/wubi_data.tsv"},
      {"build tree reached through a link", root / "build-link/app",
       root / "build/data/wubi_data.tsv"},
      // A folder whose name merely begins with the build tree's is elsewhere.
      {"beside the build tree", root / "build-other/app",
       root / "build-other/share/zivorna/wubi_data.tsv"},
      {"executable unknown", fs::path(), fs::path("../share/zivorna/wubi_data.tsv")},
  };
  for (const Case& c : cases) {
    const DataFileLayout layout{c.executableFolder, "../share/zivorna", root / "build",
                                root / "build/data"};
    EXPECT_EQ(ChooseDataFile(layout, "wubi_data.tsv"), c.want) << "case: " << c.name;
  }
}

}  // namespace
}  // namespace zivorna::platform
