// File: reading in key order with keyed seeks, a record or a page of records at a time.
//
// A reading position is (order, key value, row id): next() asks for the first row after it in
// the order, previous() for the last row before it, each one short statement that is reset at
// once. Nothing stays open between calls, so writes by anyone never disturb a position and a
// step costs the same on any number of records. SQLite's row-value comparison (k,id) > (?,?)
// does not seek on the id part, so "after" is the union of two seeks merged in key order:
// same key value with a larger id, then larger key values.
#include <sqlite3.h>

#include <cstring>
#include <functional>

#include "platform/storage/file_impl.h"
#include "platform/storage/layout.h"

namespace tarnuvo::storage {

// Takes the row the statement is on as the current record and the reading position (in `key`).
int File::Impl::load(sqlite3_stmt* s, int key, bool with_blobs) {
  std::string_view image = sql::column_blob(s, 1);
  int64_t id = sqlite3_column_int64(s, 0);
  if (image.size() != def.record_size)
    return fail(kDriverError, "record " + std::to_string(id) + " has an image of " +
                                  std::to_string(image.size()) + " bytes");
  std::memcpy(record, image.data(), image.size());
  saved_image.assign(image);
  if (with_blobs) {
    for (size_t b = 0; b < blobs.size(); ++b) {
      blobs[b].assign(sql::column_blob(s, 3 + static_cast<int>(b)));
      saved_blobs[b] = blobs[b];
    }
  }
  order = key;
  state = State::Row;
  pos_row = id;
  if (key >= 0)
    pos_key.assign(sql::column_blob(s, 2));
  else
    pos_key.clear();
  has_current = true;
  current_row = id;
  return kNoError;
}

// A row whose image is not def.record_size bytes cannot be read into the record: it is noted
// (once per File) and stepped over, the position moving past it.
bool File::Impl::damaged_row(sqlite3_stmt* s, int key) {
  const size_t size = sql::column_blob(s, 1).size();
  if (size == def.record_size) return false;
  const int64_t id = sqlite3_column_int64(s, 0);
  if (damaged_noted.insert(id).second) damaged.push_back({id, size});
  order = key;
  state = State::Row;
  pos_row = id;
  if (key >= 0)
    pos_key.assign(sql::column_blob(s, 2));
  else
    pos_key.clear();
  return true;
}

// Reads one row with `text`; past a damaged row, goes on with `then` (the "after" statement).
int File::Impl::read(const std::string& text, const std::string& then, int key) {
  const std::string* sql_text = &text;
  for (;;) {
    int rc = SQLITE_OK;
    sqlite3_stmt* s = conn->statement(*sql_text, last_error, &rc);
    if (!s) return sql::error_code(rc);
    sql::Use use(s);
    sql::bind_blob(s, 1, pos_key);
    sqlite3_bind_int64(s, 2, pos_row);
    sqlite3_bind_int(s, 3, 1);
    rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) {
      if (damaged_row(s, key)) {
        sql_text = &then;
        continue;
      }
      return load(s, key, true);
    }
    if (rc == SQLITE_DONE) return fail(kRecordNotAvailable, "no more records in this order");
    return driver_fail(rc);
  }
}

int File::set(int key) {
  Impl& f = *impl_;
  int code = f.usable();
  if (code != kNoError) return code;
  if (!f.valid_key(key)) return f.fail(kDriverError, "no key " + std::to_string(key));
  f.order = key;
  f.state = Impl::State::Start;
  f.pos_key.clear();
  f.pos_row = 0;
  return kNoError;
}

int File::set_at(int key) {
  Impl& f = *impl_;
  if (key < 0) return set(key);
  int code = f.usable();
  if (code != kNoError) return code;
  if (!f.valid_key(key)) return f.fail(kDriverError, "no key " + std::to_string(key));
  bool empty = false;
  layout::encode_key_raw(f.def, key, f.record, f.pos_key, empty);
  f.order = key;
  f.state = Impl::State::Value;
  f.pos_row = 0;
  return kNoError;
}

