// The fuzzy order's rows and their order, scored on the view's thread and on a pool, against the
// plain interpreter reading every record through the bindings one by one (the way the lists
// scored before compiling): for a table of queries over a file of every field type, with accents,
// Cyrillic, digits, ties, records outside the key, and enough records for several batches.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "platform/core/casefold.h"
#include "platform/core/expression.h"
#include "platform/core/fuzzy.h"
#include "platform/core/work_pool.h"
#include "platform/data/error_manager.h"
#include "platform/data/file_manager.h"
#include "platform/data/record_text.h"
#include "platform/storage/isam.h"
#include "platform/ui/browse_view.h"
#include "support/temp_folder.h"

namespace tarnuvo::ui::testing {
namespace {

using data::Level;
using storage::FieldType;

// Goods (GDS): one field of each type. Keys: 0 GDS:Code_Key (duplicates, skips empty codes),
// 1 GDS:ID_Key.
storage::FileDef goods_def() {
  storage::FileDef d;
  d.label = "Goods";
  d.prefix = "GDS";
  d.physical_name = "Goods";
  d.fields = {
      {"GDS:ID", FieldType::Int32, 0, 4},     {"GDS:Code", FieldType::CStr, 4, 12},
      {"GDS:Name", FieldType::Str, 16, 40},   {"GDS:Price", FieldType::Decimal, 56, 6, 11, 2},
      {"GDS:Added", FieldType::Date, 62, 4},  {"GDS:Qty", FieldType::Int16, 66, 2},
      {"GDS:Weight", FieldType::Real, 68, 8}, {"GDS:At", FieldType::Time, 76, 4},
      {"GDS:Flag", FieldType::UInt8, 80, 1}};
  d.record_size = 81;
  storage::KeyDef code{"GDS:Code_Key", {{1, true}}};
  code.optional = true;
  storage::KeyDef id{"GDS:ID_Key", {{0, true}}};
  id.primary = id.unique = true;
  d.keys = {code, id};
  return d;
}

constexpr int kRecords = 2500;  // more than one batch of the scan
constexpr const char* kText =
    "GDS:Code&' '&GDS:Name&' '&GDS:Price&' '&GDS:Added&' '&GDS:Qty&' '&GDS:Weight&' '&GDS:At&' "
    "'&GDS:Flag";

const char* const kWords[] = {"brass", "hinge", "Café", "crème", "Ärger", "façade", "кронштейн",
                              "Болт",  "шайба", "M12",  "0042",  "steel", "naïve"};

// Record i as field texts: codes repeat (ties) and every 37th is empty (not in the key).
std::vector<std::pair<const char*, std::string>> goods(int i) {
  const size_t n = std::size(kWords);
  std::string name = std::string(kWords[(i * 7) % n]) + " " + kWords[(i * 3 + 1) % n];
  if (i % 5 == 0) name += " " + std::to_string(i);
  return {{"GDS:ID", std::to_string(i + 1)},
          {"GDS:Code", i % 37 == 0 ? "" : "C" + std::to_string((i * 7919) % 400)},
          {"GDS:Name", name},
          {"GDS:Price",
           std::to_string((i % 3 ? 1 : -1) * (i * 137 % 100000)) + ".0" + std::to_string(i % 10)},
          {"GDS:Added",
           i % 11 == 0 ? "" : "2024-0" + std::to_string(1 + i % 9) + "-1" + std::to_string(i % 10)},
          {"GDS:Qty", std::to_string(i % 500 - 250)},
          {"GDS:Weight", i % 4 == 0 ? "0" : std::to_string(i % 97) + ".25"},
          {"GDS:At", i % 6 == 0 ? "" : "1" + std::to_string(i % 10) + ":30:05"},
          {"GDS:Flag", std::to_string(i % 2)}};
}

class FuzzyTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = temp_.str();
    ASSERT_FALSE(folder_.empty()) << "no test folder";
    path_ = folder_ + "/Goods.isam";
    label_.file = &def_;
    {
      std::vector<unsigned char> record(def_.record_size);
      storage::Connection conn;
      storage::File f(def_, record.data(), conn, path_);
      ASSERT_EQ(f.create(), storage::kNoError) << f.last_error();
      ASSERT_EQ(f.open(), storage::kNoError) << f.last_error();
      ASSERT_EQ(conn.begin(2000), storage::kNoError);
      for (int i = 0; i < kRecords; ++i) {
        data::clear_record(def_, record.data());
        for (const auto& [name, text] : goods(i))
          ASSERT_EQ(data::set_field_text(def_, record.data(), name, text),
                    data::FieldTextError::None)
              << name << " " << text;
        ASSERT_EQ(f.add(), storage::kNoError) << f.last_error();
      }
      ASSERT_EQ(conn.commit(), storage::kNoError);
    }
    goods_ = std::make_unique<data::FileManager>(label_, conn_, path_, errors_);
    ASSERT_EQ(goods_->Open(), Level::Benign);
  }
  void TearDown() override { goods_.reset(); }

