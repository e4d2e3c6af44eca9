// A conversion killed half way: the data file is never lost, and the next start converts it.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "conversion_test_support.h"
#include "import/convert_files.h"
#include "import/convert_old_files.h"
#include "platform/storage/conversion.h"
#include "platform/storage/isam.h"
#include "platform/ui/runtime.h"

namespace tarnuvo::import::testing {
namespace {

constexpr int kRecords = 3000;

int g_writes = 0;

// Runs the start-up conversion in a child process (no user: every message takes its default)
// after `arm` has set its hooks; answers the child's wait status.
int convert_in_child(const std::string& folder, void (*arm)()) {
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    ui::begin_thread();
    if (arm) arm();
    _exit(Convert_Data_Files(1, 1, {}, {}, folder));
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  return status;
}

void kill_self(const std::string&) { ::kill(::getpid(), SIGKILL); }

class ConversionCrash : public ConversionFolder, public ::testing::WithParamInterface<int> {};

TEST_P(ConversionCrash, TheDataFileIsWholeAfterTheKillAndConvertedAtTheNextStart) {
  write_numbered_products(kRecords);
  const bool before_rename = GetParam() == 1;
  int status = convert_in_child(
      folder_.string(), before_rename ? +[] { storage::g_before_swap_hook = &kill_self; } : +[] {
        storage::g_before_write_hook = [](const std::string& path) {
          if (path.find("$tmp") != std::string::npos && ++g_writes == 2100) kill_self(path);
        };
      });
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

  // After the kill: the old file, whole.
  EXPECT_EQ(count_in_layout("PRODUCTSVER1", "Products.isam"), kRecords);
  EXPECT_EQ(integrity("Products.isam"), "ok");

  // The next start converts it and leaves nothing of the first attempt behind.
  status = convert_in_child(folder_.string(), nullptr);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(files_with("$tmp"), std::vector<std::string>{});
  EXPECT_EQ(files_with("$001"), std::vector<std::string>{"Products$001.isam"});
  EXPECT_EQ(read_current("Products").size(), static_cast<size_t>(kRecords));
  EXPECT_EQ(integrity("Products.isam"), "ok");
  EXPECT_EQ(count_in_layout("PRODUCTSVER1", "Products$001.isam"), kRecords);
}

INSTANTIATE_TEST_SUITE_P(AtRecord2100AndBeforeTheRename, ConversionCrash, ::testing::Values(0, 1));

}  // namespace
}  // namespace tarnuvo::import::testing
