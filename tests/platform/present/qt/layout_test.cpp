// Every window the program registers, opened in a 1280x800 frame and again in the default frame
// over a working firm's data: it fits the frame, its controls lie inside it without covering each
// other, no caption is cut, and money columns show without scrolling. Then the main road at the
// frame's default size (1360x850) over a working firm's data: no window scrolls, every button
// shows, rows growing move no control, Cascade shrinks no window. With
// TARNUVO_SCREENSHOTS=<folder>, a picture of each is saved there. The offscreen program runs them,
// and present_x_tests again on X with a window manager.
#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QCoreApplication>
#include <QDialog>
#include <QFileDialog>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "app/program.h"
#include "dictionary/thread_dictionary.h"
#include "platform/backup/backup_manager.h"
#include "platform/data/record_text.h"
#include "platform/ui/runtime.h"
#include "platform/ui/window_manager.h"
#include "program_support.h"

namespace tarnuvo::present {
namespace {

constexpr int kWaitMs = kProgramWaitMs;

class Layout : public ProgramThroughQt {
 protected:
  void SetUp() override {
    ProgramThroughQt::SetUp();
    resize_frame(QSize(1280, 800));
  }

  // Opens every window the program registers (forms for a new record) and the backup kit's
  // manager, one at a time, and checks each fits the frame with its controls whole.
  void check_every_registered_window();

  void resize_frame(QSize size) {
    presenter_->frame()->resize(size);
    QMdiArea* mdi = presenter_->mdi_area();
    // Laid out at the new size (the area follows the frame's resize on its next layout pass).
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          return presenter_->frame()->size() == size && mdi->viewport()->height() > 0 &&
                 mdi->geometry().bottom() < size.height();
        },
        kWaitMs));
  }

  // Any dialog now shown is cancelled.
  bool dismiss_dialogs() {
    bool any = false;
    for (ui::DialogKind kind :
         {ui::DialogKind::Message, ui::DialogKind::Popup, ui::DialogKind::File,
          ui::DialogKind::Calendar, ui::DialogKind::Printer}) {
      QWidget* d = presenter_->dialog(kind);
      if (!d) continue;
      any = true;
      if (auto* box = qobject_cast<QMessageBox*>(d)) {
        QAbstractButton* b = box->escapeButton();
        if (!b) b = box->findChild<QPushButton*>("No");
        if (!b && !box->buttons().isEmpty()) b = box->buttons().back();
        if (b) b->click();
      } else if (auto* menu = qobject_cast<QMenu*>(d)) {
        menu->close();
      } else if (auto* dialog = qobject_cast<QDialog*>(d)) {
        dialog->reject();
      }
    }
    return any;
  }

  // Closes every window of the thread (answering what they ask) until the thread has none.
  bool close_thread(int thread) {
    return QTest::qWaitFor(
        [&] {
          dismiss_dialogs();
          ui::WindowId top = presenter_->top_window(thread);
          if (top == 0) return true;
          if (presenter_->settled()) {
            if (QWidget* outer = presenter_->outer_widget(top)) outer->close();
          }
          return false;
        },
        kWaitMs);
  }
};

// The text a caption shows, without its "&" marks.
QString shown_text(QString text) {
  text.replace("&&", "\x01");
  text.remove('&');
  text.replace("\x01", "&");
  return text;
}