  // The view's fuzzy order for `query`: the ids of its first `limit` rows, and its row count.
  // Ranged, the same order read through the code key between "C" and "C999" (every code).
  std::pair<std::vector<int64_t>, int64_t> view_rows(WorkPool* pool, const std::string& query,
                                                     bool filter, bool reads_buffer, bool ranged,
                                                     size_t limit) {
    BrowseView v(*goods_, 7);
    v.SetWorkPool(pool);
    v.SetCells([](const unsigned char* r) {
      int32_t id;
      std::memcpy(&id, r, 4);
      return std::vector<std::string>{std::to_string(id)};
    });
    EXPECT_EQ(v.AddOrder(SortOrder::by_key(0)), 0);
    const unsigned char* buffer = goods_->buffer();
    // A name the window binds over the record buffer: the view cannot read it from an image.
    v.bindings().bind("Extra", [buffer] { return Value(std::to_string(buffer[80] + 1)); });
    const std::string text = std::string(kText) + (reads_buffer ? "&' '&Extra" : "");
    EXPECT_EQ(v.AddFuzzyOrder("FuzzyQuery7", matcher_, "200-FuzzyMatch(FuzzyQuery7," + text + ")",
                              filter ? "FuzzyMatch(FuzzyQuery7," + text + ")>=60" : "", 0),
              1)
        << v.error_text();
    int order = 1;
    if (ranged) {
      SortOrder o = SortOrder::computed("200-FuzzyMatch(FuzzyQuery7," + text + ")", 0);
      if (filter) o.filter = "FuzzyMatch(FuzzyQuery7," + text + ")>=60";
      o.range.components = 1;
      o.range.low = [this](unsigned char* r) { data::set_field_text(def_, r, "GDS:Code", "C"); };
      o.range.high = [this](unsigned char* r) {
        data::set_field_text(def_, r, "GDS:Code", "C999");
      };
      order = v.AddOrder(std::move(o));
    }
    v.query() = query;
    EXPECT_EQ(v.SetOrder(order, true), Level::Benign) << v.error_text();
    std::vector<int64_t> ids;
    if (v.empty()) return {ids, 0};
    do ids.push_back(std::stoll(v.cells(v.selected()).at(0)));
    while (ids.size() < limit && v.NextRow() == Level::Benign);
    return {ids, v.computed_count()};
  }

  // The same order worked out record by record with the plain interpreter: by score, ties in
  // key order, equal keys in the order the records were added.
  std::vector<int64_t> expected_rows(const std::string& query, bool filter, bool reads_buffer) {
    std::vector<unsigned char> record(def_.record_size);
    Bindings b;
    bind_record_fields(b, def_, record.data());
    std::string q = query;
    b.bind_var("FuzzyQuery7", q);
    b.bind_fuzzy_match(matcher_);
    const unsigned char* rec = record.data();
    b.bind("Extra", [rec] { return Value(std::to_string(rec[80] + 1)); });
    const std::string text = std::string(kText) + (reads_buffer ? "&' '&Extra" : "");
    const Expression order = Expression::parse("200-FuzzyMatch(FuzzyQuery7," + text + ")");
    const Expression keep = Expression::parse("FuzzyMatch(FuzzyQuery7," + text + ")>=60");
    std::vector<std::tuple<Dec, std::string, int64_t>> rows;
    storage::Connection conn;
    storage::File f(def_, record.data(), conn, path_);
    EXPECT_EQ(f.open(), storage::kNoError);
    f.set(-1);
    while (f.next() == storage::kNoError) {
      bool has_entry = false;
      std::string key = storage::encode_key(def_, 0, record.data(), has_entry);
      if (!has_entry) continue;
      if (filter && !is_true(keep.evaluate(b).value)) continue;
      rows.emplace_back(order.evaluate(b).value.number(), key, f.position().row);
    }
    std::stable_sort(rows.begin(), rows.end());
    std::vector<int64_t> ids;
    for (const auto& r : rows) ids.push_back(std::get<2>(r));
    return ids;
  }

  storage::FileDef def_ = goods_def();
  test_support::TempFolder temp_{"tarnuvo-fuzzy"};
  std::string folder_, path_;
  data::LabelDef label_;
  data::ErrorManager errors_;
  storage::Connection conn_;
  std::unique_ptr<data::FileManager> goods_;
  FuzzyMatcher matcher_;
};

