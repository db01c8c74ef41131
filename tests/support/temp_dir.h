// A private folder under $TMPDIR (or /tmp) for one test or one process,
// removed with everything in it when the object goes away. When the folder
// cannot be made, the running test fails and path() is empty.
//
//   TempDir dir;
//   const std::string file = dir.Write("data.tsv", "国\tlgyi\n");
//   EXPECT_EQ(ReadFile(dir.path() / "data.tsv"), "国\tlgyi\n");
#pragma once

#include <filesystem>
#include <string>

namespace zivorna::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  // path() + "/" + name.
  [[nodiscard]] std::string File(const std::string& name) const;
  // Writes `bytes` to File(name) and returns that path ("" on failure).
  std::string Write(const std::string& name, const std::string& bytes) const;

 private:
  std::filesystem::path path_;
};

// The whole content of a file, byte for byte ("" when it cannot be read).
[[nodiscard]] std::string ReadFile(const std::filesystem::path& path);
// Creates or replaces a file holding exactly `content`.
void WriteFile(const std::filesystem::path& path, const std::string& content);

}  // namespace zivorna::testing