// The problems of one open window, each naming the control.
std::vector<std::string> problems(QtPresenter& p, ui::WindowId id) {
  std::vector<std::string> out;
  QWidget* outer = p.outer_widget(id);
  QWidget* body = p.window_widget(id);
  QMdiArea* mdi = p.mdi_area();
  if (!outer || !body) return {"the window is not shown"};
  // Fits the frame's client area.
  if (outer != p.frame() &&
      !QRect(QPoint(0, 0), mdi->viewport()->size()).contains(outer->geometry())) {
    std::ostringstream s;
    s << "the window (" << outer->width() << "x" << outer->height() << " at " << outer->x() << ","
      << outer->y() << ") does not fit the frame's " << mdi->viewport()->width() << "x"
      << mdi->viewport()->height();
    out.push_back(s.str());
  }
  // The controls that show, in the body's coordinates.
  struct Shown {
    std::string name;
    QWidget* widget;
    QRect rect;
  };
  std::vector<Shown> shown;
  for (QWidget* w : body->findChildren<QWidget*>()) {
    if (w->objectName().isEmpty() || !w->objectName().startsWith('?')) continue;
    if (!w->isVisibleTo(body) || w->size().isEmpty()) continue;
    // Hidden behind another tab.
    bool behind = false;
    for (QWidget* a = w->parentWidget(); a && a != body; a = a->parentWidget()) {
      behind = behind || !a->isVisibleTo(body);
    }
    if (behind) continue;
    shown.push_back(
        {w->objectName().toStdString(), w, QRect(w->mapTo(body, QPoint(0, 0)), w->size())});
  }
  for (const Shown& s : shown) {
    if (!body->rect().contains(s.rect)) out.push_back(s.name + " lies outside its window");
  }
  for (size_t i = 0; i < shown.size(); ++i) {
    for (size_t j = i + 1; j < shown.size(); ++j) {
      const Shown &a = shown[i], &b = shown[j];
      if (a.widget->isAncestorOf(b.widget) || b.widget->isAncestorOf(a.widget)) continue;
      if (a.rect.intersects(b.rect)) out.push_back(a.name + " and " + b.name + " overlap");
    }
  }
  // Captions that do not fit.
  for (const Shown& s : shown) {
    if (auto* label = qobject_cast<QLabel*>(s.widget); label && !label->wordWrap()) {
      QString text = shown_text(label->text());
      int need = label->fontMetrics().horizontalAdvance(text);
      if (!text.contains('\n') && need > label->contentsRect().width()) {
        out.push_back(s.name + " \"" + text.toStdString() + "\" is cut (" +
                      std::to_string(label->contentsRect().width()) + " of " +
                      std::to_string(need) + " px)");
      }
    }
    if (auto* tabs = qobject_cast<QTabWidget*>(s.widget)) {
      QTabBar* bar = tabs->tabBar();
      for (int t = 0; t < bar->count(); ++t) {
        if (!bar->isTabVisible(t)) continue;
        QString text = shown_text(bar->tabText(t));
        int need = bar->fontMetrics().horizontalAdvance(text);
        if (bar->tabRect(t).width() < need || bar->tabRect(t).right() > bar->width()) {
          out.push_back(s.name + " tab \"" + text.toStdString() + "\" is cut");
        }
      }
    }
    if (auto* table = qobject_cast<QTableWidget*>(s.widget)) {
      QHeaderView* header = table->horizontalHeader();
      for (int k = 0; k < table->columnCount(); ++k) {
        QTableWidgetItem* h = table->horizontalHeaderItem(k);
        if (!h || header->isSectionHidden(k)) continue;
        int need = header->fontMetrics().horizontalAdvance(h->text());
        if (header->sectionSize(k) < need) {
          out.push_back(s.name + " column \"" + h->text().toStdString() + "\" header is cut");
        }
        // A money column shows without scrolling sideways.
        QString picture = h->data(Qt::UserRole).toString();
        bool money = picture.contains(".2");
        if (money && header->sectionViewportPosition(k) + header->sectionSize(k) >
                         table->viewport()->width()) {
          out.push_back(s.name + " money column \"" + h->text().toStdString() +
                        "\" is out of sight");
        }
      }
    }
  }
  return out;
}

