// The window model on its own: declaration, visibility, bound variables through pictures, and
// the batches a presenter gets.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>

#include "platform/core/datetime.h"
#include "platform/data/record_text.h"
#include "platform/ui/field_binding.h"
#include "platform/ui/presenter.h"
#include "platform/ui/window.h"
#include "ui_test_support.h"

namespace tarnuvo::ui {
namespace {

// A binding over a string: reading gives its text, and writing stores the value's text and accepts
// every value.
Binding text_var(std::string& v) {
  return Binding{[&v] { return Value(v); },
                 [&v](const Value& x) {
                   v = x.text();
                   return true;
                 }};
}

// The same kind of binding over a Dec, storing the value's number.
Binding number_var(Dec& v) {
  return Binding{[&v] { return Value(v); },
                 [&v](const Value& x) {
                   v = x.number();
                   return true;
                 }};
}

TEST(WindowModel, ContainersNestAndHideWhatTheyHold) {
  Window w("Preferences", "Preferences");
  // Controls declared inside a container's lambda take that container as their parent, so sheet,
  // tab and group calls nest.
  int sheet = w.sheet("?SHEET1", [&] {
    w.tab("?TAB1", "Tax and Currency", [&] { w.entry("?GLO:PREF:TAX", "@n-10.2~%~"); });
    w.tab("?TAB2", "Full Screen", [&] { w.check("?GLO:MAX_MAIN", "Full Screen Mode"); });
  });
  int group = w.group("?GROUP", "Search", [&] { w.button("?GO", "Go"); });
  int close = w.button("?CLOSE", "Close");

  EXPECT_EQ(w.at(w.id_of("?TAB1")).parent, sheet);
  EXPECT_EQ(w.at(w.id_of("?GLO:PREF:TAX")).parent, w.id_of("?TAB1"));
  EXPECT_EQ(w.at(close).parent, 0);
  EXPECT_EQ(w.at(sheet).choice, 1) << "the first tab is in front";
  EXPECT_TRUE(w.visible(w.id_of("?GLO:PREF:TAX")));
  EXPECT_FALSE(w.visible(w.id_of("?GLO:MAX_MAIN"))) << "it lies on a tab behind";

  w.at(group).hidden = true;
  EXPECT_FALSE(w.visible(w.id_of("?GO")));
  w.at(group).hidden = false;
  w.at(group).disabled = true;
  EXPECT_FALSE(w.enabled(w.id_of("?GO")));
  EXPECT_FALSE(w.focusable(w.id_of("?GO")));
  // Starting from the tax entry, ?MAX_MAIN is skipped because it lies on the back tab, and ?GO
  // because its group is disabled.
  EXPECT_EQ(w.next_focusable(w.id_of("?GLO:PREF:TAX")), close)
      << "the disabled group's button and the back tab's check box are skipped";
}

TEST(WindowModel, SecondControlWithAnEquateIsNumbered) {
  Window w;
  w.string("?STRING2", "Developed by");
  // A repeated equate gets ":2" added, and id_of finds the control by the new name.
  int second = w.string("?STRING2", "LinkedIn");
  EXPECT_EQ(w.at(second).equate, "?STRING2:2");
  EXPECT_EQ(w.id_of("?STRING2:2"), second);
}

struct PictureCase {
  const char* picture;
  Value value;  // what the variable holds
  const char* shown;
  const char* typed;   // what the user types then
  std::string stored;  // what the variable holds after update()
  const char* reshown;
};

class WindowPictures : public ::testing::TestWithParam<PictureCase> {};

TEST_P(WindowPictures, DisplayFormatsAndUpdateReadsBack) {
  const PictureCase& c = GetParam();
  Window w;
  Value var = c.value;
  // The binding stores whatever value it is given, so each case tests only what the picture does.
  int e = w.entry("?E", c.picture)
              .bind(Binding{[&var] { return var; },
                            [&var](const Value& v) {
                              var = v;
                              return true;
                            }});
  // display() formats the variable through the picture into the text. update() parses the text
  // back into the variable and reshows it.
  w.display();
  EXPECT_EQ(w.at(e).text, c.shown);
  w.at(e).text = c.typed;
  ASSERT_TRUE(w.update(e));
  EXPECT_EQ(var.text(), c.stored);
  EXPECT_EQ(w.at(e).text, c.reshown) << "a value read is shown as the picture formats it";
  EXPECT_FALSE(w.at(e).flagged);
}

// The cases trace each picture. In @n10.2, "1,234.5" reads as 1234.5 and is shown in ten
// characters as "  1,234.50". In @P###-###P, 1234 fills the pattern as "001-234". @s5 shows only
// five characters. @d6 accepts "1/4/2025" and reshows it with padding.
INSTANTIATE_TEST_SUITE_P(
    Pictures, WindowPictures,
    ::testing::Values(
        PictureCase{"@n10.2", Value(Dec::of(12)), "     12.00", "1,234.5", "1234.5", "  1,234.50"},
        PictureCase{"@n-10.2~%~", Value(Dec::of(16)), "    16.00%", "7.25%", "7.25", "     7.25%"},
        PictureCase{"@P###-###P", Value(1234), "001-234", "002-001", "2001", "002-001"},
        PictureCase{"@s5", Value("abcdefgh"), "abcde", "xyz", "xyz", "xyz"},
        PictureCase{"@d6", Value(day_number(2025, 3, 15)), "15/03/2025", "1/4/2025",
                    std::to_string(day_number(2025, 4, 1)), "01/04/2025"}));

TEST(WindowModel, TextThePictureCannotReadIsFlaggedAndNeverStored) {
  Window w;
  Value day = Value(day_number(2025, 3, 15));
  int e = w.entry("?DATE", "@d6")
              .bind(Binding{[&day] { return day; },
                            [&day](const Value& v) {
                              day = v;
                              return true;
                            }});
  w.display();
  // There is no 31 February, so the picture cannot read this text.
  w.at(e).text = "31/02/2025";
  EXPECT_FALSE(w.update(e));
  EXPECT_TRUE(w.at(e).flagged);
  EXPECT_EQ(w.at(e).text, "31/02/2025") << "the bad text stays on screen";
  EXPECT_EQ(day.integer(), day_number(2025, 3, 15));

  // display(e) shows the variable's value again for the one control and clears its flag.
  w.display(e);
  EXPECT_FALSE(w.at(e).flagged);
  EXPECT_EQ(w.at(e).text, "15/03/2025");
}

TEST(WindowModel, RefusedValueFlagsTheControl) {
  Window w;
  Dec limit = Dec::of(5);
  int e = w.entry("?N", "@n3")
              .bind(Binding{[&limit] { return Value(limit); },
                            [](const Value& v) { return v.integer() <= 10; }});
  w.at(e).text = "11";
  EXPECT_FALSE(w.update(e));
  EXPECT_TRUE(w.at(e).flagged);
  EXPECT_EQ(limit, Dec::of(5));
}

TEST(WindowModel, ChoiceControlsShowAndTakeTheirVariables) {
  Window w;
  Dec full = Dec::of(1);
  std::string pay = "CARD";
  std::string unit = "kg";
  // A check box bound to a number shows 1 as checked, and unchecking it stores 0.
  int check = w.check("?FULL", "Full Screen Mode").bind(number_var(full));
  // The option's choice is the 1-based position of the radio whose value matches the variable, so
  // "CARD" gives 2.
  int option = w.option("?PAY", "Payment", [&] {
    w.radio("?PAY:CASH", "Cash", "CASH");
    w.radio("?PAY:CARD", "Card", "CARD");
  });
  w.bind(option, text_var(pay));
  int drop = w.drop_list("?UNIT", {"kg", "m", "pcs"}).bind(text_var(unit));

  w.display();
  EXPECT_TRUE(w.at(check).checked);
  EXPECT_EQ(w.at(option).choice, 2);
  EXPECT_EQ(w.at(drop).choice, 1);

  w.at(check).checked = false;
  w.at(option).choice = 1;
  w.at(drop).text = "pcs";
  // Without an argument, update() reads back every bound control.
  ASSERT_TRUE(w.update());
  EXPECT_EQ(full, Dec::of(0));
  EXPECT_EQ(pay, "CASH");
  EXPECT_EQ(unit, "pcs");
  // After the update, the drop list's choice follows its text: "pcs" is the third item.
  EXPECT_EQ(w.at(drop).choice, 3);
}

TEST(WindowModel, FieldBindingsKeepRecordFieldsRight) {
  const storage::FileDef& def = testing::gadgets().gadgets;
  std::vector<unsigned char> record(def.record_size);
  data::clear_record(def, record.data());
  Window w;
  // Field lookup also accepts "Percent" without its prefix and "G.Price" written with a dot, while
  // the unknown "G:Colour" gives no binding.
  int name = w.entry("?G:NAME", "@s30").bind(*field_binding(def, record.data(), "G:Name"));
  int percent = w.entry("?G:PERCENT", "@n-14").bind(*field_binding(def, record.data(), "Percent"));
  int price = w.entry("?G:PRICE", "@n10.2").bind(*field_binding(def, record.data(), "G.Price"));
  int made = w.entry("?G:MADE", "@d6").bind(*field_binding(def, record.data(), "G:Made"));
  EXPECT_FALSE(field_binding(def, record.data(), "G:Colour").has_value());

  w.at(name).text = "A name longer than nineteen bytes";
  w.at(percent).text = "42";
  w.at(price).text = "12.345";
  w.at(made).text = "15/03/2025";
  ASSERT_TRUE(w.update());
  // The cstr(20) field keeps the first 19 bytes, "A name longer than ". The text read back comes
  // without that trailing space.
  EXPECT_EQ(data::get_field_text(def, record.data(), "G:Name"), "A name longer than")
      << "cut to the field, as a screen entry of its size would";
  EXPECT_EQ(data::get_field_text(def, record.data(), "G:Percent"), "42");
  // Two places round 12.345 up to 12.35.
  EXPECT_EQ(data::get_field_text(def, record.data(), "G:Price"), "12.35");
  EXPECT_EQ(data::get_field_text(def, record.data(), "G:Made"), "2025-03-15");

  w.at(price).text = "123456.00";  // decimal(7,2) holds five whole digits
  EXPECT_FALSE(w.update(price));
  EXPECT_TRUE(w.at(price).flagged);
  // The refused text leaves the record as it was.
  EXPECT_EQ(data::get_field_text(def, record.data(), "G:Price"), "12.35");
}

// Collects what the runtime sends.
class Recorder : public Presenter {
 public:
  void receive(const ToPresenter& m) override {
    // receive is called from the runtime, which may be another thread, so the list is guarded.
    std::lock_guard lock(mutex_);
    messages_.push_back(m);
  }
  std::vector<ToPresenter> take() {
    std::lock_guard lock(mutex_);
    // exchange hands the collected messages over and leaves the list empty for the next batch.
    return std::exchange(messages_, {});
  }

