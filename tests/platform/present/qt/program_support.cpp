#include "program_support.h"

#include <stdlib.h>

#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <atomic>
#include <functional>

#include "app/program.h"
#include "dictionary/thread_dictionary.h"
#include "frame_support.h"
#include "platform/data/record_text.h"
#include "platform/ui/runtime.h"

namespace tarnuvo::present {

void ProgramThroughQt::SetUp() {
  folder_ = temp_.path();
  ASSERT_FALSE(folder_.empty()) << "no test folder";
  old_dir_ = std::filesystem::current_path();
  std::filesystem::current_path(folder_);  // the program keeps its files in the current folder
  presenter_ = std::make_unique<QtPresenter>();
  presenter_->frame()->resize(900, 700);
  program_ = std::thread([this] {
    char name[] = "tarnuvo";
    char* argv[] = {name, nullptr};
    // With the program's own frame, readiness is reported before run_program, because that call
    // only returns when the program ends; program_done_ then lets close_all see that it has ended.
    if (real_frame_) {
      {
        std::lock_guard lock(mutex_);
        ready_ = true;
      }
      cv_.notify_all();
      app::run_program(1, argv);
      program_done_ = true;
      return;
    }
    // Otherwise the callback takes the frame's place: it reports ready and blocks until TearDown
    // sets stop_, so run_program stays inside it for the whole test.
    app::run_program(1, argv, [this](thinclient::NetManager&) {
      // In place of the frame: wait until the test is done.
      std::unique_lock lock(mutex_);
      ready_ = true;
      cv_.notify_all();
      cv_.wait(lock, [this] { return stop_; });
    });
  });
  {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [this] { return ready_; });
  }
  // The program's windows open inside the application frame.
  if (!real_frame_) {
    // The test frame procedure runs on a procedure thread of its own, so the program's windows
    // have a frame to open in.
    ASSERT_NE(ui::start([] { frametest::frame_procedure({}); }, 0), 0);
  }
  if (frame_later_) return;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return presenter_->frame_window() != 0 && presenter_->settled(); }, kProgramWaitMs));
}

void ProgramThroughQt::TearDown() {
  bool ended = close_all();
  // If close_all times out, the remaining procedures are ended through the runtime within the same
  // wait limit before the program thread is stopped.
  if (!ended) {
    ADD_FAILURE() << "a procedure thread did not end on close-down";
    ui::end_all_procedures(std::chrono::milliseconds(kProgramWaitMs));
  }
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  cv_.notify_all();
  program_.join();
  // The streamed front() is only evaluated when the expectation fails, that is when errors() is
  // non-empty.
  EXPECT_TRUE(presenter_->errors().empty()) << presenter_->errors().front();
  presenter_.reset();
  std::filesystem::current_path(old_dir_);
}

bool ProgramThroughQt::close_all() {
  // Each thread's top window is asked to close down, then the one under it, and so on; a form
  // left with changes asks its save question on the way: it is answered No.
  std::vector<std::pair<uint32_t, int>> asked;
  return QTest::qWaitFor(
      [&] {
        // close_down_all_windows is called again only when the list of open windows has changed
        // since the last call, so each new top window gets one request rather than one per poll.
        if (auto open = ui::open_windows(); open != asked) {
          ui::close_down_all_windows();
          asked = open;
        }
        if (QMessageBox* box = presenter_->message_box()) {
          if (auto* no = box->findChild<QPushButton*>("No")) no->click();
        }
        // Each poll waits at most 10 ms for the threads to join, so message boxes and the frame
        // keep being handled between tries.
        if (!ui::join_procedure_threads(std::chrono::milliseconds(10))) return false;
        // The program's own frame: closed as the user closes it, and the program ends.
        if (real_frame_ && !program_done_ && presenter_->settled()) presenter_->frame()->close();
        return !real_frame_ || program_done_.load();
      },
      kProgramWaitMs);
}

ui::WindowId ProgramThroughQt::wait_window(std::string_view title) {
  ui::WindowId id = 0;
  bool found = QTest::qWaitFor(
      [&] {
        id = presenter_->find_window(title);
        // A window that exists but is disabled, for example under a modal one, does not count
        // until it takes input again.
        return id != 0 && presenter_->window_widget(id)->isEnabled() && presenter_->settled();
      },
      kProgramWaitMs);
  EXPECT_TRUE(found) << "no window \"" << title << "\" taking input";
  return found ? id : 0;
}

