// The catalog forms: in view mode every called procedure answers cancelled without being called;
// an empty value is what the forms refuse.
#include "catalogs/catalog_form.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "catalogs/window_test_support.h"
#include "dictionary/thread_dictionary.h"
#include "platform/ui/runtime.h"

namespace tarnuvo::catalogs {
namespace {

using data::Level;

using CatalogFormTest = testing::DataFolderTest;

// Opens the form with `request` and answers what its called procedure 1 answers to each request,
// and how often it ran.
struct CallResult {
  std::vector<int> responses;
  int calls = 0;
};
CallResult call_from_form(const CatalogDef& def, uint8_t request) {
  CallResult result;
  ui::Request_Code = request;
  ui::Window w(std::string(def.form_procedure), std::string(def.form_title));
  w.entry(def.control, "@s7");
  CatalogForm form(w, def, *dictionary::RelationManager_of(def.label));
  form.AddCalledProcedure([&result] {
    ++result.calls;
    ui::Response_Code = ui::RequestCompleted;
  });
  if (form.Init() != Level::Benign) return result;
  for (uint8_t r :
       {ui::InsertRecord, ui::ChangeRecord, ui::DeleteRecord, ui::SelectRecord, ui::ViewRecord}) {
    result.responses.push_back(form.RunCalledProcedure(1, r));
  }
  form.Kill();
  return result;
}

TEST_F(CatalogFormTest, ViewModeAnswersCancelledWithoutCalling) {
  std::atomic<int> checked{0};
  on_thread([&checked] {
    for (const CatalogDef* def : {&kUnits, &kTerms, &kCurrencies, &kPaymentMethods}) {
      CallResult view = call_from_form(*def, ui::ViewRecord);
      EXPECT_EQ(view.calls, 0) << def->form_procedure;
      EXPECT_EQ(view.responses, std::vector<int>(5, ui::RequestCancelled)) << def->form_procedure;
      // The same form opened for insert does call, so the answer above is the view mode's.
      CallResult insert = call_from_form(*def, ui::InsertRecord);
      EXPECT_EQ(insert.calls, 5) << def->form_procedure;
      EXPECT_EQ(insert.responses, std::vector<int>(5, ui::RequestCompleted)) << def->form_procedure;
      ++checked;
    }
  });
  EXPECT_EQ(checked.load(), 4);
}

TEST(CatalogValue, BlankValuesAreEmpty) {
  struct Case {
    const char* value;
    bool empty;
  };
  for (const Case& c :
       {Case{"", true}, Case{"   ", true}, Case{"kg", false}, Case{" kg ", false}}) {
    EXPECT_EQ(catalog_value_empty(c.value), c.empty) << '"' << c.value << '"';
  }
}

}  // namespace
}  // namespace tarnuvo::catalogs