void Layout::check_every_registered_window() {
  const QString folder = qEnvironmentVariable("TARNUVO_SCREENSHOTS");
  std::vector<std::string> names = ui::registered_procedures();
  ASSERT_FALSE(names.empty());
  std::vector<std::string> without_window;
  int checked = 0;
  // Checks the window the thread shows; none when the thread ends without one (`ended`, when
  // given, turns true as its procedure returns).
  auto check = [&](const std::string& name, int thread,
                   std::shared_ptr<std::atomic<bool>> ended = nullptr) {
    ui::WindowId id = 0;
    bool shown = false;
    (void)QTest::qWaitFor(
        [&] {
          if (dismiss_dialogs()) return false;
          id = presenter_->top_window(thread);
          shown = id != 0 && presenter_->settled() && presenter_->window_widget(id)->isEnabled();
          return shown || (ended && *ended);
        },
        kWaitMs);
    if (shown) {
      ++checked;
      // Layouts run from posted requests (one may post another): run them all before measuring.
      for (int pass = 0; pass < 4; ++pass) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
      }
      QCoreApplication::processEvents();
      std::string title = presenter_->procedure_of(id);
      for (const std::string& p : problems(*presenter_, id)) {
        ADD_FAILURE() << "window " << title << " (started as " << name << "): " << p;
      }
      if (!folder.isEmpty()) {
        QString file = folder + "/" + QString::fromStdString(title) + ".png";
        EXPECT_TRUE(presenter_->frame()->grab().save(file))
            << "cannot write " << file.toStdString();
      }
    } else {
      without_window.push_back(name);
    }
    EXPECT_TRUE(close_thread(thread)) << name << " does not close";
  };
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    // A form opens for a new record; a list or dialog ignores the request.
    auto ended = std::make_shared<std::atomic<bool>>(false);
    int thread = ui::start(
        [name, ended] {
          ui::Request_Code = ui::InsertRecord;
          if (ui::Procedure p = ui::find_procedure(name)) p();
          *ended = true;
        },
        25000);
    ASSERT_NE(thread, 0);
    check(name, thread, ended);
  }
  // The backup kit's manager window, which the kit starts itself.
  {
    backup::BackupManager& kit = app::process_globals()->GlobalBackupManager;
    kit.Init("DataBackup.isam");
    kit.SetTitle("Backup Manager");
    int thread = kit.OpenManager();
    if (thread != 0) check("the backup kit's manager", thread);
  }
  EXPECT_GT(checked, 10) << "too few windows opened to check";
  if (!without_window.empty()) {
    std::string list;
    for (const std::string& n : without_window) list += " " + n;
    std::cout << "opened no window of their own:" << list << "\n";
  }
}

TEST_F(Layout, EveryRegisteredWindowFitsTheFrameAndShowsItsControlsWhole) {
  check_every_registered_window();
}

// --- The main road at the frame's default size, over a working firm's data ----------------------

// A picture's bytes as its file would hold them (a PNG, 640x480).
std::string picture_bytes() {
  QImage image(640, 480, QImage::Format_RGB32);
  image.fill(QColor(0x30, 0x70, 0xb0));
  QPainter painter(&image);
  painter.fillRect(80, 60, 480, 360, QColor(0xf0, 0xc0, 0x40));
  painter.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toStdString();
}

// Records by data file: "FIELD=value" pairs, and the picture's bytes for a BLOB named "PICTURE".
using Records = std::vector<std::vector<std::string>>;

