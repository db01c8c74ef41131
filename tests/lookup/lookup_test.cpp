// Showing a lookup's result, the result file, and one lookup with recording
// fetches.
#include "lookup/lookup.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <optional>
#include <thread>

#include "lookup/fields.h"
#include "lookup/result_file.h"
#include "pages.h"
#include "recording_controls.h"
#include "tests/support/temp_dir.h"

namespace zivorna {
namespace {

using testing::Bytes;
using testing::ControlEvent;
using testing::ExpectedLabel;
using testing::ExpectedPage;
using testing::PageWithFields;
using testing::ReadFile;

const std::string kWu = "\xCE\xE5";  // 五
// The six fields in page order. The label uses only the first five, and only the sixth, which
// carries markup and a CRLF, reaches the result page, as ExpectedLabel and ExpectedPage show.
const std::vector<std::string> kSix = {"wu3",  "GGHG", "\xBA\xE1\xA1\xA2\xCA\xFA",
                                       "gghg", "gghg", "<b>five</b>\r\nline two"};

// Runs ShowLookupResult on a fresh state, a recording set of controls and a temporary folder.
// ResultPath is where this process's result file lands in that folder.
class ShowResultTest : public ::testing::Test {
 protected:
  // ShowLookupResult writes into the state, so each test starts from an initialised one.
  void SetUp() override { InitProgramState(state_); }
  void Show(const std::string& body) {
    ShowLookupResult(state_, controls_, folder_.path(), Bytes(body));
  }
  std::filesystem::path ResultPath() const { return folder_.path() / OwnResultFileName(); }

