// The designer's model: every command undoes to the very layout it started from, refuses what
// the loader would refuse, and hits, selects and drags as the canvas reports it.
#include "platform/report/design_model.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "layout_corpus.h"
#include "platform/report/layout_writer.h"

namespace tarnuvo::report {
namespace {

Layout shipped(const char* name) {
  std::string error;
  auto l = load_layout(std::string(TARNUVO_LAYOUTS_DIR) + "/" + name, error);
  EXPECT_TRUE(l) << name << ": " << error;
  return l ? *l : Layout{};
}

Item text_item(double x, double y, double w, double h, std::string text) {
  Item it;
  it.x = x;
  it.y = y;
  it.w = w;
  it.h = h;
  it.text = std::move(text);
  return it;
}

// Two bands: a title 20 mm high and a detail 10 mm high, three texts in the title.
Layout small_layout() {
  Layout l;
  l.type = "Invoice";
  l.filter = "N = 1";
  Band title;
  title.kind = BandKind::Title;
  title.height = 20;
  title.items = {text_item(10, 2, 20, 5, "A"), text_item(40, 6, 30, 5, "B"),
                 text_item(90, 10, 10, 8, "C")};
  Band detail;
  detail.kind = BandKind::Detail;
  detail.height = 10;
  detail.items = {text_item(0, 0, 50, 5, "D")};
  l.bands = {title, detail};
  return l;
}

// Each command applied to the shipped invoice with two items selected, then undone and redone:
// the undo gives back the layout byte for byte, the redo the command's result.
TEST(DesignModel, EveryCommandUndoesToTheLayoutItStartedFrom) {
  using Command = std::function<bool(DesignModel&)>;
  auto item_with = [](std::function<void(Item&)> change) {
    return [change](DesignModel& m) {
      Item it = m.layout().bands[0].items[1];
      change(it);
      return m.set_item({0, 1}, it);
    };
  };
  auto insert = [](ItemType t, const char* text) {
    return [t, text](DesignModel& m) {
      Item it = text_item(12, 3, 20, 5, text);
      it.type = t;
      if (t == ItemType::Expr) it.expr = "1 + 1";
      return m.insert_item(1, it);
    };
  };
  const struct {
    const char* name;
    Command run;
  } commands[] = {
      {"insert field", [](DesignModel& m) { return m.insert_field(0, 100, 4, "Site", "@s99"); }},
      {"insert text", insert(ItemType::Text, "Hello")},
      {"insert expr", insert(ItemType::Expr, "")},
      {"insert line", insert(ItemType::Line, "")},
      {"insert box", insert(ItemType::Box, "")},
      {"insert image", insert(ItemType::Image, "logo.png")},
      {"insert page", insert(ItemType::Page, "Page {n} of {m}")},
      {"insert date", insert(ItemType::Date, "")},
      {"drop field", [](DesignModel& m) { return m.drop_field("Contact", "", 30, 40); }},
      {"delete", [](DesignModel& m) { return m.delete_selection(); }},
      {"move", [](DesignModel& m) { return m.move_selection(3, -1); }},
      {"resize", [](DesignModel& m) { return m.resize_selection(2, 1.5); }},
      {"band height", [](DesignModel& m) { return m.set_band_height(0, 25); }},
      {"align left", [](DesignModel& m) { return m.align(AlignHow::Left); }},
      {"align right", [](DesignModel& m) { return m.align(AlignHow::Right); }},
      {"align top", [](DesignModel& m) { return m.align(AlignHow::Top); }},
      {"align bottom", [](DesignModel& m) { return m.align(AlignHow::Bottom); }},
      {"align center", [](DesignModel& m) { return m.align(AlignHow::Center); }},
      {"align middle", [](DesignModel& m) { return m.align(AlignHow::Middle); }},
      {"same width", [](DesignModel& m) { return m.same_size(SizeHow::Width); }},
      {"same height", [](DesignModel& m) { return m.same_size(SizeHow::Height); }},
      {"same size", [](DesignModel& m) { return m.same_size(SizeHow::Both); }},
      {"spread across",
       [](DesignModel& m) {
         m.select({0, 5}, SelectHow::Add);
         return m.spread(Direction::Across);
       }},
      {"spread down",
       [](DesignModel& m) {
         m.select({0, 5}, SelectHow::Add);
         return m.spread(Direction::Down);
       }},
      {"forward", [](DesignModel& m) { return m.bring_forward(); }},
      {"back", [](DesignModel& m) { return m.send_back(); }},
      {"font", item_with([](Item& it) {
         it.font = {"DejaVu Serif", 12, true, true, true};
       })},
      {"borders", item_with([](Item& it) { it.border_left = it.border_bottom = true; })},
      {"alignment", item_with([](Item& it) {
         it.align = HAlign::Center;
         it.valign = VAlign::Bottom;
       })},
      {"wrap and grow", item_with([](Item& it) { it.wrap = it.grow = true; })},
      {"hide if", item_with([](Item& it) { it.hide_if = "CLIP(Name) = ''"; })},
      {"fill and pen", item_with([](Item& it) {
         it.fill = "#102030";
         it.pen = 0.5;
       })},
      {"picture and text", item_with([](Item& it) {
         it.picture = "@s20";
         it.text = "Changed";
       })},
      {"report properties",
       [](DesignModel& m) {
         ReportProperties p = m.properties();
         p.name = "Other";
         p.filter = "=1";
         p.order = "-A";
         p.margin_left = 20;
         p.landscape = true;
         p.printer = "Office";
         return m.set_properties(p);
       }},
      {"cut", [](DesignModel& m) { return m.cut(); }},
      {"copy and paste", [](DesignModel& m) { return m.copy() && m.paste(); }},
      {"paste into another band", [](DesignModel& m) { return m.copy() && m.paste(9); }},
  };
  const Layout invoice = shipped("invoice.rpt");
  ASSERT_GE(invoice.bands.size(), 10u);
  for (const auto& c : commands) {
    SCOPED_TRACE(c.name);
    DesignModel m(invoice);
    m.set_grid(0);
    m.select({0, 0});
    m.select({0, 1}, SelectHow::Add);
    m.select({0, 4}, SelectHow::Add);
    const std::string before = layout_json(m.layout());
    ASSERT_TRUE(c.run(m)) << m.error();
    const std::string after = layout_json(m.layout());
    EXPECT_NE(after, before);
    EXPECT_TRUE(m.unsaved());
    ASSERT_TRUE(m.undo());
    EXPECT_EQ(layout_json(m.layout()), before);
    EXPECT_FALSE(m.unsaved());
    EXPECT_FALSE(m.can_undo());
    ASSERT_TRUE(m.redo());
    EXPECT_EQ(layout_json(m.layout()), after);
    // What the command made is a layout that loads again.
    std::string error;
    EXPECT_TRUE(parse_layout(after, error)) << error;
  }
}

TEST(DesignModel, AlignMovesEachSelectedItemToTheOutermostEdgeOrTheFirstOnesCentre) {
  // A (10,2 20x5), B (40,6 30x5) in the title; D (0,0 50x5) in the detail, which starts at 20.
  const struct {
    AlignHow how;
    double ax, ay, bx, by, dx, dy;
  } cases[] = {
      {AlignHow::Left, 0, 2, 0, 6, 0, 0},     {AlignHow::Right, 50, 2, 40, 6, 20, 0},
      {AlignHow::Top, 10, 2, 40, 2, 0, -18},  {AlignHow::Bottom, 10, 20, 40, 20, 0, 0},
      {AlignHow::Center, 10, 2, 5, 6, -5, 0}, {AlignHow::Middle, 10, 2, 40, 2, 0, -18},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.how));
    DesignModel m(small_layout());
    m.select({0, 0});
    m.select({0, 1}, SelectHow::Add);
    m.select({1, 0}, SelectHow::Add);
    ASSERT_TRUE(m.align(c.how)) << m.error();
    const auto& l = m.layout();
    EXPECT_DOUBLE_EQ(l.bands[0].items[0].x, c.ax);
    EXPECT_DOUBLE_EQ(l.bands[0].items[0].y, c.ay);
    EXPECT_DOUBLE_EQ(l.bands[0].items[1].x, c.bx);
    EXPECT_DOUBLE_EQ(l.bands[0].items[1].y, c.by);
    EXPECT_DOUBLE_EQ(l.bands[1].items[0].x, c.dx);
    EXPECT_DOUBLE_EQ(l.bands[1].items[0].y, c.dy);
  }
}

