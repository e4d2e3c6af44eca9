// What the frame does around the windows, at the desktop with real events: a message box stands
// over the form that asked and has nothing to minimise or maximise; a file dialog shows a long
// name with its Size and Date columns whole; the Window menu lists the open windows and brings the
// one chosen in front; the about window puts each label right above its link.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTableWidget>
#include <QTest>
#include <QTreeView>
#include <atomic>
#include <fstream>

#include "platform/ui/dialogs.h"
#include "platform/ui/runtime.h"
#include "platform/ui/window.h"
#include "program_support.h"

namespace tarnuvo::present {
namespace {

constexpr int kWaitMs = kProgramWaitMs;

void save_screenshot(QWidget* w, const char* name) {
  const QString folder = qEnvironmentVariable("TARNUVO_SCREENSHOTS");
  if (!folder.isEmpty()) EXPECT_TRUE(w->grab().save(folder + "/" + name + ".png"));
}

// A window with one button that asks what `ask` asks, once per press.
void asking_window(const char* title, std::function<void()> ask) {
  ui::Window w(title, title);
  const int go = w.button("?ASK", "&Ask");
  if (!w.open()) return;
  while (w.accept()) {
    const ui::Event& e = w.event();
    if (e.code == ui::EventCode::CloseWindow || e.code == ui::EventCode::CloseDown) break;
    if (e.code == ui::EventCode::Accepted && e.control == go) ask();
  }
  w.close();
}

class FramePolish : public ProgramThroughQt {
 protected:
  void SetUp() override {
    ProgramThroughQt::SetUp();
    if (HasFatalFailure()) return;
    presenter_->frame()->resize(1360, 850);
    presenter_->frame()->show();
  }
};

TEST_F(FramePolish, AMessageBoxStandsOverTheFormThatAskedWithoutMinimiseOrMaximise) {
  ASSERT_NE(ui::start([] { asking_window("Asker", [] { ui::message("Saved.", "Asker"); }); }, 0),
            0);
  const ui::WindowId asker = wait_window("Asker");
  ASSERT_NE(asker, 0u);
  auto* sub = qobject_cast<QMdiSubWindow*>(presenter_->outer_widget(asker));
  ASSERT_NE(sub, nullptr);
  // Well away from the frame's middle.
  sub->move(0, 0);
  for (int round = 0; round < 2; ++round) {
    QTest::mouseClick(widget(asker, "?ASK"), Qt::LeftButton);
    QMessageBox* box = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (box = presenter_->message_box()) && box->isVisible(); }, kWaitMs));
    const QPoint form_middle = sub->mapToGlobal(sub->rect().center());
    const QPoint box_middle = box->frameGeometry().center();
    EXPECT_LE((box_middle - form_middle).manhattanLength(), 4)
        << "box at " << box_middle.x() << "," << box_middle.y() << ", form at " << form_middle.x()
        << "," << form_middle.y();
    const Qt::WindowFlags flags = box->windowFlags();
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    if (round == 0) save_screenshot(presenter_->frame(), "message_over_its_form");
    QTest::keyClick(box, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return presenter_->message_box() == nullptr; }, kWaitMs));
  }
  QTest::keyClick(widget(asker, "?ASK"), Qt::Key_Escape);
  EXPECT_TRUE(wait_gone("Asker"));
}

TEST_F(FramePolish, AFileDialogShowsALongNameWithItsSizeAndDateColumnsWhole) {
  { std::ofstream(folder_ / "Quotation # 12 Prepared for - Acme.pdf") << "x"; }
  std::atomic<bool> done{false};
  ASSERT_NE(ui::start(
                [&] {
                  asking_window("Saver", [&] {
                    (void)ui::file_dialog("Save PDF File", "PDF|*.PDF|All|*.*", true, "q.pdf");
                    done = true;
                  });
                },
                0),
            0);
  const ui::WindowId saver = wait_window("Saver");
  ASSERT_NE(saver, 0u);
  QTest::mouseClick(widget(saver, "?ASK"), Qt::LeftButton);
  QFileDialog* dialog = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        dialog = qobject_cast<QFileDialog*>(presenter_->dialog(ui::DialogKind::File));
        return dialog && dialog->isVisible();
      },
      kWaitMs));
  dialog->setDirectory(QString::fromStdString(folder_.string()));
  auto* tree = dialog->findChild<QTreeView*>("treeView");
  ASSERT_NE(tree, nullptr);
  ASSERT_TRUE(tree->isVisible()) << "the list with its columns shows";
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return tree->model()->rowCount(tree->rootIndex()) > 0 && tree->header()->count() >= 4;
      },
      kWaitMs));
  QHeaderView* header = tree->header();
  for (int column : {0, 1, 3}) {  // Name, Size, Date Modified
    SCOPED_TRACE(header->model()->headerData(column, Qt::Horizontal).toString().toStdString());
    // The widest text of the column, with the item's margins.
    auto needed = [&] {
      int widest = 0;
      const QAbstractItemModel* m = tree->model();
      for (int r = 0; r < m->rowCount(tree->rootIndex()); ++r) {
        const QString text = m->index(r, column, tree->rootIndex()).data().toString();
        widest = std::max(widest, tree->fontMetrics().horizontalAdvance(text));
      }
      return widest +
             2 * (tree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree) + 1);
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return header->sectionSize(column) >= needed(); }, kWaitMs))
        << "cut: " << header->sectionSize(column) << " of " << needed();
    EXPECT_LE(header->sectionViewportPosition(column) + header->sectionSize(column),
              tree->viewport()->width())
        << "out of sight";
  }
  save_screenshot(dialog, "file_dialog");
  QTest::keyClick(dialog, Qt::Key_Escape);
  ASSERT_TRUE(QTest::qWaitFor([&] { return done.load(); }, kWaitMs));
  QTest::keyClick(widget(saver, "?ASK"), Qt::Key_Escape);
  EXPECT_TRUE(wait_gone("Saver"));
}

