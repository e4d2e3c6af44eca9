/*
 * Helpers for conversion tests: they fill a temporary data folder with files in earlier record
 * layouts, run the conversion on a procedure thread, and read the results back for checks.
 * ConversionFolder writes records through the layout definitions and reads any file back as pairs
 * of name and text. ConversionTest adds three things: a headless user connected in SetUp, a
 * conversion whose result arrives through a promise, and message and press helpers that answer the
 * conversion window's dialogs. TearDown ends and joins the procedure threads before it disconnects
 * the user.
 */
#include "conversion_test_support.h"

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "dictionary/dictionary.h"
#include "import/conversion_window.h"
#include "import/convert_files.h"
#include "import/convert_old_files.h"
#include "platform/core/casefold.h"
#include "platform/data/record_text.h"
#include "platform/storage/isam.h"
#include "platform/ui/runtime.h"

namespace tarnuvo::import::testing {

void ConversionFolder::SetUp() { folder_ = temp_.path(); }

void ConversionFolder::write(const std::string& layout, const std::vector<Record>& records) {
  const storage::FileDef* def = Find_Layout(layout);
  // ASSERT_ macros return only from this void helper, not from the test, so a missing layout stops
  // the writing and marks the test failed.
  ASSERT_NE(def, nullptr) << layout;
  for (const Record& r : records) {
    std::string error;
    ASSERT_EQ(Add_Layout_Record(*def, folder_.string(), r, error), storage::kNoError) << error;
  }
}

void ConversionFolder::write_numbered_products(int64_t n) {
  std::string error;
  ASSERT_EQ(Write_Layout_Records(
                *Find_Layout("PRODUCTSVER1"), folder_.string(), n,
                [](int64_t i, unsigned char* r, storage::File&) {
                  // The record index i counts from zero, so the int32 copied raw into the record's
                  // first bytes is i+1; with n=3 the ids are 1, 2 and 3.
                  int32_t id = static_cast<int32_t>(i + 1);
                  std::memcpy(r, &id, sizeof id);
                },
                error),
            storage::kNoError)
      << error;
}

std::vector<Fields> ConversionFolder::read_current(const std::string& label) {
  const data::LabelDef* l = dictionary::find_label(label);
  EXPECT_NE(l, nullptr);
  // EXPECT_ rather than ASSERT_ is used so the function can still return a value: an empty list
  // when the label is unknown.
  if (!l) return {};
  // The file is read under the label's current layout, and its name is the layout's physical name
  // plus ".isam".
  return read(*l->file, l->file->physical_name + ".isam");
}

std::vector<Fields> ConversionFolder::read(const storage::FileDef& def, const std::string& name) {
  std::vector<Fields> out;
  storage::Connection c;
  std::vector<unsigned char> record(def.record_size);
  storage::File f(def, record.data(), c, path(name));
  int code = f.open(storage::OpenMode::ReadOnly);
  EXPECT_EQ(code, storage::kNoError) << name << ": " << f.last_error();
  if (code != storage::kNoError) return out;
  f.set(-1);
  while (f.next() == storage::kNoError) {
    Fields fields;
    for (const auto& field : def.fields) {
      // When the name has no colon, rfind gives npos and npos+1 wraps to 0, so the whole name is
      // kept; "PRE:Product_Id" becomes "PRODUCT_ID".
      std::string bare = field.name.substr(field.name.rfind(':') + 1);
      fields.emplace_back(to_upper(bare), data::field_text(field, record.data()));
    }
    // BLOB texts follow the fixed fields in each entry, and each is fetched by its index in
    // def.blobs.
    for (size_t b = 0; b < def.blobs.size(); ++b) {
      std::string bare = def.blobs[b].name.substr(def.blobs[b].name.rfind(':') + 1);
      fields.emplace_back(to_upper(bare), f.blob(static_cast<int>(b)));
    }
    out.push_back(std::move(fields));
  }
  return out;
}

int64_t ConversionFolder::count_in_layout(const std::string& layout, const std::string& name) {
  const storage::FileDef* def = Find_Layout(layout);
  // A result of -1 tells an unknown layout or an unopenable file apart from an empty file, which
  // gives 0.
  if (!def) return -1;
  storage::Connection c;
  std::vector<unsigned char> record(def->record_size);
  storage::File f(*def, record.data(), c, path(name));
  if (f.open(storage::OpenMode::ReadOnly) != storage::kNoError) return -1;
  return f.records();
}

std::vector<std::string> ConversionFolder::files_with(const std::string& part) const {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder_)) {
    std::string n = e.path().filename().string();
    if (n.find(part) != std::string::npos) names.push_back(n);
  }
  // directory_iterator gives no set order, so the names are sorted to keep comparisons stable.
  std::sort(names.begin(), names.end());
  return names;
}

std::string ConversionFolder::integrity(const std::string& name) const {
  sqlite3* db = nullptr;
  std::string answer;
  if (sqlite3_open_v2(path(name).c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &s, nullptr) == SQLITE_OK) {
      // A sound file gives the single row "ok"; otherwise each problem row is appended with no
      // separator.
      while (sqlite3_step(s) == SQLITE_ROW)
        answer += reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    }
    sqlite3_finalize(s);
  }
  // This runs even when the open failed, because sqlite3_open_v2 can still return a handle that
  // must be released, and sqlite3_close accepts null.
  sqlite3_close(db);
  return answer;
}

void ConversionTest::SetUp() {
  ConversionFolder::SetUp();
  user_ = present::HeadlessPresenter::connect();
}

void ConversionTest::TearDown() {
  // The global is reset to 0 so that a value set by one test does not carry into the next.
  g_records_per_tick = 0;
  // Procedures are ended and their threads joined before the user disconnects, so a conversion
  // that is still running cannot reach a presenter that is gone.
  ui::end_all_procedures(kWait);
  ui::join_procedure_threads(kWait);
  user_->disconnect();
}

void ConversionTest::start(const std::string& label, const std::string& name) {
  // The promise is held by a shared_ptr because the lambda is copied into the procedure. The
  // future is taken before the start so that result() can wait on it.
  auto promise = std::make_shared<std::promise<int>>();
  result_ = promise->get_future();
  std::string folder = folder_.string();
  // An empty label converts the whole folder with both flags set to 1; with a label, both flags
  // are 0.
  const uint8_t flag = label.empty() ? 1 : 0;
  ASSERT_NE(
      ui::start(
          [=, this] {
            // stop_start_ is passed by address, so the fixture must outlive the thread; TearDown
            // joins the thread first.
            promise->set_value(Convert_Data_Files(flag, flag, label, name, folder, &stop_start_));
          },
          0),
      0);
}

int ConversionTest::result() {
  // 255 reports a timeout. get() is called only once the future is ready, and a future can be read
  // only once.
  if (result_.wait_for(kWait) != std::future_status::ready) return 255;
  return result_.get();
}

::testing::AssertionResult ConversionTest::message(const std::string& contains, std::string* text,
                                                   std::string* caption) {
  ui::DialogRequest d;
  present::Status s = user_->wait_message(contains, kWait, &d);
  // A failed wait becomes an assertion failure that carries the presenter's message, so callers
  // wrap the call in EXPECT_TRUE.
  if (!s.ok()) return ::testing::AssertionFailure() << s.message();
  if (text) *text = d.text;
  if (caption) *caption = d.caption;
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult ConversionTest::press(const std::string& button) {
  present::Status s = user_->answer_message(button, kWait);
  if (!s.ok()) return ::testing::AssertionFailure() << s.message();
  return ::testing::AssertionSuccess();
}

}  // namespace tarnuvo::import::testing