 private:
  std::mutex mutex_;
  std::vector<ToPresenter> messages_;
};

class WindowBatches : public ::testing::Test {
 protected:
  void SetUp() override {
    recorder_ = std::make_shared<Recorder>();
    // The recorder is connected fresh for each test and disconnected in TearDown, so no messages
    // pass from one test to another.
    connect_presenter(recorder_);
  }
  void TearDown() override { disconnect_presenter(recorder_.get()); }

  // Takes events until `code` on `control`.
  static void take_until(Window& w, EventCode code, int control) {
    // accept() returns false once the window has closed, and that falls through to the failure.
    while (w.accept()) {
      if (w.event().code == code && w.event().control == control) return;
    }
    FAIL() << "the window closed before " << event_name(code);
  }

  std::shared_ptr<Recorder> recorder_;
};

TEST_F(WindowBatches, ChangesMadeWhileHandlingAnEventGoOutAsOneBatch) {
  Window w("Units", "Units");
  int go = w.button("?GO", "Go");
  int a = w.string("?A", "a");
  int b = w.string("?B", "b");
  w.string("?C", "c");
  int list = w.list("?LIST", {{"Unit", 80, Align::Left, "@s34"}});
  ASSERT_TRUE(w.open());
  recorder_->take();  // what connecting sent

  // Both actions wait in the queue: accept() takes them in turn without blocking.
  deliver(UserAction{1, w.id(), go, ActionKind::Press, {}, 0, 0});
  deliver(UserAction{2, w.id(), 0, ActionKind::Close, {}, 0, 0});
  take_until(w, EventCode::Accepted, go);
  std::vector<ToPresenter> first = recorder_->take();
  ASSERT_FALSE(first.empty());
  EXPECT_TRUE(std::holds_alternative<WindowOpened>(first.front()))
      << "the window goes out whole at its first block";
  EXPECT_TRUE(std::holds_alternative<ThreadWaiting>(first.back()));

  // These changes are made between two events. The next accept sends them out as one WindowChanged
  // for ?A and ?B with the title, plus one ListRows for the list.
  w.at(a).text = "A";
  w.at(b).hidden = true;
  w.set_title("Units (2)");
  Cell kg, m;
  kg.text = "kg";
  m.text = "m";
  w.at(list).rows = {Row{{kg}}, Row{{m}}};
  w.at(list).choice = 1;
  take_until(w, EventCode::CloseWindow, 0);
  std::vector<ToPresenter> batch = recorder_->take();
  int changed = 0, pages = 0;
  for (const auto& m : batch) {
    if (const auto* c = std::get_if<WindowChanged>(&m)) {
      ++changed;
      EXPECT_EQ(c->title, "Units (2)");
      ASSERT_EQ(c->controls.size(), 2u) << "only the controls that changed";
      EXPECT_EQ(c->controls[0].equate, "?A");
      EXPECT_EQ(c->controls[1].equate, "?B");
    } else if (const auto* r = std::get_if<ListRows>(&m)) {
      ++pages;
      EXPECT_EQ(r->control, list);
      EXPECT_EQ(r->rows.size(), 2u);
      EXPECT_EQ(r->choice, 1);
    }
  }
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(pages, 1) << "a list whose page alone changed goes out as its rows";

  // After close(), flush() has nothing to send for this window.
  w.close();
  w.flush();
  EXPECT_TRUE(recorder_->take().empty()) << "a closed window sends nothing from flush";
}

TEST_F(WindowBatches, ClosedWindowIsAnnouncedWithTheThreadsNextBatch) {
  Window list("Units", "Units");
  ASSERT_TRUE(list.open());
  list.flush();
  {
    // The form, opened while the list is open, is modal over it. Leaving this scope destroys the
    // form and so closes it.
    Window form("Update_Units", "Form Units");
    ASSERT_TRUE(form.open());
    EXPECT_EQ(form.modal_over(), list.id());
    list.flush();
  }
  // This discards the earlier messages, so that the batch below holds only what the list's next
  // flush sends.
  recorder_->take();
  list.flush();
  std::vector<ToPresenter> batch = recorder_->take();
  bool closed = false, top = false;
  for (const auto& m : batch) {
    if (std::holds_alternative<WindowClosed>(m)) closed = true;
    if (const auto* t = std::get_if<TopWindow>(&m)) top = t->window == list.id();
  }
  EXPECT_TRUE(closed);
  EXPECT_TRUE(top) << "the list is its thread's top window again";
}

}  // namespace
}  // namespace tarnuvo::ui
