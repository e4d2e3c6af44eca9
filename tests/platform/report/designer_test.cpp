// The report designer's window through the headless presenter: the canvas's shapes, its keys,
// the item panel, closing with changes (also when the program ends), the warning before saving a
// typed layout without a filter, the style's toolbar, and the preview's sample pages.
#include "platform/report/designer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/present/headless/headless_presenter.h"
#include "platform/report/engine_globals.h"
#include "platform/report/layout_writer.h"
#include "platform/report/report_style.h"
#include "platform/report/runtime_report.h"
#include "platform/ui/events.h"
#include "platform/ui/runtime.h"
#include "support/expect_done.h"
#include "support/temp_folder.h"

namespace tarnuvo::report {
namespace {

namespace fs = std::filesystem;
constexpr present::Timeout kWait = std::chrono::seconds(10);

constexpr const char* kDictionary =
    "@ProcessedFiles|1|0|Print_Invoice||'Invoices Details'|2|-1|Invoices_Detail||"
    "Item|5|2|IND:Item|@s169|Qnty|5|2|IND:Qnty|@n-14.2B|"
    "@Others|1|0| ||@Data|2|-1| ||"
    "|5|2|Name|@s100||5|2|Date|@d17||5|2|InvoiceNumber|@N10|";

Item text_item(const std::string& text, double x, double y, double w = 30, double h = 5) {
  Item it;
  it.type = ItemType::Text;
  it.text = text;
  it.x = x, it.y = y, it.w = w, it.h = h;
  return it;
}

// A title of 10 mm holding "Hello" at (5, 2) and a detail band of 6 mm.
Layout small_layout() {
  Layout l;
  l.name = "Small";
  l.type = "Invoice";
  l.filter = "IND:Qnty > 0";
  l.bands.push_back({BandKind::Title, 10, {}, {text_item("Hello", 5, 2)}});
  Item field;
  field.type = ItemType::Field;
  field.name = "IND:Item";
  field.x = 0, field.y = 0.5, field.w = 50, field.h = 5;
  l.bands.push_back({BandKind::Detail, 6, {}, {field}});
  return l;
}

class DesignerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    user_ = present::HeadlessPresenter::connect();
    folder_ = folder_holder_.path();
  }
  void TearDown() override {
    EXPECT_TRUE(ui::end_all_procedures(kWait)) << "the designer's thread did not end";
    user_->disconnect();
    FRB.STYLECLASS.store(nullptr);
  }