TEST(DesignModel, SpreadLeavesEqualGapsBetweenTheOutermostItems) {
  DesignModel m(small_layout());
  // A 10..30, B 40..70, C 90..100: 60 mm of items in 90 mm, two gaps of 15.
  m.select({0, 2});
  m.select({0, 0}, SelectHow::Add);
  m.select({0, 1}, SelectHow::Add);
  ASSERT_TRUE(m.spread(Direction::Across));
  EXPECT_DOUBLE_EQ(m.layout().bands[0].items[0].x, 10);
  EXPECT_DOUBLE_EQ(m.layout().bands[0].items[1].x, 45);
  EXPECT_DOUBLE_EQ(m.layout().bands[0].items[2].x, 90);
  // Down: A 2..7, B 6..11, C 10..18: 18 mm of items in 16, gaps of -1.
  ASSERT_TRUE(m.spread(Direction::Down));
  EXPECT_DOUBLE_EQ(m.layout().bands[0].items[1].y, 6);
  EXPECT_DOUBLE_EQ(m.layout().bands[0].items[2].y, 10);
  m.clear_selection();
  m.select({0, 0});
  m.select({0, 1}, SelectHow::Add);
  EXPECT_FALSE(m.spread(Direction::Across));
  EXPECT_NE(m.error().find("three"), std::string::npos);
}

