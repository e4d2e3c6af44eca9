// The drop-down list with its insert procedure, and the date-picker button.
#include <atomic>

#include "list_support.h"
#include "platform/core/datetime.h"
#include "platform/ui/date_picker.h"
#include "platform/ui/drop_insert.h"

namespace tarnuvo::ui::listtest {
namespace {

// A form with a combo of things (insert procedure: the things form) and a date with its picker.
class OrderWindow : public WindowManagerClass {
 public:
  // thing and made are references to the caller's locals, so every binding writes straight through
  // to them, and both must outlive Run(). The combo is bound to thing and the date entry to made,
  // while the picker has its own binding over the same made: the calendar opens on the current
  // date, and its choice lands where the entry reads.
  OrderWindow(Window& w, data::ThreadFiles& files, std::string& thing, int32_t& made)
      : WindowManagerClass(w, "Orders"),
        drop_(*this, w.id_of("?THING"), *files.file("Things"), "T:Name", 1, 1),
        picker_(*this, w.id_of("?PICK"), w.id_of("?MADE"),
                Binding{[&made] { return Value(made); },
                        [&made](const Value& v) {
                          made = static_cast<int32_t>(v.integer());
                          return true;
                        }}) {
    AddFile(*files.relation("Things"));
    AddItem(drop_);
    AddItem(picker_);
    // This first called procedure is the form the drop-down list opens when the typed text matches
    // no record.
    AddCalledProcedure([&files] { Update_Things(files); });
    w.bind(w.id_of("?THING"), Binding{[&thing] { return Value(thing); },
                                      [&thing](const Value& v) {
                                        thing = v.text();
                                        return true;
                                      }});
    w.bind(w.id_of("?MADE"), Binding{[&made] { return Value(made); },
                                     [&made](const Value& v) {
                                       made = static_cast<int32_t>(v.integer());
                                       return true;
                                     }});
  }
  // The combo's items are loaded from Things; the first test sees them as "apple", "banana", in
  // name order.
  data::Level InitLists() override { return drop_.Load(); }