int File::Impl::read_on(bool forward) {
  int code = usable();
  if (code != kNoError) return code;
  const OrderSql& o = order_sql[static_cast<size_t>(order + 1)];
  const std::string& then = forward ? o.after : o.before;
  switch (state) {
    case State::Start:
      return read(forward ? o.first : o.last, then, order);
    case State::Row:
      return read(then, then, order);
    case State::Value:
      return read(forward ? o.from : o.below, then, order);
  }
  return kDriverError;
}

int File::next() { return impl_->read_on(true); }

int File::previous() { return impl_->read_on(false); }

std::vector<DamagedRecord> File::damaged_records() {
  std::vector<DamagedRecord> out;
  out.swap(impl_->damaged);
  return out;
}

// Reads up to n (> 0) rows forward (without BLOBs) or backward (with them) from the position,
// stepping over damaged rows (another round reads what they took from the page); `took` runs for
// each row loaded, which is then the current record and the position.
int File::Impl::read_page(bool backward, int n, const std::function<void()>& took) {
  int code = usable();
  if (code != kNoError) return code;
  const OrderSql& o = order_sql[static_cast<size_t>(order + 1)];
  const std::string& text_at_start = backward ? o.last : o.page_first;
  const std::string& text_at_row = backward ? o.before : o.page_after;
  const std::string& text_at_value = backward ? o.below : o.page_from;
  int read = 0;
  for (bool again = true; again && read < n;) {
    const std::string& text = state == State::Start ? text_at_start
                              : state == State::Row ? text_at_row
                                                    : text_at_value;
    int rc = SQLITE_OK;
    sqlite3_stmt* s = conn->statement(text, last_error, &rc);
    if (!s) return sql::error_code(rc);
    sql::Use use(s);
    sql::bind_blob(s, 1, pos_key);
    sqlite3_bind_int64(s, 2, pos_row);
    const int limit = n - read;
    sqlite3_bind_int(s, 3, limit);
    int rows = 0, skipped = 0;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
      ++rows;
      if (damaged_row(s, order)) {
        ++skipped;
        continue;
      }
      code = load(s, order, backward);
      if (code != kNoError) return code;
      took();
      ++read;
    }
    if (rc != SQLITE_DONE) return driver_fail(rc);
    again = skipped > 0 && rows == limit;  // a full round with damaged rows: more may follow
  }
  if (read == 0) return fail(kRecordNotAvailable, "no more records in this order");
  return kNoError;
}

int File::next_page(int n, std::vector<std::string>& out) {
  Impl& f = *impl_;
  if (n <= 0) return f.usable();
  int code = f.read_page(false, n, [&] { out.push_back(f.saved_image); });
  if (code != kNoError) return code;
  // The last record read is the current one: fetch its BLOBs too.
  if (!f.blobs_sql.empty()) {
    int rc = SQLITE_OK;
    sqlite3_stmt* s = f.conn->statement(f.blobs_sql, f.last_error, &rc);
    if (!s) return sql::error_code(rc);
    sql::Use use(s);
    sqlite3_bind_int64(s, 1, f.current_row);
    rc = sqlite3_step(s);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return f.driver_fail(rc);
    for (size_t b = 0; b < f.blobs.size(); ++b) {
      f.blobs[b].assign(rc == SQLITE_ROW ? sql::column_blob(s, static_cast<int>(b)) : "");
      f.saved_blobs[b] = f.blobs[b];
    }
  }
  return kNoError;
}

int File::previous_page(int n, std::vector<PageRow>& out) {
  Impl& f = *impl_;
  if (n <= 0) return f.usable();
  return f.read_page(true, n, [&] { out.push_back(PageRow{f.saved_image, f.pos_key, f.pos_row}); });
}

