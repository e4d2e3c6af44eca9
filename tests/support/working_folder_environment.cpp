// Every test program runs in an empty working folder of its own under the temporary folder,
// never in the build tree. A test that writes by a relative name (a data folder left empty, a
// settings file opened before its folder was set) fails here, naming what it wrote, instead of
// leaving a file behind that feeds the next run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "support/temp_folder.h"

namespace {

class WorkingFolder : public ::testing::Environment {
 public:
  void SetUp() override {
    folder_ = std::make_unique<tarnuvo::test_support::TempFolder>("tarnuvo-cwd");
    ASSERT_EQ(::chdir(folder_->str().c_str()), 0) << "cannot enter " << folder_->str();
  }

  void TearDown() override {
    std::string written;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder_->path(), ec))
      written += " \"" + e.path().filename().string() + "\"";
    EXPECT_TRUE(written.empty()) << "written into the working folder by a relative name:"
                                 << written;
    // Out of the folder before it goes: removing the current folder would leave us nowhere.
    const std::filesystem::path parent = folder_->path().parent_path();
    if (::chdir(parent.c_str()) != 0) return;
    folder_.reset();
  }

 private:
  std::unique_ptr<tarnuvo::test_support::TempFolder> folder_;
};

[[maybe_unused]] ::testing::Environment* const g_working_folder =
    ::testing::AddGlobalTestEnvironment(new WorkingFolder);

}  // namespace