TEST_F(FramePolish, TheWindowMenuListsTheOpenWindowsAndBringsTheChosenOneInFront) {
  ASSERT_NE(ui::start([] { asking_window("Customers", [] {}); }, 0), 0);
  const ui::WindowId customers = wait_window("Customers");
  ASSERT_NE(customers, 0u);
  ASSERT_NE(ui::start([] { asking_window("Products", [] {}); }, 0), 0);
  const ui::WindowId products = wait_window("Products");
  ASSERT_NE(products, 0u);
  auto* customers_sub = qobject_cast<QMdiSubWindow*>(presenter_->outer_widget(customers));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return presenter_->mdi_area()->activeSubWindow() == presenter_->outer_widget(products);
      },
      kWaitMs));
  // Alt+W opens the Window menu (the window in front has no W of its own).
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_W, Qt::AltModifier);
  QMenu* menu = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; },
      kWaitMs));
  QStringList listed;
  QString checked;
  for (QAction* a : menu->actions()) {
    if (a->objectName() != "WindowItem") continue;
    listed << a->text();
    if (a->isChecked()) checked = a->text();
  }
  EXPECT_EQ(listed, (QStringList{"&1 Customers", "&2 Products"}));
  EXPECT_EQ(checked, "&2 Products") << "the window in front is checked";
  save_screenshot(presenter_->frame(), "window_menu");
  QTest::keyClick(menu, Qt::Key_1);
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return settle() && presenter_->mdi_area()->activeSubWindow() == customers_sub; },
      kWaitMs))
      << "Customers did not come in front";
  EXPECT_TRUE(close_all());
}

// Columns sized in dialog units show the texts they were sized for: "Alpha-num" in a 40-unit
// column, and a 56-unit "Project Number" header with the order's arrow beside it.
TEST_F(FramePolish, ColumnsSizedInDialogUnitsShowTheirTextsAndHeadersWhole) {
  ASSERT_NE(ui::start(
                [] {
                  ui::Window w("Columns", "Columns");
                  const int list = w.list("?LIST", {{"Project Number", 56, ui::Align::Left, "@s20"},
                                                    {"Picture", 40, ui::Align::Left, "@s30"},
                                                    {"Import Field", 42, ui::Align::Left, "@s50"},
                                                    {"Value", 150, ui::Align::Left, "@s255"}});
                  ui::ControlState& c = w.at(list);
                  for (const char* picture : {"Alpha-num", "Numeric", "Date"}) {
                    ui::Row row;
                    for (const char* text : {"000-001", picture, "ProductCode", "x"}) {
                      ui::Cell cell;
                      cell.text = text;
                      row.cells.push_back(cell);
                    }
                    c.rows.push_back(row);
                  }
                  c.sort_column = 1;
                  if (!w.open()) return;
                  while (w.accept()) {
                    if (w.event().code == ui::EventCode::CloseWindow) break;
                  }
                  w.close();
                },
                0),
            0);
  const ui::WindowId window = wait_window("Columns");
  ASSERT_NE(window, 0u);
  auto* table = widget<QTableWidget>(window, "?LIST");
  ASSERT_NE(table, nullptr);
  ASSERT_TRUE(settle());
  QHeaderView* header = table->horizontalHeader();
  ASSERT_TRUE(header->isSortIndicatorShown());
  const QFontMetrics fm = table->fontMetrics();
  // A cell's text has the item's margins on both sides.
  const int margins =
      2 * (table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1);
  for (int k = 0; k < 3; ++k) {
    const QString head = table->horizontalHeaderItem(k)->text();
    SCOPED_TRACE(head.toStdString());
    EXPECT_GE(header->sectionSize(k), header->sectionSizeHint(k)) << "the header is cut";
    for (int r = 0; r < table->rowCount(); ++r) {
      const QString text = table->item(r, k)->text();
      EXPECT_GE(header->sectionSize(k), fm.horizontalAdvance(text) + margins)
          << "\"" << text.toStdString() << "\" is cut";
    }
  }
  save_screenshot(presenter_->frame(), "columns");
  QTest::keyClick(table, Qt::Key_Escape);
  EXPECT_TRUE(wait_gone("Columns"));
}