int File::get(int key) {
  Impl& f = *impl_;
  int code = f.usable();
  if (code != kNoError) return code;
  if (key < 0 || !f.valid_key(key)) return f.fail(kDriverError, "no key " + std::to_string(key));
  bool has_entry = false;
  std::string value = encode_key(f.def, key, f.record, has_entry);
  if (!has_entry) return f.fail(kRecordNotFound, "the key has no entry for empty values");
  int rc = SQLITE_OK;
  sqlite3_stmt* s =
      f.conn->statement(f.order_sql[static_cast<size_t>(key) + 1].get, f.last_error, &rc);
  if (!s) return sql::error_code(rc);
  sql::Use use(s);
  sql::bind_blob(s, 1, value);
  rc = sqlite3_step(s);
  if (rc == SQLITE_ROW) return f.load(s, key, true);
  if (rc == SQLITE_DONE) return f.fail(kRecordNotFound, "no record has these key values");
  return f.driver_fail(rc);
}

int File::reget(const Position& pos) {
  Impl& f = *impl_;
  int code = f.usable();
  if (code != kNoError) return code;
  if (!f.valid_key(pos.key)) return f.fail(kDriverError, "no key " + std::to_string(pos.key));
  int rc = SQLITE_OK;
  sqlite3_stmt* s =
      f.conn->statement(f.order_sql[static_cast<size_t>(pos.key + 1)].by_id, f.last_error, &rc);
  if (!s) return sql::error_code(rc);
  sql::Use use(s);
  sqlite3_bind_int64(s, 2, pos.row);
  rc = sqlite3_step(s);
  if (rc == SQLITE_ROW) return f.load(s, pos.key, true);
  if (rc == SQLITE_DONE) return f.fail(kRecordNotFound, "the record is no longer there");
  return f.driver_fail(rc);
}

Position File::position() const {
  const Impl& f = *impl_;
  Position p;
  p.key = f.order;
  if (f.state != Impl::State::Start) p.key_value = f.pos_key;
  if (f.state == Impl::State::Row) p.row = f.pos_row;
  return p;
}

int File::reset(const Position& pos) {
  Impl& f = *impl_;
  int code = f.usable();
  if (code != kNoError) return code;
  if (!f.valid_key(pos.key)) return f.fail(kDriverError, "no key " + std::to_string(pos.key));
  f.order = pos.key;
  f.pos_key = pos.key_value;
  f.pos_row = pos.row;
  if (pos.row > 0)
    f.state = Impl::State::Row;
  else if (pos.key >= 0 && !pos.key_value.empty())
    f.state = Impl::State::Value;
  else
    f.state = Impl::State::Start;
  return kNoError;
}

int64_t File::records() {
  Impl& f = *impl_;
  if (f.usable() != kNoError) return -1;
  int rc = SQLITE_OK;
  sqlite3_stmt* s = f.conn->statement(f.count_sql, f.last_error, &rc);
  if (!s) return -1;
  sql::Use use(s);
  rc = sqlite3_step(s);
  if (rc != SQLITE_ROW) {
    f.driver_fail(rc);
    return -1;
  }
  return sqlite3_column_int64(s, 0);
}

File::Cursor File::cursor() const {
  const Impl& f = *impl_;
  Cursor c;
  c.open = f.open;
  c.order = f.order;
  c.state = static_cast<int>(f.state);
  c.pos_key = f.pos_key;
  c.pos_row = f.pos_row;
  c.has_current = f.has_current;
  c.current_row = f.current_row;
  c.saved_image = f.saved_image;
  c.saved_blobs = f.saved_blobs;
  c.blobs = f.blobs;
  return c;
}

void File::begin_reading() {
  if (impl_->conn) impl_->conn->begin_reading();
}

void File::end_reading() {
  if (impl_->conn) impl_->conn->end_reading();
}

void File::set_cursor(const Cursor& c) {
  Impl& f = *impl_;
  if (c.blobs.size() == f.blobs.size()) f.blobs = c.blobs;
  if (!c.open || !f.open) return;
  f.order = c.order;
  f.state = static_cast<Impl::State>(c.state);
  f.pos_key = c.pos_key;
  f.pos_row = c.pos_row;
  f.has_current = c.has_current;
  f.current_row = c.current_row;
  f.saved_image = c.saved_image;
  f.saved_blobs = c.saved_blobs;
}

}  // namespace tarnuvo::storage