// A command whose result the loader would refuse changes nothing and adds no undo step, so the
// layout the designer saves always loads again.
TEST(DesignModel, CommandsTheLoaderWouldRefuseChangeNothing) {
  using Command = std::function<bool(DesignModel&)>;
  auto with_first = [](std::function<void(Item&)> change) {
    return [change](DesignModel& m) {
      Item it = m.layout().bands[0].items[0];
      change(it);
      return m.set_item({0, 0}, it);
    };
  };
  auto fill_band = [](size_t n) {
    return [n](DesignModel& m) {
      for (size_t i = 0; i < n; ++i)
        if (!m.insert_item(1, text_item(0, 0, 1, 1, "x"))) return false;
      return true;
    };
  };
  const struct {
    const char* name;
    Command run;
    const char* reason;
  } cases[] = {
      {"moved far off", [](DesignModel& m) { return m.move_selection(0, 5000); }, "too far"},
      {"grown past the cap", [](DesignModel& m) { return m.resize_selection(4000, 0); },
       "too large"},
      {"band too tall", [](DesignModel& m) { return m.set_band_height(0, 2001); }, "height"},
      {"font too small", with_first([](Item& it) { it.font.size = 1; }), "font size"},
      {"text too long", with_first([](Item& it) { it.text.assign(kMaxTextBytes + 1, 'x'); }),
       "too long"},
      {"image outside", with_first([](Item& it) {
         it.type = ItemType::Image;
         it.text = "../secret.png";
       }),
       "beside the layout"},
      {"field without name", with_first([](Item& it) { it.type = ItemType::Field; }),
       "needs a name"},
      {"bad fill", with_first([](Item& it) { it.fill = "red"; }), "#rrggbb"},
      {"negative size", with_first([](Item& it) { it.w = -1; }), "negative"},
      {"margins leave no room",
       [](DesignModel& m) {
         ReportProperties p = m.properties();
         p.margin_left = 110;
         p.margin_right = 100;
         return m.set_properties(p);
       },
       "no room"},
      {"a band too full", fill_band(kMaxItemsPerBand), "too many items"},
      {"a file too large",
       [](DesignModel& m) {
         // Texts of quotes, each written twice as long: filled to just under the file's cap.
         const Item big = text_item(0, 0, 1, 1, std::string(kMaxTextBytes, '"'));
         Layout l = m.layout();
         const size_t empty = layout_json(l).size();
         l.bands[0].items.push_back(big);
         const size_t each = layout_json(l).size() - empty;
         for (size_t n = (kMaxLayoutBytes - empty) / each - 1; n > 0; --n)
           l.bands[n % 2].items.push_back(big);
         EXPECT_LE(layout_json(l).size(), kMaxLayoutBytes);
         m.reset(l);
         return m.insert_item(0, big) && m.insert_item(1, big);
       },
       "too large"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DesignModel m(small_layout());
    m.select({0, 0});
    const bool ok = c.run(m);
    EXPECT_FALSE(ok);
    EXPECT_NE(m.error().find(c.reason), std::string::npos) << m.error();
    // Whatever applied before the refusal still loads; the refused step left no trace.
    const std::string json = layout_json(m.layout());
    std::string error;
    EXPECT_TRUE(parse_layout(json, error)) << error;
    EXPECT_TRUE(DesignModel::refusal(m.layout()).empty());
  }
  // The caps across bands: the whole layout's count.
  Layout many;
  for (size_t b = 0; b < kMaxItems / kMaxItemsPerBand; ++b) {
    Band band;
    band.items.assign(kMaxItemsPerBand, text_item(0, 0, 1, 1, "x"));
    many.bands.push_back(band);
  }
  many.bands.push_back(Band{});
  DesignModel m(many);
  EXPECT_FALSE(m.insert_item(many.bands.size() - 1, text_item(0, 0, 1, 1, "x")));
  EXPECT_NE(m.error().find("too many items"), std::string::npos) << m.error();
  EXPECT_FALSE(m.can_undo());
}

// Every layout the loader accepts, the shipped ones and whatever of the loader's fuzz corpus
// it lets through, is written back by layout_json to text that reads as the same layout, and
// the model takes it as it stands.
TEST(DesignModel, ShippedAndFuzzedLayoutsRoundTripThroughTheWriter) {
  std::vector<std::string> texts = test::mutated_layouts(1500);
  texts.push_back(test::kGoodLayout);
  for (const char* name : {"invoice.rpt", "quotation.rpt", "project.rpt"})
    texts.push_back(layout_json(shipped(name)));
  int loaded = 0;
  for (const std::string& text : texts) {
    std::string error;
    auto l = parse_layout(text, error);
    if (!l) continue;
    ++loaded;
    EXPECT_EQ(DesignModel::refusal(*l), "") << text;
    const std::string once = layout_json(*l);
    auto again = parse_layout(once, error);
    ASSERT_TRUE(again) << error << "\n" << text;
    EXPECT_EQ(layout_json(*again), once) << text;
  }
  EXPECT_GT(loaded, 4);
}

TEST(DesignModel, HitFindsTheFrontItemThenABandsEdgeThenTheBand) {
  Layout l = small_layout();
  l.bands[0].items.push_back(text_item(15, 3, 5, 2, "front"));  // over A
  Item line = text_item(0, 4, 100, 0, "");
  line.type = ItemType::Line;
  l.bands[1].items.push_back(line);
  DesignModel m(l);
  const struct {
    double x, y;
    Hit::Kind kind;
    ItemRef ref;
  } cases[] = {
      {12, 3, Hit::Kind::Item, {0, 0}},         // A alone
      {16, 4, Hit::Kind::Item, {0, 3}},         // the front item over A
      {45, 8, Hit::Kind::Item, {0, 1}},         // B
      {60, 19.5, Hit::Kind::BandEdge, {0, 0}},  // near the title's lower edge
      {60, 15, Hit::Kind::Band, {0, 0}},        // empty title
      {60, 24.5, Hit::Kind::Item, {1, 1}},      // within reach of the detail's line
      {60, 27, Hit::Kind::Band, {1, 0}},       {60, 30.2, Hit::Kind::BandEdge, {1, 0}},
      {60, 40, Hit::Kind::Nothing, {0, 0}},  // below the last band
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    const Hit h = m.hit(c.x, c.y);
    EXPECT_EQ(h.kind, c.kind);
    if (h.kind != Hit::Kind::Nothing) {
      EXPECT_EQ(h.ref.band, c.ref.band);
    }
    if (h.kind == Hit::Kind::Item) {
      EXPECT_EQ(h.ref.item, c.ref.item);
    }
  }
}

TEST(DesignModel, ClicksSelectShiftAddsCtrlTogglesAnEmptyPlaceClears) {
  DesignModel m(small_layout());
  m.click(12, 3);
  EXPECT_EQ(m.selection(), (std::vector<ItemRef>{{0, 0}}));
  m.click(45, 8, SelectHow::Add);
  m.click(45, 8, SelectHow::Add);  // Shift again keeps it
  EXPECT_EQ(m.selection(), (std::vector<ItemRef>{{0, 0}, {0, 1}}));
  m.click(12, 3, SelectHow::Toggle);
  EXPECT_EQ(m.selection(), (std::vector<ItemRef>{{0, 1}}));
  m.click(60, 15, SelectHow::Add);  // Shift on nothing keeps the selection
  EXPECT_EQ(m.selection().size(), 1u);
  m.click(60, 15);
  EXPECT_TRUE(m.selection().empty());
}

TEST(DesignModel, DragMovesOnTheGridSetsABandsHeightOrSelectsARectangle) {
  DesignModel m(small_layout());
  // From A, 10.3 mm right: A lands on the half-millimetre grid, B (selected with it) follows.
  m.click(45, 8);
  m.click(12, 3, SelectHow::Add);
  ASSERT_TRUE(m.drag(45, 8, 55.3, 8.1));
  EXPECT_DOUBLE_EQ(m.layout().bands[0].items[1].x, 50.5);
  EXPECT_DOUBLE_EQ(m.layout().bands[0].items[0].x, 20.5);
  EXPECT_DOUBLE_EQ(m.layout().bands[0].items[1].y, 6);
  // A press on an unselected item selects it alone and moves only it.
  ASSERT_TRUE(m.drag(95, 12, 95, 14));
  EXPECT_EQ(m.selection(), (std::vector<ItemRef>{{0, 2}}));
  EXPECT_DOUBLE_EQ(m.layout().bands[0].items[2].y, 12);
  // The title's edge, pulled down to 24.2: the band is 24 high, the detail starts there.
  ASSERT_TRUE(m.drag(60, 20, 60, 24.2));
  EXPECT_DOUBLE_EQ(m.layout().bands[0].height, 24);
  EXPECT_DOUBLE_EQ(m.band_top(1), 24);
  // A rectangle over empty places selects what it touches, and is no undo step.
  const size_t steps = 3;
  ASSERT_TRUE(m.drag(1, 1, 55, 10));
  EXPECT_EQ(m.selection(), (std::vector<ItemRef>{{0, 0}, {0, 1}}));
  for (size_t i = 0; i < steps; ++i) EXPECT_TRUE(m.undo());
  EXPECT_FALSE(m.can_undo());
  EXPECT_EQ(layout_json(m.layout()), layout_json(small_layout()));
}

// The designer's own scenario: a field dropped, dragged, aligned with another, two undos and
// one redo leave the drag done and the alignment undone.
TEST(DesignModel, DropDragAlignThenUndoTwiceRedoOnce) {
  DesignModel m(shipped("invoice.rpt"));
  ASSERT_TRUE(m.drop_field("Site", "", 100, 44));
  const ItemRef site = m.selection().at(0);
  ASSERT_TRUE(m.drag(101, 45, 111, 45));
  const double contact_y = m.band_top(3);  // the fourth title band holds Contact
  m.click(1, contact_y + 1.5, SelectHow::Add);
  ASSERT_EQ(m.selection().size(), 2u);
  ASSERT_TRUE(m.align(AlignHow::Left));
  EXPECT_DOUBLE_EQ(m.layout().bands[site.band].items[site.item].x, 0);
  ASSERT_TRUE(m.undo());
  ASSERT_TRUE(m.undo());
  ASSERT_TRUE(m.redo());
  const Item& placed = m.layout().bands[site.band].items[site.item];
  EXPECT_EQ(placed.name, "Site");
  EXPECT_DOUBLE_EQ(placed.x, 110);
  EXPECT_DOUBLE_EQ(m.band_top(site.band) + placed.y, 44);
  EXPECT_DOUBLE_EQ(m.layout().bands[3].items[0].x, 0);
  EXPECT_EQ(m.layout().bands[3].items[0].name, "Contact");
}

TEST(DesignModel, UnsavedIsTheUndoPositionAwayFromTheSavedOne) {
  DesignModel m(small_layout());
  EXPECT_FALSE(m.unsaved());
  m.select({0, 0});
  ASSERT_TRUE(m.move_selection(1, 0));
  EXPECT_TRUE(m.unsaved());
  m.mark_saved();
  EXPECT_FALSE(m.unsaved());
  ASSERT_TRUE(m.undo());
  EXPECT_TRUE(m.unsaved());
  ASSERT_TRUE(m.redo());
  EXPECT_FALSE(m.unsaved());
  // Undo, then another command: the saved state is gone from the history for good.
  ASSERT_TRUE(m.undo());
  ASSERT_TRUE(m.move_selection(0, 1));
  EXPECT_TRUE(m.unsaved());
  ASSERT_TRUE(m.undo());
  EXPECT_TRUE(m.unsaved());  // the original, not the saved one
  EXPECT_FALSE(m.redo() && !m.unsaved());
  // Copying changes nothing to save.
  DesignModel n(small_layout());
  n.select({0, 0});
  ASSERT_TRUE(n.copy());
  EXPECT_FALSE(n.unsaved());
  EXPECT_FALSE(n.can_undo());
}

TEST(DesignModel, ChecksNameEveryTextThatWouldNotPrint) {
  const std::string dictionary =
      "@ProcessedFiles|1|0|Print_Invoice||'Invoice Details'|2|-1|Invoice_Details||"
      "Item|5|2|IND:Item|@s169|@Others|1|0| ||@Data|2|-1| ||Name|5|2|Name|@s100|";
  const struct {
    const char* name;
    std::function<void(Layout&)> change;
    const char* found;  // empty: no problem
  } cases[] = {
      {"good", [](Layout&) {}, ""},
      {"filter expression", [](Layout& l) { l.filter = "=(1 +"; }, "filter's expression"},
      {"plain filter", [](Layout& l) { l.filter = "N = = 1"; }, "The filter:"},
      {"order part", [](Layout& l) { l.order = "+Name, -(X"; }, "order part \"(X\""},
      {"expression item",
       [](Layout& l) {
         l.bands[1].items[0].type = ItemType::Expr;
         l.bands[1].items[0].expr = "'a' &";
       },
       "detail band 2, item 1"},
      {"hide if", [](Layout& l) { l.bands[0].items[0].hide_if = "CLIP("; }, "hide-if"},
      {"field name",
       [](Layout& l) {
         l.bands[0].items[0].type = ItemType::Field;
         l.bands[0].items[0].name = "Nmae";
       },
       "\"Nmae\" is not in the report's dictionary"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Layout l = small_layout();
    l.bands[0].items[1].type = ItemType::Field;
    l.bands[0].items[1].name = "Name";
    c.change(l);
    const auto found = DesignModel(l).check(dictionary);
    if (*c.found == 0) {
      EXPECT_TRUE(found.empty()) << found.front();
    } else {
      ASSERT_EQ(found.size(), 1u);
      EXPECT_NE(found[0].find(c.found), std::string::npos) << found[0];
    }
  }
  Layout l = small_layout();
  EXPECT_FALSE(DesignModel(l).typed_without_filter());
  l.filter = "  ";
  EXPECT_TRUE(DesignModel(l).typed_without_filter());
  l.type.clear();
  EXPECT_FALSE(DesignModel(l).typed_without_filter());
}

TEST(DesignModel, TheDictionaryReadsInRecordsOfFive) {
  const auto d = parse_dictionary(
      "@ProcessedFiles|1|0|Print_Quotations||'Quote Details'|2|-1|Quote_Details||"
      "Quote Number|5|2|QDET:Quote_Number|@P###-###P|@Others|1|0| ||@Data|2|-1| ||"
      "Cut|5|2|");
  ASSERT_EQ(d.size(), 5u);
  EXPECT_EQ(d[0].text, "@ProcessedFiles");
  EXPECT_EQ(d[0].name, "Print_Quotations");
  EXPECT_EQ(d[1].level, 2);
  EXPECT_EQ(d[1].kind, -1);
  EXPECT_EQ(d[2].name, "QDET:Quote_Number");
  EXPECT_EQ(d[2].picture, "@P###-###P");
  EXPECT_EQ(d[2].kind, 2);
  EXPECT_EQ(d[4].text, "@Data");
}

}  // namespace
}  // namespace tarnuvo::report