TEST_F(FuzzyTableTest, SerialAndParallelScansGiveThePlainInterpretersRows) {
  WorkPool pool(4);
  struct Case {
    const char* query;
    bool filter;
    bool reads_buffer;  // the search text holds a name read from the record buffer
    bool ranged;
  };
  const Case cases[] = {
      {"brass hinge", true, false, false},
      {"cafe creme", false, false, false},  // accents
      {"ÄRGER", true, false, true},
      {"FAÇADE cafe", false, false, false},
      {"КРОНШТЕЙН болт", true, false, false},
      {"шайба", false, false, true},  // case folded
      {"m12 0042", true, false, false},
      {"-137.05", false, false, false},     // digits
      {"2024 13:30", false, false, false},  // numbers, dates and times as the text has them
      {"", false, false, false},
      {"  ", true, false, true},  // all score 100
      {"naive", true, true, false},
      {"hinge 1", false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("query \"") + c.query + "\"" + (c.filter ? " filtered" : "") +
                 (c.reads_buffer ? " reading the buffer" : "") + (c.ranged ? " ranged" : ""));
    const std::vector<int64_t> want = expected_rows(c.query, c.filter, c.reads_buffer);
    ASSERT_FALSE(want.empty());
    // Long lists: their first rows (the runs of equal scores are put in order as they show).
    const size_t limit = want.size() <= 300 ? want.size() : 100;
    const std::vector<int64_t> head(want.begin(), want.begin() + static_cast<long>(limit));
    for (WorkPool* p : {static_cast<WorkPool*>(nullptr), &pool}) {
      auto [ids, count] = view_rows(p, c.query, c.filter, c.reads_buffer, c.ranged, limit);
      EXPECT_EQ(ids, head) << (p ? "on the pool" : "on the view's thread");
      EXPECT_EQ(count, static_cast<int64_t>(want.size()));
    }
  }
}

// Every row of the list, in order, on the view's thread and on pools of 1, 2 and 8 threads (the
// larger pools read the file in stretches, one per thread).
TEST_F(FuzzyTableTest, WholeListIsTheSameOnAnyNumberOfThreads) {
  WorkPool one(1), two(2), eight(8);
  const struct {
    const char* query;
    bool filter, reads_buffer;
  } cases[] = {{"brass hinge", true, false}, {"cafe creme", false, false}, {"hinge 1", true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("query \"") + c.query + "\"");
    const std::vector<int64_t> want = expected_rows(c.query, c.filter, c.reads_buffer);
    ASSERT_FALSE(want.empty());
    for (WorkPool* p : {static_cast<WorkPool*>(nullptr), &one, &two, &eight}) {
      auto [ids, count] = view_rows(p, c.query, c.filter, c.reads_buffer, false, want.size());
      EXPECT_EQ(ids, want) << (p ? std::to_string(p->threads()) + " threads" : "view's thread");
      EXPECT_EQ(count, static_cast<int64_t>(want.size()));
    }
  }
}

// Scoring on the pool must not read past what this thread's open transaction wrote.
TEST_F(FuzzyTableTest, AScanInsideTheThreadsTransactionSeesWhatItWrote) {
  WorkPool pool(4);
  BrowseView v(*goods_, 7);
  v.SetWorkPool(&pool);
  v.SetCells([](const unsigned char* r) {
    int32_t id;
    std::memcpy(&id, r, 4);
    return std::vector<std::string>{std::to_string(id)};
  });
  ASSERT_EQ(v.AddOrder(SortOrder::by_key(0)), 0);
  ASSERT_EQ(v.AddFuzzyOrder("FuzzyQuery7", matcher_, "200-FuzzyMatch(FuzzyQuery7,GDS:Name)",
                            "FuzzyMatch(FuzzyQuery7,GDS:Name)>=60", 0),
            1);
  ASSERT_EQ(conn_.begin(1000), storage::kNoError);
  unsigned char* buffer = goods_->buffer();
  data::clear_record(def_, buffer);
  data::set_field_text(def_, buffer, "GDS:ID", "9999");
  data::set_field_text(def_, buffer, "GDS:Code", "C1");
  data::set_field_text(def_, buffer, "GDS:Name", "zebra zither");
  ASSERT_EQ(goods_->file().add(), storage::kNoError);
  v.query() = "zebra zither";
  EXPECT_EQ(v.FuzzyGo(), Level::Benign) << v.error_text();
  EXPECT_EQ(v.computed_count(), 1);
  EXPECT_EQ(v.cells(0), std::vector<std::string>{"9999"});
  conn_.rollback();
}

// The compiled form reads a field from any record image with the text the plain form gives.
TEST_F(FuzzyTableTest, RowFieldsAppendTheTextOfTheirValues) {
  std::vector<unsigned char> bound(def_.record_size), other(def_.record_size);
  Bindings b;
  bind_record_fields(b, def_, bound.data());
  for (int i : {0, 1, 3, 4, 6, 11, 37, 2499}) {
    data::clear_record(def_, bound.data());
    for (const auto& [name, text] : goods(i)) data::set_field_text(def_, bound.data(), name, text);
    other = bound;
    for (const storage::FieldDef& f : def_.fields) {
      const Bindings::Variable* v = b.find_variable(fold_case(f.name));
      ASSERT_TRUE(v && v->row) << f.name;
      std::string appended = "x";
      v->row->append_text(other.data(), appended);
      EXPECT_EQ(appended, "x" + v->get().text()) << f.name << " of record " << i;
      EXPECT_EQ(v->row->value(other.data()), v->get()) << f.name << " of record " << i;
    }
  }
}

}  // namespace
}  // namespace tarnuvo::ui::testing
