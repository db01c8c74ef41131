// Where the program and the server find the data files they load (the
// character data, the packed stroke outlines): in the data folder of the
// prefix they are installed under, or in the build tree's data folder when
// they run from the build tree.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace zivorna::platform {

// The places a data file may be, for ChooseDataFile.
struct DataFileLayout {
  // The folder of the running executable; empty when it cannot be known.
  std::filesystem::path executableFolder;
  // The installed data folder, relative to the executable's folder
  // ("../share/zivorna" for bin/ and share/zivorna/ under one prefix).
  std::filesystem::path installedFolder;
  // The build tree, and its data folder, as configured at build time.
  std::filesystem::path buildTree;
  std::filesystem::path buildDataFolder;
};

// The path of the data file `name`:
// - <executableFolder>/<installedFolder>/name when that file exists (an
//   installed program, or one installed into a folder of the build tree);
// - otherwise buildDataFolder/name when the executable lies inside the build
//   tree (a program run where it was built, and the tests);
// - otherwise the installed path all the same, so that an installed program
//   whose data is missing names the file it wants and never reads a build
//   tree's data.
// Example: executableFolder "/usr/bin", installedFolder "../share/zivorna",
// name "wubi_data.tsv" gives "/usr/share/zivorna/wubi_data.tsv" (normalised).
// An empty executableFolder counts as outside the build tree.
[[nodiscard]] std::filesystem::path ChooseDataFile(const DataFileLayout& layout,
                                                   std::string_view name);

// The layout of this program (its executable from /proc/self/exe, the other
// folders configured at build time).
[[nodiscard]] const DataFileLayout& ThisProgramLayout();

// ChooseDataFile(ThisProgramLayout(), name), as a string.
[[nodiscard]] std::string DataFilePath(std::string_view name);

}  // namespace zivorna::platform
