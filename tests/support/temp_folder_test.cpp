// The tests' temporary folder: always a real folder directly under the temporary folder, or the
// test fails at once naming what went wrong; never an empty path that means the current folder.
#include "support/temp_folder.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

namespace tarnuvo::test_support {
namespace {
namespace fs = std::filesystem;

// TMPDIR set for the scope, then put back.
class TmpdirSetTo {
 public:
  explicit TmpdirSetTo(const std::string& value) {
    if (const char* old = ::getenv("TMPDIR")) old_ = old;
    ::setenv("TMPDIR", value.c_str(), 1);
  }
  ~TmpdirSetTo() {
    if (old_) {
      ::setenv("TMPDIR", old_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }

 private:
  std::optional<std::string> old_;
};

TEST(TempFolder, APrefixWithSlashesStillGivesAFolderDirectlyUnderTheTemporaryFolder) {
  TempFolder outer("outer");
  TmpdirSetTo tmp(outer.str());
  fs::path made;
  {
    TempFolder folder("Actions/CloneConvertFailureTest");
    made = folder.path();
    EXPECT_TRUE(fs::is_directory(made));
    EXPECT_EQ(made.parent_path(), outer.path());
    EXPECT_EQ(made.filename().string().rfind("Actions_CloneConvertFailureTest-", 0), 0u) << made;
  }
  EXPECT_FALSE(fs::exists(made)) << "the folder stays after its TempFolder went";
}

TEST(TempFolder, AFolderThatCannotBeMadeFailsNamingThePlaceAndTheError) {
  // /proc takes no new folder, even from root; a missing folder none at all.
  for (const std::string tmp : {"/proc", "/nonexistent-tarnuvo-folder"}) {
    SCOPED_TRACE(tmp);
    TmpdirSetTo set(tmp);
    try {
      TempFolder folder("t");
      ADD_FAILURE() << "made " << folder.path();
    } catch (const std::exception& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find(tmp), std::string::npos) << what;
    }
  }
}

}  // namespace
}  // namespace tarnuvo::test_support