// A firm at work: a customer with three contacts and a two-line address, a quotation of 12 lines
// (each its item over its description), an invoice, a kit of five components with a picture,
// a project with two steps.
std::vector<std::pair<std::string, Records>> firm() {
  std::vector<std::pair<std::string, Records>> data;
  data.push_back({"Customers",
                  {{"CUS:ID=1", "CUS:Name=Acme Joinery", "CUS:Address=12 Mill Lane\nNorthbridge",
                    "CUS:City=Northbridge", "CUS:Email=office@acme.example"},
                   {"CUS:ID=2", "CUS:Name=Birch & Sons", "CUS:Address=4 Quay Street",
                    "CUS:City=Harbourton"}}});
  data.push_back({"Directory",
                  {{"DIRE:ID=1", "DIRE:CONTACT=Ann Lee", "DIRE:JOBTITLE=Buyer",
                    "DIRE:EMAIL=ann.lee@acme-joinery.example", "DIRE:PHONE=+44 20 7946 0001"},
                   {"DIRE:ID=1", "DIRE:CONTACT=Bob Ray", "DIRE:JOBTITLE=Engineer",
                    "DIRE:EMAIL=bob.ray@acme-joinery.example",
                    "DIRE:SECONDARYEMAIL=workshop@acme-joinery.example"},
                   {"DIRE:ID=1", "DIRE:CONTACT=Cora Diaz", "DIRE:JOBTITLE=Accounts",
                    "DIRE:EMAIL=accounts@acme-joinery.example", "DIRE:MOBILE=+44 7700 900123"}}});
  data.push_back({"Quotes",
                  {{"QUO:Quote_Number=1", "QUO:Name=Acme Joinery", "QUO:Customer_ID=1",
                    "QUO:SubTotal=1440.00"}}});
  Records lines;
  for (int i = 1; i <= 12; ++i) {
    lines.push_back({"QDET:Quote_Number=1", "QDET:Product_Code=C" + std::to_string(i),
                     "QDET:Item=Oak chair " + std::to_string(i),
                     "QDET:Description=Solid oak, four legs, waxed", "QDET:Qnty=2",
                     "QDET:UnitPrice=60.00", "QDET:SubTotal=120.00"});
  }
  data.push_back({"Quote_Details", lines});
  data.push_back(
      {"Invoices", {{"IN:Invoice_Number=1", "IN:Name=Acme Joinery", "IN:Customer_ID=1"}}});
  Records products = {{"PRO:Product_ID=1", "PRO:Product_Code=AKIT", "PRO:Item=Dining set",
                       "PRO:Description=Table and four chairs", "PRO:IsKit=1",
                       "PRO:UnitPrice=900.00"}};
  Records kit;
  for (int i = 1; i <= 5; ++i) {
    const std::string n = std::to_string(i);
    products.push_back({"PRO:Product_ID=" + std::to_string(i + 1), "PRO:Product_Code=C" + n,
                        "PRO:Item=Part " + n, "PRO:UnitPrice=100.00"});
    kit.push_back({"KIT:PRODUCT_ID=1", "KIT:Kit_Product_Code=C" + n, "KIT:ITEM=Part " + n,
                   "KIT:DESCRIPTION=Component " + n, "KIT:QNTY=1", "KIT:UNITPRICE=100.00",
                   "KIT:SUBTOTAL=100.00"});
  }
  data.push_back({"Products", products});
  data.push_back({"KitDetails", kit});
  data.push_back({"Pictures", {{"PIC:Product_ID=1", "PIC:Picture_ID=1", "PICTURE"}}});
  data.push_back({"Projects",
                  {{"PROJ:Project_Number=1", "PROJ:ProjectTitle=Kitchen", "PROJ:ID=1",
                    "PROJ:Name=Acme Joinery", "PROJ:Contact=Ann Lee", "PROJ:Status=Open"}}});
  return data;
}

class FirmLayout : public Layout {
 protected:
  void SetUp() override {
    Layout::SetUp();
    resize_frame(QSize(1360, 850));
    ASSERT_TRUE(put(firm()));
  }

  // The records put in on a thread of the program, as the scripted user's `add` does.
  bool put(const std::vector<std::pair<std::string, Records>>& data) {
    auto done = std::make_shared<std::atomic<bool>>(false);
    auto failed = std::make_shared<std::string>();  // read once the thread is done
    const std::string bytes = picture_bytes();
    if (ui::start(
            [data, bytes, done, failed] {
              for (const auto& [label, records] : data) {
                data::FileManager* fm = dictionary::FileManager_of(label);
                if (fm == nullptr || fm->Open() != data::Level::Benign) {
                  *failed += " cannot open " + label;
                  continue;
                }
                // Many records go in one transaction.
                const bool bulk = records.size() > 100 && fm->connection().begin(kWaitMs) == 0;
                for (const auto& pairs : records) {
                  data::clear_record(fm->def(), fm->buffer());
                  for (const std::string& p : pairs) {
                    if (p == "PICTURE") {
                      fm->file().blob(0) = bytes;
                      continue;
                    }
                    const size_t eq = p.find('=');
                    if (data::set_field_text(fm->def(), fm->buffer(), p.substr(0, eq),
                                             p.substr(eq + 1)) != data::FieldTextError::None) {
                      *failed += " cannot set " + p;
                    }
                  }
                  if (fm->Insert() != data::Level::Benign) *failed += " cannot add to " + label;
                }
                if (bulk && fm->connection().commit() != 0) *failed += " cannot commit " + label;
                fm->Close();
              }
              *done = true;
            },
            0) == 0) {
      return false;
    }
    if (!QTest::qWaitFor([&] { return done->load(); }, kWaitMs)) return false;
    EXPECT_EQ(*failed, "");
    return failed->empty();
  }

  void shot(const std::string& name) {
    const QString folder = qEnvironmentVariable("TARNUVO_SCREENSHOTS");
    if (folder.isEmpty()) return;
    ASSERT_TRUE(settle());
    QString file = folder + "/firm-" + QString::fromStdString(name) + ".png";
    EXPECT_TRUE(presenter_->frame()->grab().save(file)) << "cannot write " << file.toStdString();
  }