  // Saves `l` as t.rpt and opens the designer on it; its window.
  ui::WindowId open(const Layout& l) {
    std::string error;
    EXPECT_TRUE(save_layout(l, path(), error)) << error;
    EXPECT_NE(ui::start(
                  [this] {
                    report_.LOADREPORT(path());
                    report_.DESIGNPATH = path();
                    report_.DESIGNFOLDER = folder_.string();
                    report_.LEVELSTRING = kDictionary;
                    report_.EDITPAGE();
                    response_ = report_.RESPONSE;
                  },
                  0),
              0);
    ui::WindowId w = 0;
    EXPECT_DONE(user_->wait_window("Report Designer - t.rpt", kWait, &w));
    return w;
  }
  std::string path() const { return (folder_ / "t.rpt").string(); }
  std::string file() const {
    std::ifstream in(path(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  ui::ControlState control(ui::WindowId w, std::string_view equate) {
    ui::ControlState c;
    EXPECT_DONE(user_->control(w, equate, c));
    return c;
  }
  std::vector<ui::Shape> items(ui::WindowId w) {
    std::vector<ui::Shape> out;
    for (const ui::Shape& s : control(w, "?CANVAS").shapes)
      if (s.kind != "band") out.push_back(s);
    return out;
  }
  // A canvas action at a point in millimetres of the canvas.
  present::Status act(ui::WindowId w, ui::ActionKind kind, double x, double y, int key = 0) {
    ui::UserAction a;
    a.window = w;
    a.control = control(w, "?CANVAS").id;
    a.kind = kind;
    a.key = key;
    a.x = static_cast<int>(std::lround(x * 100));
    a.y = static_cast<int>(std::lround(y * 100));
    return user_->act(a, kWait);
  }
  // Closes the designer answering the question about its changes with `answer`.
  void close_answering(ui::WindowId w, const char* answer) {
    EXPECT_DONE(user_->close(w, kWait));
    EXPECT_DONE(user_->wait_message("has changes", kWait));
    EXPECT_DONE(user_->answer_message(answer, kWait));
  }

  std::shared_ptr<present::HeadlessPresenter> user_;
  test_support::TempFolder folder_holder_{"tarnuvo-designer"};
  fs::path folder_;
  RuntimeReport report_;
  std::atomic<int> response_{0};
};

// The contract with the presenters: bands stacked in layout order across the printable width,
// then each item at its band's top plus its own place, in hundredths of a millimetre; a field
// shows its name, a box its fill as 00BBGGRR.
TEST(DesignShapes, BandsStackThenItemsSitOnTheirBandsInHundredthsOfAMillimetre) {
  Layout l = small_layout();
  Item box = text_item("", 1.25, 1, 20, 3);
  box.type = ItemType::Box;
  box.fill = "#102030";
  l.bands[1].items.push_back(box);
  l.bands[1].items.push_back(text_item("Tall", 0, 4, 10, 8));  // the detail band grows to 12
  DesignModel m(l);
  m.select({1, 0});
  const std::vector<ui::Shape> s = design_shapes(m);
  ASSERT_EQ(s.size(), 2u + 4u);
  EXPECT_EQ((std::vector<std::string>{s[0].kind, s[0].text, s[1].kind, s[1].text}),
            (std::vector<std::string>{"band", "title", "band", "detail"}));
  EXPECT_EQ(std::tie(s[0].x, s[0].y, s[0].w, s[0].h), std::make_tuple(0, 0, 18000, 1000));
  EXPECT_EQ(std::tie(s[1].y, s[1].h), std::make_tuple(1000, 1200));
  EXPECT_EQ(std::tie(s[2].kind, s[2].text, s[2].x, s[2].y),
            std::make_tuple(std::string("text"), std::string("Hello"), 500, 200));
  EXPECT_EQ(std::tie(s[3].kind, s[3].text, s[3].y, s[3].w),
            std::make_tuple(std::string("field"), std::string("IND:Item"), 1050, 5000));
  EXPECT_TRUE(s[3].selected);
  EXPECT_FALSE(s[2].selected);
  EXPECT_EQ(std::tie(s[4].kind, s[4].x, s[4].background),
            std::make_tuple(std::string("box"), 125, int32_t{0x302010}));
  std::set<int> ids;
  for (const ui::Shape& shape : s) ids.insert(shape.id);
  EXPECT_EQ(ids.size(), s.size()) << "each shape its own number";
}

// A band grown by a one-line text of a large font is as tall on the canvas as in print: the
// band below it starts where it prints.
TEST(DesignShapes, ABandGrownByItsTextStartsTheNextBandWhereItPrints) {
  Layout l;
  l.margin_top = 15;
  Item big = text_item("Big", 0, 0, 100, 2);
  big.grow = true;
  big.font.size = 30;
  l.bands.push_back({BandKind::Title, 0, {}, {big}});
  l.bands.push_back({BandKind::Title, 5, {}, {text_item("Below", 0, 0)}});
  DesignModel m(l);
  m.set_line_height(&designer_line_height);
  const std::vector<ui::Shape> shapes = design_shapes(m);
  const Document doc = sample_pages(l, {});
  ASSERT_EQ(doc.pages.size(), 1u);
  double printed = -1;
  for (const DrawOp& op : doc.pages[0].ops)
    if (op.text == "Below") printed = op.rect.top() - l.margin_top;
  EXPECT_GT(printed, 10.0) << "a 30 pt line is over 10 mm";
  EXPECT_NEAR(shapes[1].y / 100.0, printed, 0.01);
}

// The preview binds every name of the dictionary to a sample and prints three lines.
TEST(DesignShapes, ThePreviewPrintsThreeSampleLines) {
  Layout l = small_layout();
  Item qnty;
  qnty.type = ItemType::Field;
  qnty.name = "IND:Qnty";
  qnty.picture = "@n-14.2";
  qnty.x = 60, qnty.w = 30, qnty.h = 5;
  l.bands[1].items.push_back(qnty);
  const Document doc = sample_pages(l, kDictionary);
  ASSERT_EQ(doc.pages.size(), 1u);
  int items = 0, numbers = 0;
  for (const DrawOp& op : doc.pages[0].ops) {
    items += op.text == "Item";
    numbers += op.text.find("1,234.50") != std::string::npos;
  }
  EXPECT_EQ(items, 3) << "the caption stands for a text";
  EXPECT_EQ(numbers, 3) << "a number of the picture";
}

// Arrows move the selection by the grid, Shift+arrows resize it, Ctrl+C and Ctrl+V copy it,
// Delete and Ctrl+X remove (with nothing selected they do nothing), Ctrl+Z and Ctrl+Y undo and
// redo; in the field tree the arrows keep their own meaning.
TEST_F(DesignerTest, CanvasKeysMoveResizeCopyPasteDeleteUndoAndRedo) {
  const ui::WindowId w = open(small_layout());
  ASSERT_NE(w, 0u);
  EXPECT_DONE(act(w, ui::ActionKind::Click, 6, 3));  // "Hello"
  struct Step {
    const char* key;
    size_t count;
    int x, y, width, height;  // the first item's shape
  };
  const Step steps[] = {
      {"Right", 2, 550, 200, 3000, 500},      {"Down", 2, 550, 250, 3000, 500},
      {"ShiftRight", 2, 550, 250, 3050, 500}, {"ShiftUp", 2, 550, 250, 3050, 450},
      {"CtrlC", 2, 550, 250, 3050, 450},      {"CtrlV", 3, 550, 250, 3050, 450},
      {"Delete", 2, 550, 250, 3050, 450},     {"CtrlX", 2, 550, 250, 3050, 450},
      {"click", 2, 550, 250, 3050, 450},      {"CtrlX", 1, 0, 1050, 5000, 500},
      {"CtrlZ", 2, 550, 250, 3050, 450},      {"CtrlZ", 3, 550, 250, 3050, 450},
      {"CtrlY", 2, 550, 250, 3050, 450},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.key);
    if (std::string(s.key) == "click") {
      EXPECT_DONE(act(w, ui::ActionKind::Click, 6, 3));
    } else {
      EXPECT_DONE(user_->key(w, "?CANVAS", s.key, kWait));
    }
    EXPECT_TRUE(user_->dialogs().empty()) << "nothing selected: nothing to say";
    const std::vector<ui::Shape> now = items(w);
    ASSERT_EQ(now.size(), s.count);
    EXPECT_EQ(std::tie(now[0].x, now[0].y, now[0].w, now[0].h),
              std::tie(s.x, s.y, s.width, s.height));
  }
  // Down in the tree moves its selection, not the item.
  const std::vector<ui::Shape> before = items(w);
  EXPECT_DONE(user_->pick(w, "?FIELDS", 1, kWait));
  EXPECT_DONE(user_->key(w, "?FIELDS", "Down", kWait));
  EXPECT_EQ(items(w), before);
  EXPECT_EQ(control(w, "?FIELDS").choice, 2);
}

// A dictionary field dropped from the tree lands where it was dropped; a row that is not a field
// (a file, a root) places nothing. A double click puts the focus on the item's panel, whose
// values change the item.
TEST_F(DesignerTest, FieldsDropFromTheTreeAndThePanelChangesTheItem) {
  const ui::WindowId w = open(small_layout());
  ASSERT_NE(w, 0u);
  const int list = control(w, "?FIELDS").id;
  auto drop = [&](int row, double x, double y) {
    ui::UserAction a;
    a.window = w;
    a.control = control(w, "?CANVAS").id;
    a.kind = ui::ActionKind::Drop;
    a.key = list;
    a.number = row;
    a.x = static_cast<int>(x * 100), a.y = static_cast<int>(y * 100);
    return user_->act(a, kWait);
  };
  // Rows: @ProcessedFiles, 'Invoices Details', Item, Qnty, @Others, @Data, Name, Date, ...
  std::vector<std::string> cells;
  EXPECT_DONE(user_->row(w, "?FIELDS", 7, cells));
  ASSERT_EQ(cells.size(), 1u);
  EXPECT_EQ(cells[0], "Name") << "a name without a caption shows its name";
  EXPECT_DONE(drop(1, 50, 5));
  EXPECT_DONE(drop(2, 50, 5));
  EXPECT_EQ(items(w).size(), 2u);
  EXPECT_DONE(drop(7, 100, 12));  // the detail band starts at 10 mm
  ASSERT_EQ(items(w).size(), 3u);
  const ui::Shape name = items(w).back();
  EXPECT_EQ(std::tie(name.kind, name.text, name.x, name.y),
            std::make_tuple(std::string("field"), std::string("Name"), 10000, 1200));
  EXPECT_TRUE(name.selected);

  EXPECT_DONE(act(w, ui::ActionKind::Double, 6, 3));
  ui::WindowState state;
  EXPECT_DONE(user_->window(w, state));
  EXPECT_EQ(state.focus, control(w, "?ITEMTEXT").id);
  EXPECT_DONE(user_->type(w, "?ITEMTEXT", "Good day", kWait));
  EXPECT_DONE(user_->type(w, "?ITEMX", "20", kWait));
  EXPECT_DONE(user_->check(w, "?ITEMBOLD", true, kWait));
  const ui::Shape hello = items(w).front();
  EXPECT_EQ(std::tie(hello.text, hello.x, hello.bold),
            std::make_tuple(std::string("Good day"), 2000, true));
  // Each change was one step back.
  EXPECT_DONE(user_->key(w, "?CANVAS", "CtrlZ", kWait));
  EXPECT_FALSE(items(w).front().bold);
  EXPECT_EQ(items(w).front().x, 2000);
}

// Closing with changes asks: Cancel keeps the designer, also when the program ends (the end is
// refused); No leaves the file as it was and answers cancelled; Yes saves and answers completed.
TEST_F(DesignerTest, ClosingWithChangesAsksAndCancelKeepsTheDesignerEvenWhenTheProgramEnds) {
  ui::WindowId w = open(small_layout());
  ASSERT_NE(w, 0u);
  const std::string before = file();
  EXPECT_DONE(act(w, ui::ActionKind::Click, 6, 3));
  EXPECT_DONE(user_->key(w, "?CANVAS", "Right", kWait));
  close_answering(w, "Cancel");
  EXPECT_DONE(user_->settle(w, kWait));
  EXPECT_TRUE(user_->is_open(w));
  std::atomic<int> ended{-1};
  std::thread ending([&] { ended = ui::close_down_other_threads(kWait) ? 1 : 0; });
  EXPECT_DONE(user_->wait_message("has changes", kWait));
  EXPECT_DONE(user_->answer_message("Cancel", kWait));
  ending.join();
  EXPECT_EQ(ended, 0) << "the end was refused";
  EXPECT_TRUE(user_->is_open(w));
  close_answering(w, "No");
  EXPECT_DONE(user_->wait_closed("Report Designer - t.rpt", kWait));
  EXPECT_TRUE(ui::join_procedure_threads(kWait));
  EXPECT_EQ(response_, 2);
  EXPECT_EQ(file(), before);

  w = open(small_layout());
  EXPECT_DONE(act(w, ui::ActionKind::Click, 6, 3));
  EXPECT_DONE(user_->key(w, "?CANVAS", "Right", kWait));
  close_answering(w, "Yes");
  EXPECT_DONE(user_->wait_closed("Report Designer - t.rpt", kWait));
  EXPECT_TRUE(ui::join_procedure_threads(kWait));
  EXPECT_EQ(response_, 1);
  std::string error;
  const auto saved = load_layout(path(), error);
  ASSERT_TRUE(saved) << error;
  EXPECT_EQ(saved->bands[0].items[0].x, 5.5);
}

// A layout of a report type without a filter would print every document's lines: saving it
// says so and saves only when the user insists.
TEST_F(DesignerTest, SavingATypedLayoutWithoutAFilterWarnsFirst) {
  Layout l = small_layout();
  l.filter.clear();
  const ui::WindowId w = open(l);
  ASSERT_NE(w, 0u);
  const std::string before = file();
  EXPECT_DONE(act(w, ui::ActionKind::Click, 6, 3));
  EXPECT_DONE(user_->key(w, "?CANVAS", "Right", kWait));
  for (const char* answer : {"No", "Yes"}) {
    SCOPED_TRACE(answer);
    EXPECT_DONE(user_->menu(w, "File|Save", kWait));
    EXPECT_DONE(user_->wait_message("no filter", kWait));
    EXPECT_DONE(user_->answer_message(answer, kWait));
    EXPECT_DONE(user_->settle(w, kWait));
    EXPECT_EQ(file() == before, std::string(answer) == "No");
  }
  EXPECT_DONE(user_->close(w, kWait));  // saved: no question
  EXPECT_DONE(user_->wait_closed("Report Designer - t.rpt", kWait));
  EXPECT_TRUE(ui::join_procedure_threads(kWait));
  EXPECT_EQ(response_, 1);
}

// With the program's style object: the toolbar shows the style's icons by name, the formatter
// window's "&About" is hidden and Alt and F10 are its alert keys.
TEST_F(DesignerTest, TheWindowTakesTheStylesIconsAndHidesAbout) {
  GlobalReportStyle style;
  FRB.STYLECLASS.store(&style);
  const ui::WindowId w = open(small_layout());
  ASSERT_NE(w, 0u);
  EXPECT_EQ(control(w, "?ALIGNLEFT").icon, "~b_AlignLeft.ICO");
  EXPECT_EQ(control(w, "?TOOLSAVE").icon, "~b_SaveFile.ICO");
  EXPECT_TRUE(control(w, "?ABOUT").hidden);
  std::vector<std::string> cells;
  EXPECT_DONE(user_->row(w, "?FIELDS", 1, cells));
  ui::ControlState tree = control(w, "?FIELDS");
  ASSERT_GE(tree.rows.size(), 3u);
  EXPECT_EQ(tree.rows[0].cells[0].icon, "~b_Root.ICO");
  EXPECT_EQ(tree.rows[1].cells[0].icon, "~b_Relation.ICO");
  EXPECT_EQ(tree.rows[2].cells[0].icon, "~b_Field.ICO");
  ui::WindowState state;
  EXPECT_DONE(user_->window(w, state));
  EXPECT_NE(std::find(state.alerts.begin(), state.alerts.end(), kAltAlone), state.alerts.end());
  EXPECT_NE(std::find(state.alerts.begin(), state.alerts.end(), ui::key::F10), state.alerts.end());
  EXPECT_DONE(user_->close(w, kWait));
}

}  // namespace
}  // namespace tarnuvo::report
