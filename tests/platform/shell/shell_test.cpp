// Links reach the opener whole and only when they are web or mail links; files only when they are
// existing regular files, by their absolute name.
#include "platform/shell/shell.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace tarnuvo::shell {
namespace {

// A recording opener replaces the real one, so each case shows both what open_url returns and
// exactly which string, if any, reached the opener.
TEST(Shell, OnlyWebAndMailLinksAreOpened) {
  std::vector<std::string> opened;
  set_opener([&](const std::string& url) {
    opened.push_back(url);
    return true;
  });
  // Over 300 characters long, this mail link must still arrive unchanged, proving no length cap
  // trims it.
  const std::string long_mail = "mailto:" + std::string(300, 'a') + "@example.com";
  struct Case {
    std::string url;
    bool opens;
  } cases[] = {
      {"https://example.com/a?b=c&d=e", true},
      {"HTTP://example.com", true},
      {long_mail, true},  // never cut
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"/usr/bin/xterm", false},
      {"--help", false},
      {"https://", false},
      {"https://example.com/ -e rm", false},
      {"mailto:a@b.c\nBcc: x@y.z", false},
      {"", false},
  };
  for (const Case& c : cases) {
    // Cleared per case so a refusal shows as an empty record rather than leftovers from the case
    // before.
    opened.clear();
    EXPECT_EQ(open_url(c.url), c.opens) << c.url;
    if (c.opens) {
      ASSERT_EQ(opened.size(), 1u) << c.url;
      EXPECT_EQ(opened[0], c.url);
    } else {
      EXPECT_TRUE(opened.empty()) << c.url;
    }
  }
  // The lambda holds `opened` by reference, so it must be cleared before that vector leaves scope.
  set_opener({});
}

TEST(Shell, OnlyExistingRegularFilesAreOpenedByTheirAbsoluteName) {
  namespace fs = std::filesystem;
  const test_support::TempFolder temp("tarnuvo-open");
  const fs::path& dir = temp.path();
  // Each entry below is an rtf name that is not an existing regular file: a folder, a link to a
  // file, a dangling link and a fifo.
  fs::create_directories(dir / "folder.rtf");
  std::ofstream(dir / "-n.rtf") << "x";
  fs::create_symlink(dir / "-n.rtf", dir / "link.rtf");
  fs::create_symlink(dir / "gone.rtf", dir / "dangling.rtf");
  ASSERT_EQ(mkfifo((dir / "pipe.rtf").c_str(), 0600), 0);
  std::vector<std::string> opened;
  set_file_opener([&](const std::string& path) {
    opened.push_back(path);
    return true;
  });
  const fs::path cwd = fs::current_path();
  // Relative cases resolve against the temp folder from here on, while expected names are built
  // from `dir` as absolute paths.
  fs::current_path(dir);
  // The name every accepted case except the link must produce, whether typed relative, absolute or
  // through "..".
  const std::string file = (dir / "-n.rtf").string();
  struct Case {
    std::string path;
    std::string opens;  // the name handed to the opener; empty: refused
  } cases[] = {
      {file, file},
      {"-n.rtf", file},  // relative, and looks like an option: handed over absolute
      {"./folder.rtf/../-n.rtf", file},
      {"link.rtf", (dir / "link.rtf").string()},
      {"", ""},
      {"gone.rtf", ""},
      {"dangling.rtf", ""},
      {"folder.rtf", ""},
      {"pipe.rtf", ""},
      {"/dev/null", ""},
      {std::string("-n.rtf\0x", 8), ""},
  };
  for (const Case& c : cases) {
    opened.clear();
    EXPECT_EQ(open_file(c.path), !c.opens.empty()) << c.path;
    EXPECT_EQ(opened,
              c.opens.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.opens})
        << c.path;
  }
  // Restores the starting directory so later tests resolve relative paths as before.
  fs::current_path(cwd);
  set_file_opener({});
}

}  // namespace
}  // namespace tarnuvo::shell