  // What the user must see of an open window without scrolling: the checks of every window, no
  // scroll bar on its body, every button inside the part of it that shows.
  void check_road(ui::WindowId id, const std::string& name) {
    ASSERT_TRUE(settle());
    // The layout passes and the scroll bars' show-or-hide the window's last change queued.
    for (int pass = 0; pass < 3; ++pass) QCoreApplication::processEvents();
    for (const std::string& p : problems(*presenter_, id)) ADD_FAILURE() << name << ": " << p;
    QWidget* body = presenter_->window_widget(id);
    ASSERT_TRUE(body && body->parentWidget()) << name << " is not shown in the frame";
    auto* area = qobject_cast<QScrollArea*>(body->parentWidget()->parentWidget());
    ASSERT_NE(area, nullptr) << name << " is not an MDI child";
    EXPECT_FALSE(area->verticalScrollBar()->isVisible()) << name << " scrolls up and down";
    EXPECT_FALSE(area->horizontalScrollBar()->isVisible()) << name << " scrolls sideways";
    const QRect seen = area->viewport()->rect();
    for (QAbstractButton* b : body->findChildren<QAbstractButton*>()) {
      if (!b->isVisibleTo(body) || b->objectName().isEmpty()) continue;
      bool behind = false;  // on a tab that is not in front
      for (QWidget* a = b->parentWidget(); a && a != body; a = a->parentWidget()) {
        behind = behind || !a->isVisibleTo(body);
      }
      if (behind) continue;
      const QRect r(b->mapTo(area->viewport(), QPoint(0, 0)), b->size());
      EXPECT_TRUE(seen.contains(r))
          << name << ": button " << b->objectName().toStdString() << " is out of sight";
    }
  }

  // Where every control of a window lies, in its window.
  std::map<std::string, QRect> places(ui::WindowId id) {
    for (int pass = 0; pass < 3; ++pass) QCoreApplication::processEvents();  // queued layouts
    std::map<std::string, QRect> out;
    QWidget* outer = presenter_->outer_widget(id);
    for (QWidget* w : outer->findChildren<QWidget*>()) {
      if (!w->objectName().startsWith('?') || !w->isVisibleTo(outer)) continue;
      out[w->objectName().toStdString()] = QRect(w->mapTo(outer, QPoint(0, 0)), w->size());
    }
    return out;
  }

  ui::WindowId open(const char* procedure, const char* title) {
    if (ui::start(procedure, 25000) == 0) return 0;
    return wait_window(title);
  }
  // A click on the list's row that starts with `first`, taken by the window's thread.
  void pick(ui::WindowId id, const char* equate, const QString& first) {
    auto* list = qobject_cast<QTableWidget*>(presenter_->control(id, equate));
    ASSERT_NE(list, nullptr) << equate;
    const QStringList rows = shown(list);
    ASSERT_TRUE(rows.contains(first)) << first.toStdString() << " is not in " << equate;
    const QModelIndex cell = list->model()->index(static_cast<int>(rows.indexOf(first)), 0);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(cell).center());
    ASSERT_TRUE(settle());
  }
  void click(ui::WindowId id, const char* equate) {
    QWidget* w = presenter_->control(id, equate);
    ASSERT_NE(w, nullptr) << equate;
    QTest::mouseClick(w, Qt::LeftButton);
  }
};

// Every window again, in the frame's default size over the firm's data.
TEST_F(FirmLayout, EveryRegisteredWindowFitsTheDefaultFrameOverTheFirmsData) {
  check_every_registered_window();
}

