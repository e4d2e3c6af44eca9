// The supplier form as the insert procedure of a supplier drop-down: whether the caller reserved
// the new supplier through the file manager or only put the typed name in the buffer, the form
// edits one new record holding that name, never a second reserved one.
#include "catalogs/supplier_form.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "catalogs/window_test_support.h"
#include "dictionary/records.h"
#include "dictionary/thread_dictionary.h"
#include "platform/data/record_text.h"
#include "platform/ui/runtime.h"

namespace tarnuvo::catalogs {
namespace {

using data::Level;

using SupplierFormTest = testing::DataFolderTest;

// The name stored under supplier number `id`, or "<none>".
std::string stored_name(int32_t id) {
  data::FileManager& fm = *dictionary::FileManager_of("Suppliers");
  data::FileManager::Snapshot keep(fm);
  SUP.ID = id;
  if (fm.TryFetch(fm.key_index("SUP:Supplier_ID_Key")) != Level::Benign) return "<none>";
  return SUP.Name.str();
}

// Suppliers stored under numbers 1..10.
int stored_count() {
  int n = 0;
  for (int32_t id = 1; id <= 10; ++id) n += stored_name(id) != "<none>" ? 1 : 0;
  return n;
}

TEST_F(SupplierFormTest, DropDownInsertWritesOneSupplierWithTheTypedName) {
  std::atomic<int> checked{0};
  on_thread([&checked] {
    data::RelationManager& suppliers = *dictionary::RelationManager_of("Suppliers");
    data::RelationManager& reports = *dictionary::RelationManager_of("Project_Reports");
    data::FileManager& fm = suppliers.file();
    ASSERT_EQ(suppliers.Open(), Level::Benign);  // the calling form has it open
    int expected = 0;
    for (bool caller_primes : {true, false}) {
      SCOPED_TRACE(caller_primes ? "caller primed" : "caller only set the name");
      const std::string typed = caller_primes ? "Acme Tools" : "Bolt Works";
      if (caller_primes) {
        ASSERT_EQ(fm.PrimeRecord(), Level::Benign);
      } else {
        data::clear_record(fm.def(), fm.buffer());
      }
      const int32_t reserved = SUP.ID;  // 0 when the caller reserved nothing
      SUP.Name = typed.c_str();
      ui::Request_Code = ui::InsertRecord;
      ui::Window w("Update_Suppliers", "Suppliers");
      declare_supplier_form(w);
      SupplierForm form(w, suppliers, reports);
      ASSERT_EQ(form.Init(), Level::Benign);
      const int32_t id = SUP.ID;
      EXPECT_NE(id, 0);
      if (caller_primes) {
        EXPECT_EQ(id, reserved);
      }
      form.UpdateWindow();
      EXPECT_EQ(w.find("?SUP:NAME")->text, typed);
      // Nothing reserved beside the one record.
      EXPECT_EQ(stored_count(), ++expected);
      form.TakeCompleted();
      EXPECT_EQ(form.Response, ui::RequestCompleted);
      form.Kill();
      EXPECT_EQ(stored_name(id), typed);
      EXPECT_EQ(stored_count(), expected);
      EXPECT_FALSE(fm.primed());
      ++checked;
    }
    suppliers.Close();
  });
  EXPECT_EQ(checked.load(), 2);
}

}  // namespace
}  // namespace tarnuvo::catalogs