// What keeps the about window from showing whole at once: a scroll bar on its body, a part out of
// sight ("" when none).
std::string about_window_problems(QtPresenter& p, ui::WindowId about) {
  for (int pass = 0; pass < 3; ++pass) QCoreApplication::processEvents();
  QWidget* body = p.window_widget(about);
  QWidget* port = body ? body->parentWidget() : nullptr;
  auto* area = qobject_cast<QScrollArea*>(port ? port->parentWidget() : nullptr);
  if (!area) return "not a window of the frame";
  std::string problems;
  if (area->verticalScrollBar()->isVisible()) problems += " scrolls up and down;";
  if (area->horizontalScrollBar()->isVisible()) problems += " scrolls sideways;";
  const QRect seen = area->viewport()->rect();
  for (const char* equate : {"?SPLASH_AREA", "?KESTROSITE", "?FACEBOOK"}) {
    QWidget* w = p.control(about, equate);
    if (!w || !seen.contains(QRect(w->mapTo(area->viewport(), QPoint(0, 0)), w->size()))) {
      problems += std::string(" ") + equate + " is out of sight;";
    }
  }
  return problems;
}

class AboutWindow : public ProgramThroughQt {
 protected:
  AboutWindow() : ProgramThroughQt(true) {}
};

TEST_F(AboutWindow, EachLabelStandsRightAboveItsLink) {
  ui::WindowId about = 0;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (about = presenter_->find_window("")) != 0; }, kWaitMs))
      << "the about window shows at start";
  const std::pair<const char*, const char*> pairs[] = {
      {"?STRING2", "?KESTROSITE"}, {"?STRING1", "?BRANTWELL_SITE"}, {"?STRING2:2", "?LIN"},
      {"?STRING2:3", "?TWITTER"},  {"?STRING2:4", "?YOUTUBE"},      {"?STRING2:5", "?FACEBOOK"}};
  std::vector<QWidget*> order;
  for (const auto& [label, link] : pairs) {
    QWidget* l = presenter_->control(about, label);
    QWidget* k = presenter_->control(about, link);
    ASSERT_TRUE(l && k) << label << " " << link;
    order.push_back(l);
    order.push_back(k);
  }
  // Shown whole in the 900x700 frame it opens in at start, the frame's menus and toolbar laid
  // out after it opened.
  EXPECT_EQ(about_window_problems(*presenter_, about), "");
  // Top to bottom: label, its link, the next label, its link ...
  QWidget* body = presenter_->window_widget(about);
  for (size_t i = 1; i < order.size(); ++i) {
    EXPECT_LT(order[i - 1]->mapTo(body, QPoint(0, 0)).y(), order[i]->mapTo(body, QPoint(0, 0)).y())
        << order[i - 1]->objectName().toStdString() << " is not above "
        << order[i]->objectName().toStdString();
  }
  save_screenshot(presenter_->frame(), "about_window");
}

// The about window from the Help menu, in frames the size a user may have: it shows whole at
// once (it closes by itself after a few seconds: it is measured as it first shows).
// At start it may open before the frame has its size: opened in a small frame that then grows,
// it grows too.
TEST_F(FramePolish, TheAboutWindowShowsWholeWithoutScrolling) {
  const std::pair<QSize, QSize> frames[] = {{QSize(900, 700), QSize(900, 700)},
                                            {QSize(1360, 850), QSize(1360, 850)},
                                            {QSize(700, 420), QSize(900, 700)}};
  for (const auto& [first, frame] : frames) {
    SCOPED_TRACE(std::to_string(frame.width()) + "x" + std::to_string(frame.height()));
    auto size_frame = [&](QSize size) {
      presenter_->frame()->resize(size);
      return QTest::qWaitFor(
          [&] {
            return presenter_->frame()->size() == size &&
                   presenter_->mdi_area()->geometry().bottom() < size.height();
          },
          kWaitMs);
    };
    ASSERT_TRUE(size_frame(first));
    ASSERT_NE(ui::start("Splash", 25000), 0);
    if (first != frame) {
      ASSERT_TRUE(QTest::qWaitFor(
          [&] {
            const ui::WindowId about = presenter_->find_window("");
            return presenter_->procedure_of(about) == "Splash" && presenter_->settled();
          },
          kWaitMs));
      ASSERT_TRUE(size_frame(frame));
    }
    ui::WindowId about = 0;
    std::string problems;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          about = presenter_->find_window("");
          if (presenter_->procedure_of(about) != "Splash" || !presenter_->settled()) return false;
          problems = about_window_problems(*presenter_, about);
          if (first == frame) {
            save_screenshot(presenter_->frame(), frame.width() == 900 ? "about_window_900x700"
                                                                      : "about_window_1360x850");
          }
          return true;
        },
        kWaitMs))
        << "no about window";
    EXPECT_EQ(problems, "");
    // A click on its picture closes it (if its timer has not yet).
    if (QWidget* picture = presenter_->control(about, "?SPLASH_AREA")) {
      QTest::mouseClick(picture, Qt::LeftButton);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return presenter_->procedure_of(about).empty(); }, kWaitMs));
  }
}

}  // namespace
}  // namespace tarnuvo::present