TEST_F(FirmLayout, MainRoadWindowsShowEveryControlWithoutScrolling) {
  ui::WindowId quotations = open("Quotations", "Quotations");
  ASSERT_NE(quotations, 0u);
  check_road(quotations, "Quotations");
  shot("quotations");
  click(quotations, "?CHANGE_QUOTATION_BUTTON");
  ui::WindowId form = wait_window("Record Will Be Changed");
  ASSERT_NE(form, 0u);
  check_road(form, "the quotation form with 12 two-line rows");
  shot("quotation-form");

  ui::WindowId invoices = open("Invoicing", "Invoices");
  ASSERT_NE(invoices, 0u);
  check_road(invoices, "Invoices");
  shot("invoices");

  ui::WindowId customers = open("Customers", "Customers");
  ASSERT_NE(customers, 0u);
  check_road(customers, "Customers");
  shot("customers");
  pick(customers, "?BROWSE:1", "Acme Joinery");
  click(customers, "?CHANGE:4");
  form = wait_window("Record Will Be Changed");
  ASSERT_NE(form, 0u);
  check_road(form, "the customer form with 3 contacts");
  shot("customer-form");

  ui::WindowId projects = open("Projects", "Projects");
  ASSERT_NE(projects, 0u);
  check_road(projects, "Projects");
  shot("projects");
}

// The contacts' e-mail addresses in the customer form's directory, each column declared 60 units
// wide: at the frame's default size the window has the room, and they show whole.
TEST_F(FirmLayout, TheDirectorysEmailAddressesShowWhole) {
  ui::WindowId customers = open("Customers", "Customers");
  ASSERT_NE(customers, 0u);
  pick(customers, "?BROWSE:1", "Acme Joinery");
  click(customers, "?CHANGE:4");
  ui::WindowId form = wait_window("Record Will Be Changed");
  ASSERT_NE(form, 0u);
  auto* sheet = qobject_cast<QTabWidget*>(presenter_->control(form, "?CURRENTTAB"));
  auto* contacts = qobject_cast<QTableWidget*>(presenter_->control(form, "?LIST:2"));
  ASSERT_TRUE(sheet && contacts);
  QTabBar* tabs = sheet->tabBar();
  QTest::mouseClick(tabs, Qt::LeftButton, {},
                    tabs->tabRect(sheet->indexOf(presenter_->control(form, "?TAB1"))).center());
  ASSERT_TRUE(QTest::qWaitFor([&] { return contacts->rowCount() == 3; }, kWaitMs))
      << "the three contacts do not show";
  check_road(form, "the customer form's directory");
  EXPECT_EQ(cut_cells(contacts), std::vector<std::string>{});
  shot("customer-form-directory");
}

TEST_F(FirmLayout, TheProductsKitAndPictureShowWholeNormalAndMaximised) {
  ui::WindowId products = open("Products", "Products");
  ASSERT_NE(products, 0u);
  check_road(products, "Products");
  shot("products");
  presenter_->mdi_area()->activeSubWindow()->showMaximized();
  check_road(products, "Products maximised");
  // The picture viewer takes the room the lists' pages leave: more than a strip.
  if (QWidget* viewer = presenter_->control(products, "?VIEWER")) {
    EXPECT_GE(viewer->height(), 100) << "the picture is a strip";
  }
  shot("products-maximised");
  presenter_->mdi_area()->activeSubWindow()->showNormal();

  click(products, "?CHANGE:4");
  ui::WindowId form = wait_window("Record Will Be Changed");
  ASSERT_NE(form, 0u);
  auto* sheet = qobject_cast<QTabWidget*>(presenter_->control(form, "?SHEET1"));
  if (sheet) sheet->setCurrentIndex(0);  // the kit's lines
  check_road(form, "the product form's kit tab");
  shot("product-form-kit");
}