  testing::TempDir folder_;
  ProgramState state_;
  testing::RecordingControls controls_;
};

TEST_F(ShowResultTest, SixFieldsSetTheLabelWriteTheFileAndNavigateToIt) {
  controls_.SetEntry(kWu);
  Show(PageWithFields(kSix));

  // A label, then a navigation to the written file, in that order. There is no picture event,
  // since only the page body is handed in.
  const std::vector<ControlEvent> expected = {
      {ControlEvent::kLabel, ExpectedLabel(kWu, kSix)},
      {ControlEvent::kNavigate, ResultPath().string()},
  };
  EXPECT_EQ(controls_.Events(), expected);
  EXPECT_EQ(ReadFile(ResultPath()), ExpectedPage(kWu, kSix[5]));
  // Besides what is shown, the state keeps the raw page, its fields and one match per field.
  EXPECT_EQ(state_.PageText, PageWithFields(kSix));
  EXPECT_EQ(state_.FieldList, TextArray(kSix.begin(), kSix.end()));
  ASSERT_EQ(state_.MatchList.size(), 6u);
  // A match spans from the marker before a field through the closing <bR>, and SearchResultText
  // cuts that span out of PageText. For the second field that gives the marker, GGHG and <bR>.
  EXPECT_EQ(SearchResultText(state_.MatchList[1], state_.PageText), "\xA3\xBA</span>GGHG<bR>");
  EXPECT_EQ(std::filesystem::directory_iterator(folder_.path())->path(), ResultPath())
      << "no temporary file is left behind";
}

TEST_F(ShowResultTest, EntryTextIsReadAnewForEachUse) {
  // The entry box changes while the result is built: each of the three label
  // parts and the page show the text as it was when that part was built.
  controls_.ScriptEntryReads({"A", "B", "C", "D"});
  Show(PageWithFields(kSix));
  ASSERT_FALSE(controls_.Events().empty());
  // Reads A, B and C go to the three label parts in order and D goes to the page. So
  // ShowLookupResult reads the entry four times: once per label part, then once for the page.
  EXPECT_EQ(controls_.Events()[0].value, ExpectedLabel("A", "B", "C", kSix));
  EXPECT_EQ(testing::ReadFile(ResultPath()), ExpectedPage("D", kSix[5]));
}

// Only a body with exactly six fields is shown. With five, seven or no fields the controls stay
// untouched and the earlier result file stays, yet the state is still replaced by this body and
// whatever fields it had.
TEST_F(ShowResultTest, OtherFieldCountsChangeNothingVisible) {
  struct Case {
    const char* name;
    std::string body;
    std::size_t fields;
  };
  // Lower-case <br> does not end a field here, and a UTF-8 page has other bytes for the marker, so
  // both yield no fields.
  const std::vector<Case> cases = {
      {"empty body (failed fetch)", "", 0},
      {"five fields", PageWithFields({"a", "b", "c", "d", "e"}), 5},
      {"seven fields", PageWithFields({"a", "b", "c", "d", "e", "f", "g"}), 7},
      {"only lower-case <br>", "\xA3\xBA</span>a<br>\xA3\xBA</span>b<br>", 0},
      {"UTF-8 page", "<span>\xEF\xBC\x9A</span>wu3<bR>", 0},
  };
  controls_.SetEntry(kWu);
  // An earlier result that none of these lookups may overwrite.
  testing::WriteFile(ResultPath(), "earlier result");
  for (const Case& c : cases) {
    Show(c.body);
    // controls_ is shared by every case, so this checks that no case so far has recorded anything.
    EXPECT_TRUE(controls_.Events().empty()) << "case: " << c.name;
    EXPECT_EQ(state_.FieldList.size(), c.fields) << "case: " << c.name;
    EXPECT_EQ(state_.MatchList.size(), c.fields) << "case: " << c.name;
    EXPECT_EQ(state_.PageText, c.body) << "case: " << c.name;
    EXPECT_EQ(ReadFile(ResultPath()), "earlier result") << "case: " << c.name;
  }
}

// Even an empty body clears the page, matches and fields left by an earlier seven-field lookup.
TEST_F(ShowResultTest, ALaterLookupReplacesTheStateOfTheEarlierOne) {
  Show(PageWithFields({"a", "b", "c", "d", "e", "f", "g"}));
  Show("");
  EXPECT_TRUE(state_.PageText.empty());
  EXPECT_TRUE(state_.MatchList.empty());
  EXPECT_TRUE(state_.FieldList.empty());
}

// When the result file cannot be written, the label is still set and the page goes to the view as
// HTML (kShowHtml) instead of a navigation to a file.
TEST_F(ShowResultTest, UnwritableResultFileShowsThisLookupsPageInstead) {
  // Root may write anywhere, so the folders are made unusable by their shape.
  struct Case {
    const char* name;
    std::function<std::filesystem::path(const std::filesystem::path&)> make;
  };
  const std::vector<Case> cases = {
      {"folder is a file",
       [](const std::filesystem::path& base) {
         testing::WriteFile(base / "file", "x");
         return base / "file";
       }},
      {"parent is a file",
       [](const std::filesystem::path& base) {
         testing::WriteFile(base / "file2", "x");
         // The folder would have to be made inside a regular file, which fails.
         return base / "file2" / "cache";
       }},
      {"the result file is a folder holding a stale result",
       [](const std::filesystem::path& base) {
         // A folder sits where the result file would go, and its stale index.html must not be what
         // gets shown.
         std::filesystem::create_directories(base / "d" / OwnResultFileName());
         testing::WriteFile(base / "d" / OwnResultFileName() / "index.html", "stale");
         return base / "d";
       }},
  };
  for (const Case& c : cases) {
    // Fresh controls for each case, so each case's events are compared alone; state_ is shared.
    testing::RecordingControls controls;
    controls.SetEntry(kWu);
    const std::filesystem::path folder = c.make(folder_.path());
    ShowLookupResult(state_, controls, folder, Bytes(PageWithFields(kSix)));
    const std::vector<ControlEvent> expected = {
        {ControlEvent::kLabel, ExpectedLabel(kWu, kSix)},
        {ControlEvent::kShowHtml, ExpectedPage(kWu, kSix[5])},
    };
    EXPECT_EQ(controls.Events(), expected) << "case: " << c.name;
  }
  // No temporary file was left in the folder that exists.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_.path() / "d"), {}), 1);
}

// Release empties every part of the state, and a second release is harmless. A lookup shown
// afterwards records nothing and fills no fields.
TEST_F(ShowResultTest, ReleasedStateIsEmptyAndLeftAlone) {
  controls_.SetEntry(kWu);
  Show(PageWithFields(kSix));
  ReleaseProgramState(state_);
  EXPECT_TRUE(state_.PageText.empty());
  EXPECT_TRUE(state_.MatchList.empty());
  EXPECT_TRUE(state_.FieldList.empty());
  EXPECT_TRUE(state_.FieldPattern.empty());
  ReleaseProgramState(state_);  // a second release does nothing

  Show(PageWithFields(kSix));
  // The two events are still the label and the navigation from the first Show.
  EXPECT_EQ(controls_.Events().size(), 2u) << "a lookup after release shows nothing";
  EXPECT_TRUE(state_.FieldList.empty());
}

// A reader thread reads the file in a loop while the main thread rewrites it forty times. Any read
// that matches neither full content counts as torn.
TEST(ResultFile, ReadersSeeTheOldOrTheNewContentNeverAPart) {
  testing::TempDir folder;
  const ByteSet first(1 << 20, 'a');
  const ByteSet second(1 << 20, 'b');
  // Written once before the reader starts, so the reader's first read already has a file to find.
  ASSERT_TRUE(WriteResultFile(folder.path(), first));
  std::atomic<bool> done = false;
  std::atomic<int> torn = 0;
  std::thread reader([&] {
    while (!done) {
      const std::string content = ReadFile(folder.path() / OwnResultFileName());
      if (content != std::string(first.begin(), first.end()) &&
          content != std::string(second.begin(), second.end())) {
        ++torn;
      }
    }
  });
  // Odd passes write first and even ones write second: pass 0 writes the b's and pass 39 the a's.
  for (int i = 0; i < 40; ++i) ASSERT_TRUE(WriteResultFile(folder.path(), i % 2 ? first : second));
  done = true;
  reader.join();
  EXPECT_EQ(torn, 0);
}

// WriteResultFile makes both missing levels and returns the full path of what it wrote.
TEST(ResultFile, CreatesAMissingPrivateFolder) {
  testing::TempDir folder;
  const std::filesystem::path nested = folder.path() / "cache" / "zivorna";
  const auto written = WriteResultFile(nested, Bytes("page"));
  ASSERT_TRUE(written);
  EXPECT_EQ(*written, nested / OwnResultFileName());
  EXPECT_EQ(ReadFile(*written), "page");
  // Masked with perms::all so that only the permission bits count: the folder must be owner-only,
  // 0700.
  EXPECT_EQ(std::filesystem::status(nested).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
}

// Names are ls-<pid>.html, and RemoveOwnResultFile removes only the file named after this
// process's pid.
TEST(ResultFile, EachProcessHasItsOwnFileRemovedAtExit) {
  EXPECT_EQ(ResultFileName(1234), "ls-1234.html");
  EXPECT_EQ(OwnResultFileName(), "ls-" + std::to_string(::getpid()) + ".html");
  testing::TempDir folder;
  // The parent process is running and is not this one, so its file must survive the removal.
  testing::WriteFile(folder.path() / ResultFileName(::getppid()), "another program's");
  ASSERT_TRUE(WriteResultFile(folder.path(), Bytes("page")));
  RemoveOwnResultFile(folder.path());
  EXPECT_FALSE(std::filesystem::exists(folder.path() / OwnResultFileName()));
  EXPECT_EQ(ReadFile(folder.path() / ResultFileName(::getppid())), "another program's");
  RemoveOwnResultFile(folder.path());  // already gone: nothing happens
}

// The pid of a process that has ended.
pid_t EndedProcess() {
  // The child leaves at once with _exit, skipping the test framework's exit handlers in the forked
  // copy.
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  // Reaped by waitpid before returning, so this child has ended.
  return child;
}

// Only names of exactly the forms ls-<pid>.html and .ls-<pid>.html.<suffix>, with a non-empty
// suffix and an ended pid, are removed. The count returned is how many were removed.
TEST(ResultFile, StaleFilesOfEndedProcessesAreRemoved) {
  testing::TempDir folder;
  const pid_t ended = EndedProcess();
  const std::string dead = std::to_string(ended);
  const std::string alive = std::to_string(::getppid());
  struct Case {
    std::string name;
    bool removed;
  };
  const std::vector<Case> cases = {
      {"ls-" + dead + ".html", true},
      {".ls-" + dead + ".html.a1B2c3", true},  // a write it did not finish
      {"ls-" + alive + ".html", false},       // a running program's
      {".ls-" + alive + ".html.a1B2c3", false},
      {OwnResultFileName(), false},
      {"ls.html", false},  // not a name we write: left alone
      {"ls-" + dead + ".html.bak", false},
      {"ls-0" + dead + ".html", false},
      {"ls-.html", false},
      {".ls-" + dead + ".html.", false},
      {"notes.txt", false},
  };
  for (const Case& c : cases) testing::WriteFile(folder.path() / c.name, "x");
  // A directory with a stale-looking name. The count of two shows it is not counted among the
  // removed files.
  std::filesystem::create_directory(folder.path() / ("ls-" + std::to_string(EndedProcess()) + ".html"));

  EXPECT_EQ(RemoveStaleResultFiles(folder.path()), 2);
  for (const Case& c : cases) {
    EXPECT_EQ(std::filesystem::exists(folder.path() / c.name), !c.removed) << "case: " << c.name;
  }
  // A missing folder is not an error: nothing is removed and 0 is returned.
  EXPECT_EQ(RemoveStaleResultFiles(folder.path() / "missing"), 0);
}

// A folder owned by another user is refused, and nothing is written in it. The test needs the
// right to give the folder away and skips without it.
TEST(ResultFile, RefusesAFolderOwnedBySomeoneElse) {
  // Another user could swap the file between writing and showing (a folder
  // made in a shared temporary folder ahead of us, for instance).
  testing::TempDir folder;
  const std::filesystem::path theirs = folder.path() / "zivorna-theirs";
  std::filesystem::create_directory(theirs);
  if (::chown(theirs.c_str(), 65534, 65534) != 0) GTEST_SKIP() << "needs root to give a folder away";
  EXPECT_FALSE(WriteResultFile(theirs, Bytes("page")));
  EXPECT_TRUE(std::filesystem::is_empty(theirs));
}

// The folder is $XDG_CACHE_HOME/zivorna when that value is absolute and non-empty, otherwise
// $HOME/.cache/zivorna, otherwise zivorna-<euid> in the system temporary folder.
TEST(ResultFile, DefaultFolderIsThePerUserCache) {
  struct Case {
    const char* name;
    std::optional<std::string> xdg;
    std::optional<std::string> home;
    std::string folder;
  };
  const std::string temp = std::filesystem::temp_directory_path().string();
  const std::vector<Case> cases = {
      {"XDG cache home", "/x/cache", "/home/u", "/x/cache/zivorna"},
      {"relative XDG value is ignored", "rel/cache", "/home/u", "/home/u/.cache/zivorna"},
      {"empty XDG value is ignored", "", "/home/u", "/home/u/.cache/zivorna"},
      {"home only", std::nullopt, "/home/u", "/home/u/.cache/zivorna"},
      {"neither", std::nullopt, std::nullopt,
       (std::filesystem::path(temp) / ("zivorna-" + std::to_string(::geteuid()))).string()},
  };
  // saved and put keep and restore both variables, unsetting one that was unset. EXPECT_EQ does
  // not leave the test early, so the restore at the end runs after every case.
  auto saved = [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
  };
  auto put = [](const char* name, const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  };
  const auto xdg = saved("XDG_CACHE_HOME");
  const auto home = saved("HOME");
  for (const Case& c : cases) {
    put("XDG_CACHE_HOME", c.xdg);
    put("HOME", c.home);
    EXPECT_EQ(DefaultResultFolder().string(), c.folder) << "case: " << c.name;
  }
  put("XDG_CACHE_HOME", xdg);
  put("HOME", home);
}

// --- One lookup with recording fetches ---

struct RecordingFetch {
  std::vector<Text> urls;
  ByteSet reply;
  FetchFunction Function() {
    // Captures this, so the returned function must not outlive the RecordingFetch; the fixture
    // keeps both alive for the whole test.
    return [this](const Text& url) {
      urls.push_back(url);
      return reply;
    };
  }
};

class LookupCharacterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitProgramState(state_);
    // Both fetches are replaced below, so no request goes to this address; it only shapes the
    // URLs.
    settings_.serverBase = "http://127.0.0.1:9";
    settings_.resultFolder = folder_.path();
    picture_.reply = Bytes("JPEG bytes");
    page_.reply = Bytes(PageWithFields(kSix));
    settings_.fetchPicture = picture_.Function();
    settings_.fetchPage = page_.Function();
  }

