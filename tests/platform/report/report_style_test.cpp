// The style object the engine's windows take their look from: what it loads, how it restyles a
// window, and where it translates keys.
#include "platform/report/report_style.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "platform/present/headless/headless_presenter.h"
#include "platform/ui/events.h"
#include "platform/ui/window.h"

namespace tarnuvo::report {
namespace {

class ReportStyleTest : public ::testing::Test {
 protected:
  void SetUp() override { user_ = present::HeadlessPresenter::connect(); }
  void TearDown() override { user_->disconnect(); }
  std::shared_ptr<present::HeadlessPresenter> user_;
};

TEST_F(ReportStyleTest, LoadsItsValuesAndThe37IconsInOrderThenCountsAsLoaded) {
  GlobalReportStyle style;
  EXPECT_EQ(style.INITIALIZED.load(), 0);
  style.LoadStyle();
  EXPECT_EQ(style.INITIALIZED.load(), 1);
  EXPECT_EQ(style.ENTRYCONTROLSCOLOR, 0x0FFFFF0);
  EXPECT_EQ(style.LISTCONTROLSCOLOR, 0x0FFF0F0);
  EXPECT_EQ(style.APPFRAMEBACKIMAGE, "~FRBmainback.gif");
  EXPECT_EQ(style.OTHERWINBACKIMAGE, "~FRBwinback.gif");
  const auto icons = style.icons();
  ASSERT_EQ(icons.size(), static_cast<size_t>(kStyleIconCount));
  EXPECT_EQ(icons.front(), (std::pair<std::string, std::string>{"~b_AlignBoth.ICO", "AlignBoth"}));
  EXPECT_EQ(icons[18], (std::pair<std::string, std::string>{"~b_Field.ICO", "Field"}));
  EXPECT_EQ(icons.back(), (std::pair<std::string, std::string>{"~b_Select.ICO", "Select"}));
  // The registered order is the names' alphabetical order, each file named after its icon.
  EXPECT_TRUE(std::is_sorted(icons.begin(), icons.end(),
                             [](const auto& a, const auto& b) { return a.second < b.second; }));
  for (const auto& [file, name] : icons) EXPECT_EQ(file, "~b_" + name + ".ICO");
  EXPECT_EQ(style.icon("Relation1M"), "~b_Relation1M.ICO");
  // Every icon is drawn: the files are ours, in the resources.
  for (const auto& [file, name] : icons)
    EXPECT_TRUE(
        std::filesystem::is_regular_file(std::string(TARNUVO_RESOURCES_DIR) + "/" + file.substr(1)))
        << file;
}

// A window as the engine's windows are built: a menu with "&About", a sheet whose tab holds
// controls of every kind, a group and an option, and controls placed on the window itself.
struct Sample {
  ui::Window w;
  int about, other_item, prompt_on_window, string_on_window, prompt_in_tab, string_in_tab,
      check_in_tab, entry_in_tab, group_in_tab, prompt_in_group, button_in_group, option,
      radio_in_option, option_in_group;
  explicit Sample(const std::string& name) : w(name, name) {
    w.menu("?FILEMENU", "&File", [&] {
      other_item = w.menu_item("?OPEN", "&Open");
      about = w.menu_item("?ABOUT", "&About");
    });
    prompt_on_window = w.prompt("?P1", "On the window");
    string_on_window = w.string("?S1", "On the window too");
    w.sheet("?SHEET", [&] {
      w.tab("?TAB1", "One", [&] {
        prompt_in_tab = w.prompt("?P2", "In a tab");
        string_in_tab = w.string("?S2", "Also");
        check_in_tab = w.check("?C2", "Check");
        entry_in_tab = w.entry("?E2", "@s10");
        group_in_tab = w.group("?G2", "Group", [&] {
          prompt_in_group = w.prompt("?P3", "In a group");
          button_in_group = w.button("?B3", "Button");
          option_in_group = w.option("?O3", "Inner", [&] { w.radio("?R4", "Yes", "Y"); });
        });
      });
    });
    option = w.option("?O5", "Choice", [&] { radio_in_option = w.radio("?R5", "A", "A"); });
  }
};

TEST_F(ReportStyleTest, AboutIsHiddenAndAltAndF10AlertedOnlyInTheFormatterWindow) {
  GlobalReportStyle style;
  for (const char* name : {kFormatterWindow, "FRB:ReportProperties", "WordPreview"}) {
    SCOPED_TRACE(name);
    const bool formatter = std::string(name) == kFormatterWindow;
    Sample s(name);
    ASSERT_TRUE(s.w.open());
    style.StyleWindow(name, s.w);
    EXPECT_EQ(s.w.at(s.about).hidden, formatter);
    EXPECT_FALSE(s.w.at(s.other_item).hidden);
    EXPECT_EQ(s.w.alerted(kAltAlone), formatter);
    EXPECT_EQ(s.w.alerted(ui::key::F10), formatter);
    // The first window loaded the style; the window opened for it is gone again.
    EXPECT_EQ(style.INITIALIZED.load(), 1);
    EXPECT_EQ(style.icons().size(), static_cast<size_t>(kStyleIconCount));
    EXPECT_TRUE(s.w.is_open());
    s.w.close();
  }
}

TEST_F(ReportStyleTest, OnlyLabelsAndBoxesInsideATabGroupOrOptionTakeTheWindowColour) {
  GlobalReportStyle style;
  Sample s("FRB:Dialog");
  ASSERT_TRUE(s.w.open());
  style.StyleWindow("FRB:Dialog", s.w);
  const struct {
    const char* what;
    int id;
    bool window_colour;
  } cases[] = {
      {"prompt on the window", s.prompt_on_window, false},
      {"string on the window", s.string_on_window, false},
      {"option on the window", s.option, false},
      {"prompt in a tab", s.prompt_in_tab, true},
      {"string in a tab", s.string_in_tab, true},
      {"check box in a tab", s.check_in_tab, true},
      {"entry in a tab", s.entry_in_tab, false},
      {"group in a tab", s.group_in_tab, true},
      {"prompt in a group", s.prompt_in_group, true},
      {"button in a group", s.button_in_group, false},
      {"option in a group", s.option_in_group, true},
      {"radio in an option", s.radio_in_option, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(s.w.at(c.id).background, c.window_colour ? ui::kWindowColor : ui::kDefaultColor);
  }
  s.w.close();
}

// An engine window as it opens takes the style's look: entries and texts its entry colour, lists
// its list colour (00BBGGRR, as every colour of the window model), the window its background
// picture; a colour the window set itself stays.
TEST_F(ReportStyleTest, AnEngineWindowTakesTheStylesColoursAndBackgroundPicture) {
  GlobalReportStyle style;
  FRB.STYLECLASS.store(&style);
  ui::Window w("FRB:ReportProperties", "Report Properties");
  const int entry = w.entry("?E", "@s10");
  const int text = w.text("?T", 3);
  const int list = w.list("?L", {{"Name", 40, ui::Align::Left, ""}});
  const int own = w.entry("?OWN", "@s10");
  const int prompt = w.prompt("?P", "Name:");
  w.at(own).background = 0x00FF00;
  ASSERT_TRUE(w.open());
  style_engine_window("FRB:ReportProperties", w);
  FRB.STYLECLASS.store(nullptr);
  EXPECT_EQ(w.at(entry).background, 0x0FFFFF0);
  EXPECT_EQ(w.at(text).background, 0x0FFFFF0);
  EXPECT_EQ(w.at(list).background, 0x0FFF0F0);
  EXPECT_EQ(w.at(own).background, 0x00FF00);
  EXPECT_EQ(w.at(prompt).background, ui::kDefaultColor);
  EXPECT_EQ(w.wallpaper(), "~FRBwinback.gif");
  w.close();
}

// Two windows opening at once on two threads: the first loads the style while the second has
// already entered StyleWindow; the second waits for that load instead of loading again.
TEST_F(ReportStyleTest, TwoThreadsOpeningWindowsAtOnceLoadTheStyleOnce) {
  class Counting : public GlobalReportStyle {
   public:
    void StyleWindow(const std::string& name, ui::Window& w) override {
      {
        std::lock_guard lock(m);
        ++entered;
      }
      changed.notify_all();
      GlobalReportStyle::StyleWindow(name, w);
    }
    void LoadStyle() override {
      std::unique_lock lock(m);
      ++loads;
      // Hold the load until the other thread is inside StyleWindow too (bounded).
      changed.wait_for(lock, std::chrono::seconds(10), [this] { return entered == 2; });
      lock.unlock();
      GlobalReportStyle::LoadStyle();
    }
    std::mutex m;
    std::condition_variable changed;
    int entered = 0, loads = 0;
  } style;
  auto open_one = [&style](const char* name) {
    ui::Window w(name, name);
    w.prompt("?P", "x");
    w.open();
    style.StyleWindow(name, w);
    EXPECT_EQ(style.INITIALIZED.load(), 1);
    EXPECT_EQ(style.icons().size(), static_cast<size_t>(kStyleIconCount));
    w.close();
  };
  std::thread a(open_one, kFormatterWindow), b(open_one, "WordPreview");
  a.join();
  b.join();
  EXPECT_EQ(style.entered, 2);
  EXPECT_EQ(style.loads, 1);
  EXPECT_EQ(style.icons().size(), static_cast<size_t>(kStyleIconCount));
}

// Alt pressed alone becomes F10, and F10 Alt+F, in the formatter window on the frame's thread;
// on any other thread, or in another window, the keys keep their meaning. (No engine window
// opens on the frame's thread in the program, so this is where it is tried.)
TEST_F(ReportStyleTest, OnlyTheFramesThreadTranslatesAltAndF10InTheFormatterWindow) {
  const struct {
    const char* name;
    bool frames_thread;
    std::vector<int> alerts_seen;
  } cases[] = {
      {kFormatterWindow, true, {kAltAlone, ui::key::F10}},
      {kFormatterWindow, false, {kAltAlone}},
      {"WordPreview", true, {kAltAlone}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " " << c.frames_thread);
    GlobalReportStyle style;
    ui::Window w(c.name, c.name);
    w.entry("?E", "@s10");
    ASSERT_TRUE(w.open());
    style.StyleWindow(c.name, w);
    w.alert(kAltAlone);  // the other windows register it here, so that it reaches the style
    style.frame_thread = c.frames_thread ? w.thread() : w.thread() + 1;
    w.press_key(kAltAlone);
    w.post(ui::EventCode::Completed);  // behind whatever the keys bring
    std::vector<int> seen;
    bool completed = false;
    while (!completed && w.accept()) {
      const ui::Event& e = w.event();
      if (e.code == ui::EventCode::Completed) {
        // Keys pressed while handling come behind the marker: one more marker behind them.
        if (std::find(seen.begin(), seen.end(), -1) == seen.end()) {
          seen.push_back(-1);
          w.post(ui::EventCode::Completed);
          continue;
        }
        completed = true;
      }
      if (e.code == ui::EventCode::AlertKey) {
        seen.push_back(e.key);
        EXPECT_EQ(style.HandleWindowEvent(c.name, w), 0);
      }
    }
    std::erase(seen, -1);
    EXPECT_EQ(seen, c.alerts_seen);
    w.close();
  }
}

}  // namespace
}  // namespace tarnuvo::report