// A catalogue of 3,000 products: the list the user works in keeps its page of rows whole and the
// picture takes what is left, at most about a third of the window; the picture list, whose
// column has no header text, shows no header bar.
TEST_F(FirmLayout, OverThreeThousandProductsTheListKeepsItsPageAndThePictureTheRest) {
  constexpr int kPageRows = 10;  // the product list's page
  Records many;
  for (int i = 1; i <= 3000; ++i) {
    const std::string n = std::to_string(1000 + i);
    many.push_back({"PRO:Product_ID=" + std::to_string(100 + i), "PRO:Product_Code=P" + n,
                    "PRO:Item=Stock item " + n, "PRO:UnitPrice=10.00"});
  }
  ASSERT_TRUE(put({{"Products", many}}));
  ui::WindowId products = open("Products", "Products");
  ASSERT_NE(products, 0u);
  auto check = [&](const std::string& name) {
    check_road(products, name);
    auto* list = qobject_cast<QTableWidget*>(presenter_->control(products, "?BROWSE:1"));
    QWidget* viewer = presenter_->control(products, "?VIEWER");
    auto* pictures = qobject_cast<QTableWidget*>(presenter_->control(products, "?LIST:2"));
    QWidget* body = presenter_->window_widget(products);
    ASSERT_TRUE(list && viewer && pictures && body);
    ASSERT_GE(list->rowCount(), kPageRows) << name;
    const QRect seen = list->viewport()->rect();
    for (int r = 0; r < kPageRows; ++r) {
      const QRect row = list->visualRect(list->model()->index(r, 0));
      EXPECT_TRUE(seen.contains(QRect(0, row.top(), 1, row.height())))
          << name << ": row " << r + 1 << " of the list's page is out of sight";
    }
    EXPECT_LE(viewer->height(), body->height() * 36 / 100)
        << name << ": the picture takes " << viewer->height() << " of " << body->height();
    EXPECT_GE(viewer->height(), 80) << name << ": the picture is a strip";
    EXPECT_FALSE(pictures->horizontalHeader()->isVisible())
        << name << ": the picture list shows an empty header bar";
    EXPECT_TRUE(list->horizontalHeader()->isVisible()) << name;
  };
  check("Products");
  shot("products-3000");
  presenter_->mdi_area()->activeSubWindow()->showMaximized();
  check("Products maximised");
  shot("products-3000-maximised");
  presenter_->mdi_area()->activeSubWindow()->showNormal();
}

// The user's window keeps its place while the rows of its lists grow to two lines, and Cascade
// keeps every window the size it opened at.
TEST_F(FirmLayout, RowsGrowingMoveNoControlAndCascadeShrinksNoWindow) {
  // Customers whose rows are one line at first: the two-line address is the last row.
  ui::WindowId customers = open("Customers", "Customers");
  ASSERT_NE(customers, 0u);
  auto* list = qobject_cast<QTableWidget*>(presenter_->control(customers, "?BROWSE:1"));
  ASSERT_NE(list, nullptr);
  QTest::keyClick(list, Qt::Key_End);
  ASSERT_TRUE(settle());
  QTest::keyClick(list, Qt::Key_Home);
  ASSERT_TRUE(settle());
  const std::map<std::string, QRect> before = places(customers);
  ASSERT_TRUE(put({{"Customers",
                    {{"CUS:ID=3", "CUS:Name=Zeta Works", "CUS:Address=1 Long Road\nFar End"},
                     {"CUS:ID=4", "CUS:Name=Aardvark Ltd", "CUS:Address=2 Short Road\nNear"}}}}));
  QTest::keyClick(list, Qt::Key_End);
  ASSERT_TRUE(settle());
  QTest::keyClick(list, Qt::Key_Home);
  ASSERT_TRUE(settle());
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return list->rowHeight(0) > list->fontMetrics().height() * 3 / 2 + 6; }, kWaitMs))
      << "the rows did not grow to two lines";
  const std::map<std::string, QRect> after = places(customers);
  for (const auto& [name, rect] : before) {
    auto it = after.find(name);
    if (it == after.end() || name == "?BROWSE:1") continue;
    EXPECT_EQ(it->second.topLeft(), rect.topLeft()) << name << " moved as the rows grew";
  }

  ui::WindowId quotations = open("Quotations", "Quotations");
  ASSERT_NE(quotations, 0u);
  ui::WindowId invoices = open("Invoicing", "Invoices");
  ASSERT_NE(invoices, 0u);
  std::map<ui::WindowId, QSize> sizes;
  for (ui::WindowId id : {customers, quotations, invoices}) {
    sizes[id] = presenter_->outer_widget(id)->size();
  }
  QAction* cascade = presenter_->action(presenter_->frame_window(), "?CASCADE");
  ASSERT_NE(cascade, nullptr);
  cascade->trigger();
  ASSERT_TRUE(settle());
  for (ui::WindowId id : {customers, quotations, invoices}) {
    EXPECT_EQ(presenter_->outer_widget(id)->size(), sizes[id])
        << presenter_->procedure_of(id) << " changed its size on Cascade";
    check_road(id, presenter_->procedure_of(id) + " after Cascade");
  }
  shot("cascade");
}

}  // namespace
}  // namespace tarnuvo::present