  testing::TempDir folder_;
  ProgramState state_;
  testing::RecordingControls controls_;
  LookupSettings settings_;
  RecordingFetch picture_;
  RecordingFetch page_;
};

// The picture URL is base + /wubis/ + entry + .jpg and the page URL is base + /wubi/ + entry +
// .htm. The picture is shown before the label.
TEST_F(LookupCharacterTest, FetchesPictureAndPageOfTheEntryAndShowsThem) {
  controls_.SetEntry(kWu);
  LookupCharacter(state_, controls_, settings_);
  EXPECT_EQ(picture_.urls, std::vector<Text>{"http://127.0.0.1:9/wubis/" + kWu + ".jpg"});
  EXPECT_EQ(page_.urls, std::vector<Text>{"http://127.0.0.1:9/wubi/" + kWu + ".htm"});
  const std::vector<ControlEvent> expected = {
      {ControlEvent::kPicture, "JPEG bytes"},
      {ControlEvent::kLabel, ExpectedLabel(kWu, kSix)},
      {ControlEvent::kNavigate, (folder_.path() / OwnResultFileName()).string()},
  };
  EXPECT_EQ(controls_.Events(), expected);
}

TEST_F(LookupCharacterTest, RequestAddresses) {
  struct Case {
    const char* name;
    Text base;
    std::deque<Text> entryReads;
    Text pictureUrl;
    Text pageUrl;
  };
  // The entry is read once for the picture and again for the page. An empty entry still yields
  // both requests, and a slash ending the base is not doubled.
  const std::vector<Case> cases = {
      {"empty entry box", "http://h", {""}, "http://h/wubis/.jpg", "http://h/wubi/.htm"},
      {"entry read again for the page",
       "http://h",
       {"\xB0\xA1", kWu},
       "http://h/wubis/\xB0\xA1.jpg",
       "http://h/wubi/" + kWu + ".htm"},
      {"final slash of the base",
       "http://h:8/",
       {kWu},
       "http://h:8/wubis/" + kWu + ".jpg",
       "http://h:8/wubi/" + kWu + ".htm"},
  };
  for (const Case& c : cases) {
    picture_.urls.clear();
    page_.urls.clear();
    settings_.serverBase = c.base;
    controls_.ScriptEntryReads(c.entryReads);
    LookupCharacter(state_, controls_, settings_);
    EXPECT_EQ(picture_.urls, std::vector<Text>{c.pictureUrl}) << "case: " << c.name;
    EXPECT_EQ(page_.urls, std::vector<Text>{c.pageUrl}) << "case: " << c.name;
  }
}

// With empty replies the empty picture is still handed to the controls, but there is no label, no
// field and no result file.
TEST_F(LookupCharacterTest, FailedFetchesLeaveLabelAndViewAlone) {
  picture_.reply = {};
  page_.reply = {};
  controls_.SetEntry(kWu);
  LookupCharacter(state_, controls_, settings_);
  const std::vector<ControlEvent> expected = {{ControlEvent::kPicture, ""}};
  EXPECT_EQ(controls_.Events(), expected);
  EXPECT_TRUE(state_.FieldList.empty());
  EXPECT_FALSE(std::filesystem::exists(folder_.path() / OwnResultFileName()));
}

// A stop requested during the picture fetch ends the lookup before the picture is shown and before
// the page is fetched.
TEST_F(LookupCharacterTest, StopDuringAFetchEndsTheLookupWithoutShowingAnything) {
  std::stop_source stop;
  settings_.fetchPicture = [&](const Text&) {
    stop.request_stop();  // the program ends while the picture is on its way
    return Bytes("JPEG bytes");
  };
  LookupCharacter(state_, controls_, settings_, stop.get_token());
  EXPECT_TRUE(controls_.Events().empty());
  EXPECT_TRUE(page_.urls.empty());
}

}  // namespace
}  // namespace zivorna
