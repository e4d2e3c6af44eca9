// The list class over a tiny catalog, with the headless presenter as the user.
#include "platform/ui/list_browser.h"

#include <filesystem>

#include "list_support.h"
#include "platform/data/record_text.h"
#include "platform/ui/dialogs.h"

namespace tarnuvo::ui::listtest {
namespace {

using Names = std::vector<std::string>;

// Pads numbers below 10 with a zero so that text order matches number order: n = 12 gives "item01"
// … "item12", whereas without the pad "item10" would sort before "item2".
std::vector<std::string> numbered(int n) {
  std::vector<std::string> out;
  for (int i = 1; i <= n; ++i)
    out.push_back("item" + std::string(i < 10 ? "0" : "") + std::to_string(i));
  return out;
}

class Paging : public ListTest {};

TEST_F(Paging, KeysMoveSelectionAndPageOverMoreRowsThanAPage) {
  add_things(folder_, numbered(12));
  // The default five rows per page make twelve records more than one page.
  WindowId w = open_list();
  EXPECT_EQ(names(w), (Names{"item01", "item02", "item03", "item04", "item05"}));
  EXPECT_EQ(selected(w), "item01");
  // Five Down steps from row 1 pass the last visible row, so the page scrolls by one: "item02" to
  // "item06" are shown.
  for (int i = 0; i < 5; ++i) EXPECT_DONE(user_->key(w, "?BROWSE:1", "Down", kWait));
  EXPECT_EQ(selected(w), "item06");  // the page scrolled by one row
  EXPECT_EQ(names(w).front(), "item02");
  // End selects the last record, and the page still shows five rows.
  EXPECT_DONE(user_->key(w, "?BROWSE:1", "End", kWait));
  EXPECT_EQ(selected(w), "item12");
  EXPECT_EQ(names(w).size(), 5u);
  EXPECT_DONE(user_->key(w, "?BROWSE:1", "PgUp", kWait));
  EXPECT_NE(selected(w), "item12");
  EXPECT_DONE(user_->key(w, "?BROWSE:1", "Home", kWait));
  EXPECT_EQ(selected(w), "item01");
  // From Home, PgDn moves one page of five rows, so "item06" heads the page.
  EXPECT_DONE(user_->key(w, "?BROWSE:1", "PgDn", kWait));
  EXPECT_EQ(names(w).front(), "item06");
  EXPECT_DONE(user_->key(w, "?BROWSE:1", "Up", kWait));
  // pick takes a 1-based row number: row 3 is names(w)[2].
  EXPECT_DONE(user_->pick(w, "?BROWSE:1", 3, kWait));
  EXPECT_EQ(selected(w), names(w)[2]);
}

TEST_F(Paging, TypedCharacterStepsToFirstRecordAtOrAfterIt) {
  add_things(folder_, {"Apple", "Banana", "Cherry", "Date", "Elder", "Fig", "Grape"});
  WindowId w = open_list();
  // The step locator works on column 0 (T:Name): "f" lands on the first name at or after it,
  // "Fig".
  EXPECT_DONE(user_->key(w, "?BROWSE:1", "f", kWait));
  EXPECT_EQ(selected(w), "Fig");
  EXPECT_DONE(user_->key(w, "?BROWSE:1", "z", kWait));
  EXPECT_EQ(selected(w), "Grape");  // none at or after: the last
}

class RowActions : public ListTest {};

TEST_F(RowActions, InsertThroughFormSelectsTheNewRecord) {
  add_things(folder_, numbered(8));
  WindowId w = open_list();
  EXPECT_DONE(user_->press(w, "?INSERT", kWait));
  WindowId f = 0;
  ASSERT_DONE(user_->wait_window("Record Will Be Added", kWait, &f));
  EXPECT_DONE(user_->type(f, "?T:NAME", "item07b", kWait));
  EXPECT_DONE(user_->press(f, "?OK", kWait));
  ASSERT_DONE(user_->wait_closed("Record Will Be Added", kWait));
  EXPECT_DONE(user_->settle(w, kWait));
  EXPECT_EQ(selected(w), "item07b");
  // Eight records plus the inserted one give nine.
  EXPECT_EQ(stored_names().size(), 9u);
}

TEST_F(RowActions, ChangeAndViewReselectAndDeleteGivesPlaceToTheNext) {
  add_things(folder_, {"alpha", "bravo", "charlie"});
  WindowId w = open_list();
  // Row 2 is "bravo" in name order.
  EXPECT_DONE(user_->pick(w, "?BROWSE:1", 2, kWait));
  // A double click opens the row for change.
  EXPECT_DONE(user_->open(w, "?BROWSE:1", 2, kWait));
  WindowId f = 0;
  ASSERT_DONE(user_->wait_window("Record Will Be Changed", kWait, &f));
  EXPECT_DONE(user_->type(f, "?T:NAME", "zulu", kWait));
  EXPECT_DONE(user_->press(f, "?OK", kWait));
  ASSERT_DONE(user_->wait_closed("Record Will Be Changed", kWait));
  EXPECT_DONE(user_->settle(w, kWait));
  // The list stays in name order, so the renamed record moves to the end and keeps the selection.
  EXPECT_EQ(names(w), (Names{"alpha", "charlie", "zulu"}));
  EXPECT_EQ(selected(w), "zulu");

  EXPECT_DONE(user_->press(w, "?VIEW", kWait));
  ASSERT_DONE(user_->wait_window("View Record", kWait, &f));
  EXPECT_DONE(user_->press(f, "?CANCEL", kWait));
  ASSERT_DONE(user_->wait_closed("View Record", kWait));
  EXPECT_DONE(user_->settle(w, kWait));
  EXPECT_EQ(selected(w), "zulu");

  EXPECT_DONE(user_->pick(w, "?BROWSE:1", 1, kWait));
  // Deleting "alpha" in row 1 selects "charlie", the row that takes its place.
  EXPECT_DONE(user_->press(w, "?DELETE", kWait));
  EXPECT_EQ(names(w), (Names{"charlie", "zulu"}));
  EXPECT_EQ(selected(w), "charlie");
  EXPECT_EQ(stored_names(), (Names{"charlie", "zulu"}));
}

TEST_F(RowActions, EmptyListDisablesRowActionsAndEnterOpensNothing) {
  WindowId w = open_list();
  // Either flag passes, so a button may be hidden rather than disabled on an empty list.
  for (const char* b : {"?CHANGE", "?DELETE", "?VIEW", "?SELECT"}) {
    present::ControlFlags flags;
    EXPECT_DONE(user_->flags(w, b, flags));
    EXPECT_TRUE(flags.disabled || flags.hidden) << b;
  }
  present::ControlFlags insert;
  EXPECT_DONE(user_->flags(w, "?INSERT", insert));
  EXPECT_FALSE(insert.disabled);
  // Enter on an empty list opens no form, so the list stays the top window.
  EXPECT_DONE(user_->key(w, "?BROWSE:1", "Enter", kWait));
  EXPECT_TRUE(user_->is_top(w));  // no form opened
  EXPECT_TRUE(names(w).empty());
}

TEST_F(RowActions, RefreshesWhenAnotherThreadWrote) {
  add_things(folder_, {"bravo"});
  WindowId w = open_list();
  // Written from another thread while the list is open; the list must show the new row without any
  // input from the user.
  add_things(folder_, {"alpha"});
  EXPECT_DONE(user_->wait_control(
      w, "?BROWSE:1", [](const ControlState& c) { return c.rows.size() == 2; }, "two rows", kWait));
}

class Lookup : public ListTest {
 protected:
  // Runs the list as a lookup from a thread that put "before" in the buffer first; logs what the
  // buffer holds afterwards and the response.
  WindowId lookup(std::string* result, uint8_t* response) {
    std::string folder = folder_;
    run([folder, result, response] {
      auto files = thing_files(folder);
      data::FileManager& fm = *files->file("Things");
      // The buffer is cleared, then "before" is written, so the test can tell whether the list
      // replaced it.
      data::clear_record(fm.def(), fm.buffer());
      data::set_field_text(fm.def(), fm.buffer(), "T:Name", "before");
      // Request_Code is set on this thread, just before the list runs, so the list opens as a
      // selection.
      Request_Code = SelectRecord;
      // Things returns only after its window closes, so the response and the buffer read below are
      // final.
      Things(*files, {});
      *response = Response_Code;
      *result = data::get_field_text(fm.def(), fm.buffer(), "T:Name").value_or("?");
    });
    WindowId w = 0;
    EXPECT_DONE(user_->wait_window("Things", kWait, &w));
    return w;
  }
};

TEST_F(Lookup, EnterSelectsRowAndAnswersCompletedWithRecordInBuffer) {
  add_things(folder_, {"alpha", "bravo"});
  std::string result;
  uint8_t response = 0;
  WindowId w = lookup(&result, &response);
  present::ControlFlags flags;
  EXPECT_DONE(user_->flags(w, "?SELECT", flags));
  // In a lookup the Select button is shown.
  EXPECT_FALSE(flags.hidden);
  EXPECT_DONE(user_->pick(w, "?BROWSE:1", 2, kWait));
  // Enter on row 2 chooses "bravo", ends the list and answers RequestCompleted with that record in
  // the buffer.
  EXPECT_DONE(user_->key(w, "?BROWSE:1", "Enter", kWait));
  ASSERT_TRUE(join_procedure_threads(kWait));
  EXPECT_EQ(response, RequestCompleted);
  EXPECT_EQ(result, "bravo");
}

TEST_F(Lookup, ClosedWithoutChoiceAnswersCancelledAndKeepsBuffer) {
  add_things(folder_, {"alpha", "bravo"});
  std::string result;
  uint8_t response = 0;
  WindowId w = lookup(&result, &response);
  EXPECT_DONE(user_->pick(w, "?BROWSE:1", 2, kWait));
  // Close in a lookup answers RequestCancelled (see ThingsWindow::HandleAccepted), and the buffer
  // keeps "before".
  EXPECT_DONE(user_->press(w, "?CLOSE", kWait));
  ASSERT_TRUE(join_procedure_threads(kWait));
  EXPECT_EQ(response, RequestCancelled);
  EXPECT_EQ(result, "before");
}

class Fuzzy : public ListTest {};

TEST_F(Fuzzy, GoOrdersByScoreClearAndEmptyGoReturnToKeyOrder) {
  add_things(folder_, {"apple", "banana", "grape", "pineapple"});
  ListOptions o;
  o.fuzzy = true;
  WindowId w = open_list(o);
  EXPECT_DONE(user_->type(w, "?FUZZYQUERY", "grape", kWait));
  // Go orders by match score; with no filter all four rows stay, and the best match comes first.
  EXPECT_DONE(user_->press(w, "?FUZZYGO", kWait));
  EXPECT_EQ(names(w).front(), "grape");
  EXPECT_EQ(names(w).size(), 4u);  // no filter: every row stays
  // Clear empties the query and returns to name order.
  EXPECT_DONE(user_->press(w, "?FUZZYCLEAR", kWait));
  EXPECT_EQ(names(w), (Names{"apple", "banana", "grape", "pineapple"}));
  std::string q;
  EXPECT_DONE(user_->text(w, "?FUZZYQUERY", q));
  EXPECT_EQ(q, "");

  EXPECT_DONE(user_->type(w, "?FUZZYQUERY", "grape", kWait));
  EXPECT_DONE(user_->press(w, "?FUZZYGO", kWait));
  // An empty query followed by Go also returns to name order.
  EXPECT_DONE(user_->type(w, "?FUZZYQUERY", "", kWait));
  EXPECT_DONE(user_->press(w, "?FUZZYGO", kWait));
  EXPECT_EQ(names(w), (Names{"apple", "banana", "grape", "pineapple"}));
}

TEST_F(Fuzzy, FilterLeavesOutPoorMatches) {
  add_things(folder_, {"apple", "banana", "grape", "pineapple"});
  ListOptions o;
  o.fuzzy = true;
  // Keeps only rows whose score against the query is at least 60; FuzzyQuery7 is the query name
  // ThingsWindow gives the search.
  o.filter = "FuzzyMatch(FuzzyQuery7,T:Name)>=60";
  WindowId w = open_list(o);
  EXPECT_DONE(user_->type(w, "?FUZZYQUERY", "apple", kWait));
  EXPECT_DONE(user_->press(w, "?FUZZYGO", kWait));
  Names got = names(w);
  // Two of the four names reach the threshold for "apple".
  EXPECT_EQ(got.size(), 2u);
  EXPECT_EQ(got.front(), "apple");
  EXPECT_DONE(user_->press(w, "?FUZZYCLEAR", kWait));
  EXPECT_EQ(names(w).size(), 4u);
}

TEST_F(Fuzzy, TwoListsOnTwoThreadsKeepTheirOwnSearch) {
  add_things(folder_, {"apple", "banana", "grape", "pineapple"});
  ListOptions a;
  a.fuzzy = true;
  a.title = "Things A";
  ListOptions b = a;
  b.title = "Things B";
  WindowId wa = open_list(a);
  WindowId wb = open_list(b);
  EXPECT_DONE(user_->type(wa, "?FUZZYQUERY", "grape", kWait));
  EXPECT_DONE(user_->press(wa, "?FUZZYGO", kWait));
  EXPECT_DONE(user_->type(wb, "?FUZZYQUERY", "banana", kWait));
  EXPECT_DONE(user_->press(wb, "?FUZZYGO", kWait));
  // Home moves only the selection: each window keeps the order of its own search, even though both
  // run the same list code.
  EXPECT_DONE(user_->key(wa, "?BROWSE:1", "Home", kWait));
  EXPECT_EQ(names(wa).front(), "grape");
  EXPECT_EQ(names(wb).front(), "banana");
}

class Headers : public ListTest {};

TEST_F(Headers, ClickOrdersAgainReversesThirdReturnsToKeyOrder) {
  // Autonumbering gives ids 1, 2 and 3 in this order, while the name key shows alpha, bravo,
  // charlie.
  add_things(folder_, {"charlie", "alpha", "bravo"});  // ids 1 2 3
  WindowId w = open_list();
  EXPECT_EQ(names(w), (Names{"alpha", "bravo", "charlie"}));
  // Column 2 is ID. The first click sorts ascending by id: charlie (1), alpha (2), bravo (3).
  EXPECT_DONE(user_->header(w, "?BROWSE:1", 2, kWait));
  EXPECT_EQ(names(w), (Names{"charlie", "alpha", "bravo"}));
  // The second click reverses the order: bravo (3), alpha (2), charlie (1).
  EXPECT_DONE(user_->header(w, "?BROWSE:1", 2, kWait));
  EXPECT_EQ(names(w), (Names{"bravo", "alpha", "charlie"}));
  // The third click returns to the name key order.
  EXPECT_DONE(user_->header(w, "?BROWSE:1", 2, kWait));
  EXPECT_EQ(names(w), (Names{"alpha", "bravo", "charlie"}));
}

// The header's sort mark follows the order: a fault leaves an arrow on a list that is back in its
// key order, or points it the wrong way.
TEST_F(Headers, SortMarkFollowsEachClickAndGoesWithTheKeyOrder) {
  add_things(folder_, {"charlie", "alpha", "bravo"});
  WindowId w = open_list();
  auto mark = [&] {
    ControlState c;
    EXPECT_DONE(user_->control(w, "?BROWSE:1", c));
    return std::pair(c.sort_column, c.sort_descending);
  };
  // Column 0 without descending means no mark: the list is in key order.
  EXPECT_EQ(mark(), std::pair(0, false));
  EXPECT_DONE(user_->header(w, "?BROWSE:1", 2, kWait));
  EXPECT_EQ(mark(), std::pair(2, false));
  EXPECT_DONE(user_->header(w, "?BROWSE:1", 2, kWait));
  EXPECT_EQ(mark(), std::pair(2, true));
  EXPECT_DONE(user_->header(w, "?BROWSE:1", 2, kWait));
  EXPECT_EQ(mark(), std::pair(0, false));
}

class Formats : public ListTest {};

TEST_F(Formats, SavedThroughPopupAndAppliedWhenTheListOpensAgain) {
  add_things(folder_, {"charlie", "alpha", "bravo"});
  ListOptions o;
  o.settings = folder_ + "/Tarnuvo.INI";
  // setup runs on the list before it opens and sets column 1 to width 33.
  o.setup = [](ListBrowser& l) { l.SetColumnWidth(1, 33); };
  WindowId w = open_list(o);
  // Ordering by ID here is what is saved as "+T:ID".
  EXPECT_DONE(user_->header(w, "?BROWSE:1", 2, kWait));
  // Right-clicking row 1 opens the list's popup, which also offers the row actions such as Insert.
  EXPECT_DONE(user_->right_click(w, "?BROWSE:1", 1, kWait));
  DialogRequest popup;
  ASSERT_DONE(user_->wait_dialog(DialogKind::Popup, kWait, &popup));
  EXPECT_NE(popup.text.find("&Insert"), std::string::npos);
  EXPECT_DONE(user_->answer_popup("Save List Format", kWait));
  EXPECT_DONE(user_->settle(w, kWait));
  EXPECT_DONE(user_->close(w, kWait));
  ASSERT_TRUE(join_procedure_threads(kWait));

  IniFile ini(o.settings);
  // The saved format keeps the width 33 set by setup in the first column, and the order comes from
  // the header click.
  EXPECT_EQ(ini.fetch("Things", "Format"), "33L(2)|M~Name~C(2)@s20@6R(2)|M~ID~C(2)@n6@");
  EXPECT_EQ(ini.fetch("Things", "Order"), "+T:ID");

  ListOptions again;
  again.settings = o.settings;
  // This opening has no setup: the width and the ID order must come from the settings file.
  w = open_list(again);
  EXPECT_EQ(names(w), (Names{"charlie", "alpha", "bravo"}));
  ControlState c;
  EXPECT_DONE(user_->control(w, "?BROWSE:1", c));
  EXPECT_EQ(c.columns[0].width, 33);
}

TEST_F(Formats, ColumnWidthTheUserDragsIsRememberedForTheNextOpening) {
  add_things(folder_, {"alpha"});
  ListOptions o;
  o.settings = folder_ + "/Tarnuvo.INI";
  WindowId w = open_list(o);
  ControlState c;
  ASSERT_DONE(user_->control(w, "?BROWSE:1", c));
  UserAction drag;
  drag.window = w;
  drag.control = c.id;
  drag.kind = ActionKind::ColumnWidth;
  drag.number = 1;
  // The drag carries the column in number and the new width in key; the second opening finds the
  // first column 57 wide.
  drag.key = 57;
  EXPECT_DONE(user_->act(drag, kWait));
  drag.number = 9;  // no such column: refused, nothing saved
  EXPECT_FALSE(user_->act(drag, kWait).ok());
  EXPECT_DONE(user_->close(w, kWait));
  ASSERT_TRUE(join_procedure_threads(kWait));

  ListOptions again;
  again.settings = o.settings;
  w = open_list(again);
  EXPECT_DONE(user_->control(w, "?BROWSE:1", c));
  EXPECT_EQ(c.columns[0].width, 57);
}

// Parsing a format and writing it back must give the same text, for one-column and two-column
// formats alike.
TEST(ListFormatText, RoundTripsTheSystemsFormats) {
  for (const char* text : {"80L(2)|M~Unit~C(2)@s34@", "36C(2)|M~Currency~@s7@",
                           "80L(2)|M~Term~C(2)@s255@", "20L(2)|M~A~L(1)@s5@10R(3)|~B~@n6.2@"}) {
    auto cols = parse_format(text);
    ASSERT_TRUE(cols.has_value()) << text;
    EXPECT_EQ(format_text(*cols), text);
  }
  auto unit = parse_format("36C(2)|M~Currency~@s7@");
  ASSERT_TRUE(unit && unit->size() == 1);
  // The parsed picture lacks its "@" marks: "@s7@" gives "s7".
  EXPECT_EQ((*unit)[0].width, 36);
  EXPECT_EQ((*unit)[0].align, Align::Center);
  EXPECT_EQ((*unit)[0].header, "Currency");
  EXPECT_EQ((*unit)[0].picture, "s7");
}

TEST(ListFormatText, MalformedTextIsRefused) {
  // Each text lacks or mangles one part (width, alignment, bracket, field separator or picture),
  // and parse_format answers an empty optional.
  for (const char* text : {"L(2)", "80X", "80L(2", "80L~Unit", "80L@s34", "80L(2)|M~Unit~Q"})
    EXPECT_FALSE(parse_format(text).has_value()) << text;
}

}  // namespace
}  // namespace tarnuvo::ui::listtest