bool ProgramThroughQt::wait_gone(std::string_view title) {
  return QTest::qWaitFor([&] { return presenter_->find_window(title) == 0; }, kProgramWaitMs);
}

bool ProgramThroughQt::settle() {
  return QTest::qWaitFor([&] { return presenter_->settled(); }, kProgramWaitMs);
}

namespace {

// Runs `work` on a thread of the program (which has its own data file managers) and waits.
bool on_program_thread(const std::function<void()>& work) {
  // The flag is shared with the lambda because the started thread may still set it after a
  // timed-out wait has returned.
  auto done = std::make_shared<std::atomic<bool>>(false);
  if (ui::start(
          [work, done] {
            work();
            *done = true;
          },
          0) == 0) {
    return false;
  }
  return QTest::qWaitFor([&] { return done->load(); }, kProgramWaitMs);
}

}  // namespace

bool ProgramThroughQt::add(std::string_view label, const std::vector<std::string>& fields) {
  bool ok = false;
  std::string name(label);
  bool ran = on_program_thread([&ok, name, fields] {
    data::FileManager* fm = dictionary::FileManager_of(name);
    if (!fm || fm->Open() != data::Level::Benign) return;
    const storage::FileDef& def = fm->def();
    data::clear_record(def, fm->buffer());
    bool set = true;
    for (const std::string& pair : fields) {
      size_t eq = pair.find('=');
      // A pair with no '=' or an unknown field gives -1. This makes set false, and && then skips
      // set_field_text and the cast. For example, "PROJ:Name=Acme" sets field "PROJ:Name" to
      // "Acme".
      int f = eq == std::string::npos ? -1 : data::find_field(def, pair.substr(0, eq));
      set = set && f >= 0 &&
            data::set_field_text(def.fields[static_cast<size_t>(f)], fm->buffer(),
                                 pair.substr(eq + 1)) == data::FieldTextError::None;
    }
    // The record is inserted only if every field was set; Close follows any successful Open.
    ok = set && fm->Insert() == data::Level::Benign;
    fm->Close();
  });
  return ran && ok;
}

std::vector<std::string> ProgramThroughQt::values(std::string_view label, std::string_view field) {
  std::vector<std::string> out;
  std::string name(label), which(field);
  bool ran = on_program_thread([&out, name, which] {
    data::FileManager* fm = dictionary::FileManager_of(name);
    if (!fm || fm->Open() != data::Level::Benign) return;
    storage::File& file = fm->file();
    if (file.set(-1) == 0) {
      // Reads every record in file order; a field with no text gives "?".
      while (file.next() == 0) {
        out.push_back(data::get_field_text(fm->def(), fm->buffer(), which).value_or("?"));
      }
    }
    fm->Close();
  });
  EXPECT_TRUE(ran) << "could not read " << name;
  return out;
}

QStringList ProgramThroughQt::shown(QTableWidget* table) {
  QStringList rows;
  for (int r = 0; r < table->rowCount(); ++r) {
    // Rows with no item or an empty first cell are skipped, so blank rows are not listed.
    if (table->item(r, 0) && !table->item(r, 0)->text().isEmpty()) {
      rows << table->item(r, 0)->text().trimmed();
    }
  }
  return rows;
}

std::vector<std::string> ProgramThroughQt::cut_cells(QTableWidget* table) {
  std::vector<std::string> cut;
  for (int r = 0; r < table->rowCount(); ++r) {
    for (int k = 0; k < table->columnCount(); ++k) {
      QTableWidgetItem* item = table->item(r, k);
      if (!item || item->text().isEmpty()) continue;
      const QRect cell = table->visualItemRect(item);
      // A cell counts as cut when its size hint is wider than its visible rect, for example a 120
      // px hint in an 80 px column.
      if (table->sizeHintForIndex(table->indexFromItem(item)).width() > cell.width()) {
        cut.push_back(table->horizontalHeaderItem(k)->text().toStdString() + " \"" +
                      item->text().toStdString() + "\"");
      }
    }
  }
  return cut;
}

}  // namespace tarnuvo::present