 private:
  DropInsertList drop_;
  DatePicker picker_;
};

class Controls : public ListTest {
 protected:
  // Runs the order window; `thing` and `made` are read after it closed.
  WindowId open_orders(int32_t start_date = 0) {
    // The start date is stored before the thread starts, and the thread reads it from this atomic.
    // Results are written back only after Run returns, so tests read thing_ and made_ only after
    // join_procedure_threads.
    made_ = start_date;
    std::string folder = folder_;
    // folder is copied for the thread; this is captured only to write the results back, and thing_
    // is a plain string.
    run([this, folder] {
      auto files = thing_files(folder);
      Window w("Orders", "Order");
      w.drop_combo("?THING", "@s20");
      w.entry("?MADE", "@d6");
      w.button("?PICK", "...");
      w.button("?OTHER", "Other");
      std::string thing;
      int32_t made = made_;
      OrderWindow manager(w, *files, thing, made);
      manager.Run();
      thing_ = thing;
      made_ = made;
    });
    WindowId w = 0;
    // Waits until the presenter shows the window titled "Order" and answers its id.
    EXPECT_DONE(user_->wait_window("Order", kWait, &w));
    return w;
  }
  std::string thing_;
  std::atomic<int32_t> made_{0};
};

TEST_F(Controls, DropInsertCompletedSelectsTheSavedRecordsValue) {
  add_things(folder_, {"apple", "banana"});
  WindowId w = open_orders();
  ControlState c;
  EXPECT_DONE(user_->control(w, "?THING", c));
  EXPECT_EQ(c.items, (std::vector<std::string>{"apple", "banana"}));
  // "kiwi" matches no record, so typing it opens the insert form, whose name field starts with the
  // typed text.
  EXPECT_DONE(user_->type(w, "?THING", "kiwi", kWait));
  WindowId f = 0;
  ASSERT_DONE(user_->wait_window("Record Will Be Added", kWait, &f));
  std::string typed;
  EXPECT_DONE(user_->text(f, "?T:NAME", typed));
  EXPECT_EQ(typed, "kiwi");
  EXPECT_DONE(user_->type(f, "?T:NAME", "Kiwi fruit", kWait));
  EXPECT_DONE(user_->press(f, "?OK", kWait));
  ASSERT_DONE(user_->wait_closed("Record Will Be Added", kWait));
  EXPECT_DONE(user_->settle(w, kWait));
  EXPECT_DONE(user_->control(w, "?THING", c));
  EXPECT_EQ(c.text, "Kiwi fruit");
  // The name key is case-sensitive: "K" sorts before the lowercase letters, so "Kiwi fruit" heads
  // the reloaded items.
  EXPECT_EQ(c.items, (std::vector<std::string>{"Kiwi fruit", "apple", "banana"}));
  EXPECT_DONE(user_->close(w, kWait));
  ASSERT_TRUE(join_procedure_threads(kWait));
  // thing_ holds the combo's text as it was when the window closed.
  EXPECT_EQ(thing_, "Kiwi fruit");
  EXPECT_EQ(stored_names(), (std::vector<std::string>{"Kiwi fruit", "apple", "banana"}));
}

TEST_F(Controls, DropInsertCancelledEmptiesTextAndTakesFocusBack) {
  add_things(folder_, {"apple"});
  WindowId w = open_orders();
  EXPECT_DONE(user_->type(w, "?THING", "kiwi", kWait));
  WindowId f = 0;
  ASSERT_DONE(user_->wait_window("Record Will Be Added", kWait, &f));
  // Cancelling stores nothing; the combo's text is emptied and focus goes back to it.
  EXPECT_DONE(user_->press(f, "?CANCEL", kWait));
  ASSERT_DONE(user_->wait_closed("Record Will Be Added", kWait));
  EXPECT_DONE(user_->settle(w, kWait));
  WindowState state;
  EXPECT_DONE(user_->window(w, state));
  ControlState c;
  EXPECT_DONE(user_->control(w, "?THING", c));
  EXPECT_EQ(c.text, "");
  EXPECT_EQ(state.focus, c.id);
  EXPECT_EQ(stored_names(), (std::vector<std::string>{"apple"}));
}

TEST_F(Controls, DatePickerStoresChosenDateAndCancelChangesNothing) {
  // day_number gives a day count, so start + 10 is ten days later.
  const int32_t start = day_number(2024, 3, 1);
  WindowId w = open_orders(start);
  EXPECT_DONE(user_->press(w, "?PICK", kWait));
  DialogRequest cal;
  ASSERT_DONE(user_->wait_dialog(DialogKind::Calendar, kWait, &cal));
  EXPECT_EQ(cal.caption, "Select a Date");
  EXPECT_EQ(cal.date, start);
  // Chooses a date ten days on; the picker stores it through its binding into made.
  EXPECT_DONE(user_->answer_calendar(start + 10, kWait));
  EXPECT_DONE(user_->settle(w, kWait));
  std::string shown;
  EXPECT_DONE(user_->text(w, "?MADE", shown));
  // The entry shows the stored day count through its "@d6" picture.
  EXPECT_EQ(shown, format_picture("@d6", Value(start + 10)));

  EXPECT_DONE(user_->press(w, "?PICK", kWait));
  ASSERT_DONE(user_->wait_dialog(DialogKind::Calendar, kWait, &cal));
  // The second calendar opens on the date stored by the first, not on the start date.
  EXPECT_EQ(cal.date, start + 10);
  // No date is given: the calendar is cancelled and made keeps start + 10.
  EXPECT_DONE(user_->answer_calendar(std::nullopt, kWait));
  EXPECT_DONE(user_->settle(w, kWait));
  EXPECT_DONE(user_->close(w, kWait));
  ASSERT_TRUE(join_procedure_threads(kWait));
  EXPECT_EQ(made_.load(), start + 10);
}

}  // namespace
}  // namespace tarnuvo::ui::listtest
