// What a session may send its client from the data folder: regular files inside it only.
#include "app/server/data_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "support/temp_folder.h"

namespace tarnuvo::server {
namespace {

namespace fs = std::filesystem;

// Opens in binary so the bytes land unchanged; the temporary stream is closed at the end of the
// statement, so the file is whole before any later line reads it.
void write(const fs::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
}

TEST(DataFiles, OnlyRegularFilesInsideTheDataFolderAreSentLinksResolved) {
  test_support::TempFolder top("tarnuvo-data-files");
  const fs::path data = top.path() / "data";
  fs::create_directories(data / "Pictures");
  write(data / "Wallpaper.jpg", "paper");
  write(data / "Pictures" / "p.jpg", "picture");
  write(data / "big.pdf", std::string(2000, 'x'));
  write(top.path() / "x.jpg", "outside");
  // Three links: link_out points outside the data folder, link_in points back inside it, and
  // Pictures/up.jpg climbs to x.jpg beside the data folder. Links are resolved, so only
  // link_in.jpg is expected to be sent.
  fs::create_symlink("/etc/passwd", data / "link_out.jpg");
  fs::create_symlink(data / "Wallpaper.jpg", data / "link_in.jpg");
  fs::create_symlink(top.path() / "x.jpg", data / "Pictures" / "up.jpg");
  // A named pipe is no regular file; asserting here keeps the cases from running without it.
  ASSERT_EQ(::mkfifo((data / "fifo.jpg").c_str(), 0600), 0);

  struct Case {
    const char* name;
    const char* bytes;  // nullptr: nothing sent
  } cases[] = {
      {".\\Wallpaper.jpg", "paper"},
      {"wallpaper.JPG", "paper"},
      {"Pictures\\p.jpg", "picture"},
      {"./Pictures/P.JPG", "picture"},
      {"link_in.jpg", "paper"},
      {"/etc/passwd", nullptr},
      {"../x.jpg", nullptr},
      {"..\\x.jpg", nullptr},
      {"Pictures/../Wallpaper.jpg", nullptr},
      {"C:\\x.jpg", nullptr},
      {"~velmarind.ico", nullptr},
      {"link_out.jpg", nullptr},
      {"Pictures/up.jpg", nullptr},
      {"fifo.jpg", nullptr},
      {"Pictures", nullptr},
      {"missing.jpg", nullptr},
      {"big.pdf", nullptr},  // larger than the bound below
      {"", nullptr},
  };
  // Every name goes through both read_data_file and data_file with one bound of 1000 bytes, so the
  // two must refuse the same names. Backslashes, a leading "./" and another letter case still
  // match, while "..", absolute paths and drive letters are refused.
  for (const Case& c : cases) {
    std::optional<std::string> got = read_data_file(data, c.name, 1000);
    if (c.bytes) {
      // value_or turns a refusal into a readable mismatch instead of a bad_optional_access throw.
      EXPECT_EQ(got.value_or("(none)"), c.bytes) << c.name;
      EXPECT_TRUE(data_file(data, c.name, 1000).has_value()) << c.name;
    } else {
      EXPECT_FALSE(got.has_value()) << c.name;
      EXPECT_FALSE(data_file(data, c.name, 1000).has_value()) << c.name;
    }
  }
  // big.pdf is exactly 2000 bytes, so a bound equal to the size still lets it through.
  EXPECT_TRUE(read_data_file(data, "big.pdf", 2000).has_value()) << "within its bound";
}

}  // namespace
}  // namespace tarnuvo::server
