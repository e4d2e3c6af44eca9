// What every window procedure shares: the files it works on, each label's managers in order, or
// its caller's request answered cancelled when one is unknown or the thread has no dictionary.
#include "catalogs/procedures.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>
#include <vector>

#include "catalogs/window_test_support.h"
#include "dictionary/thread_dictionary.h"
#include "platform/ui/runtime.h"

namespace tarnuvo::catalogs {
namespace {

using ProceduresTest = testing::DataFolderTest;

// Whether the files were found, and the request and response the thread then holds; asked
// after a caller's request to change a record that some earlier call had completed.
struct Answer {
  bool found;
  uint8_t request;
  uint8_t response;
};

Answer ask(bool listed, const char* first, const char* second) {
  ui::Request_Code = ui::ChangeRecord;
  ui::Response_Code = ui::RequestCompleted;
  const std::vector<const char*> labels = {first, second};
  const bool found =
      listed ? files_or_cancel(labels).has_value() : files_or_cancel(first, second).has_value();
  return {found, ui::Request_Code, ui::Response_Code};
}

TEST_F(ProceduresTest, FilesInTheOrderAskedOrTheRequestAnsweredCancelled) {
  on_thread([] {
    const auto fixed = files_or_cancel("Terms", "Units");
    ASSERT_TRUE(fixed.has_value());
    EXPECT_EQ((*fixed)[0].relation, dictionary::RelationManager_of("Terms"));
    EXPECT_EQ((*fixed)[0].file, dictionary::FileManager_of("Terms"));
    EXPECT_EQ((*fixed)[1].file, dictionary::FileManager_of("Units"));
    const std::vector<const char*> labels = {"Units", "Terms"};
    const std::optional<std::vector<FileManagers>> listed = files_or_cancel(labels);
    ASSERT_TRUE(listed.has_value());
    ASSERT_EQ(listed->size(), 2u);
    EXPECT_EQ((*listed)[0].relation, dictionary::RelationManager_of("Units"));
    EXPECT_EQ((*listed)[1].file, dictionary::FileManager_of("Terms"));

    for (bool as_list : {false, true}) {
      SCOPED_TRACE(as_list ? "listed at run time" : "fixed");
      // Found: the caller's request stays as it was.
      const Answer known = ask(as_list, "Units", "Terms");
      EXPECT_TRUE(known.found);
      EXPECT_EQ(known.request, ui::ChangeRecord);
      EXPECT_EQ(known.response, ui::RequestCompleted);
      // An unknown label, first or last: nothing, and the request answered cancelled.
      for (const Answer unknown :
           {ask(as_list, "No_Such_File", "Units"), ask(as_list, "Units", "No_Such_File")}) {
        EXPECT_FALSE(unknown.found);
        EXPECT_EQ(unknown.request, 0);
        EXPECT_EQ(unknown.response, ui::RequestCancelled);
      }
    }
  });
}

TEST_F(ProceduresTest, AThreadWithoutItsDictionaryFindsNoFiles) {
  Answer fixed{}, listed{};
  std::thread([&] {
    fixed = ask(false, "Units", "Terms");
    listed = ask(true, "Units", "Terms");
  }).join();
  for (const Answer& a : {fixed, listed}) {
    EXPECT_FALSE(a.found);
    EXPECT_EQ(a.request, 0);
    EXPECT_EQ(a.response, ui::RequestCancelled);
  }
}

}  // namespace
}  // namespace tarnuvo::catalogs
