/*
 * Derives a data file's SQLite schema from its FileDef, and checks, creates and rebuilds such
 * files. check vets a definition, and record_signature and key_signature make the strings kept in
 * the single layout row. table_sql, index_sql and layout_table_sql write the DDL that
 * empty_database runs, and foreign_object later matches stored schema text against that same DDL.
 * rebuild_keys runs everything inside one BEGIN IMMEDIATE transaction: check_rebuilt_file,
 * reshape_key_columns, recompute_key_columns and make_key_indexes, then it stores the new key
 * signature and commits, and any failing step rolls the file back.
 */
#include "platform/storage/layout.h"

#include <cstdio>
#include <set>
#include <vector>

#include "platform/core/casefold.h"
#include "platform/core/fields.h"
#include "platform/storage/isam.h"
#include "platform/storage/sqlite_util.h"

namespace tarnuvo::storage::layout {
namespace {

// These codes go into record_signature, so changing one makes every existing file fail the
// signature comparison in check_rebuilt_file with kLayoutMismatch.
const char* type_code(FieldType t) {
  switch (t) {
    case FieldType::Int8:
      return "i8";
    case FieldType::UInt8:
      return "u8";
    case FieldType::Int16:
      return "i16";
    case FieldType::UInt16:
      return "u16";
    case FieldType::Int32:
      return "i32";
    case FieldType::UInt32:
      return "u32";
    case FieldType::Real:
      return "f64";
    case FieldType::Decimal:
      return "dec";
    case FieldType::Str:
      return "str";
    case FieldType::CStr:
      return "cstr";
    case FieldType::Date:
      return "date";
    case FieldType::Time:
      return "time";
  }
  // Reached only for a value outside the listed enumerators.
  return "?";
}

// Width of the fixed-size types; 0 for the ones whose size is declared.
uint32_t fixed_size(FieldType t) {
  // check refuses a nonzero width that differs from the declared size; Decimal, Str and CStr get 0
  // here and are bounded only by check's other tests.
  switch (t) {
    case FieldType::Int8:
    case FieldType::UInt8:
      return 1;
    case FieldType::Int16:
    case FieldType::UInt16:
      return 2;
    case FieldType::Int32:
    case FieldType::UInt32:
    case FieldType::Date:
    case FieldType::Time:
      return 4;
    case FieldType::Real:
      return 8;
    default:
      return 0;
  }
}

bool is_text(FieldType t) { return t == FieldType::Str || t == FieldType::CStr; }

// Components with an out-of-range field index are skipped, so this never reads past def.fields.
bool key_has_text(const FileDef& def, const KeyDef& k) {
  for (const KeyComponent& c : k.components)
    if (c.field < def.fields.size() && is_text(def.fields[c.field].type)) return true;
  return false;
}

// A fingerprint of the case folding: the folded form of letters from many scripts.
std::string fold_fingerprint() {
  // The probe text is fixed, so the fingerprint changes only when fold_case gives a different
  // result for it.
  static constexpr const char kProbe[] =
      "AZaz \u00C0\u00D6\u00D8\u00DE\u00E0\u00FF \u0100\u0132\u0141\u0152\u0160\u017D\u0178 "
      "\u01C5\u01C8\u01CB \u0386\u0388\u0391\u03A9\u03A3\u03C2 \u0400\u040F\u0410\u042F "
      "\u0531\u0556 \u10A0\u10C5 \u13F8\u13FD \u1E9E \u2126\u212A\u212B \u2160 \u24B6 "
      "\uFF21\uFF3A \U00010400\U00010427 \uAB70";
  std::string folded = fold_case(kProbe);
  // A 32-bit hash: each folded byte is XORed in and the value is multiplied, wrapping modulo 2^32,
  // then printed as eight lowercase hex digits.
  uint32_t h = 2166136261u;
  for (unsigned char c : folded) h = (h ^ c) * 16777619u;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08x", h);
  return buf;
}

}  // namespace

// Answers the first problem found, in this order: record size, then field sizes and bounds in
// declaration order, then keys. For example, an Int32 field declared with size 2 gives "field
// <name> has the wrong size".
std::string check(const FileDef& def) {
  if (def.record_size == 0) return "the record has no size";
  for (const FieldDef& f : def.fields) {
    uint32_t want = fixed_size(f.type);
    if (want && f.size != want) return "field " + f.name + " has the wrong size";
    // A decimal must take 1 to 10 bytes and, when a precision is given, exactly
    // bcd::size_for(precision) bytes.
    if (f.type == FieldType::Decimal &&
        (f.size == 0 || f.size > 10 || (f.precision && f.size != bcd::size_for(f.precision))))
      return "decimal field " + f.name + " has the wrong size";
    // The sum is taken in size_t so a large offset plus size cannot wrap. A zero size also catches
    // a Str or CStr declared without a length.
    if (f.size == 0 || size_t{f.offset} + f.size > def.record_size)
      return "field " + f.name + " lies outside the record";
  }
  for (const KeyDef& k : def.keys) {
    // encode_key_raw skips bad component indices, but a stored definition must not have any.
    if (k.components.empty()) return "key " + k.name + " has no components";
    for (const KeyComponent& c : k.components)
      if (c.field >= def.fields.size()) return "key " + k.name + " names no field";
  }
  return {};
}

std::string record_signature(const FileDef& def) {
  // Example: record_size 10, one BLOB, an Int32 at 0 and a Decimal at 4 of 6 bytes with precision
  // 0 and scale 2 gives "rec1 size=10 blobs=1 i32@0+4 dec@4+6.0.2".
  std::string s = "rec" + std::to_string(kFormat) + " size=" + std::to_string(def.record_size) +
                  " blobs=" + std::to_string(def.blobs.size());
  for (const FieldDef& f : def.fields) {
    s += ' ';
    s += type_code(f.type);
    s += '@' + std::to_string(f.offset) + '+' + std::to_string(f.size);
    if (f.type == FieldType::Decimal)
      s += '.' + std::to_string(f.precision) + '.' + std::to_string(f.scale);
  }
  return s;
}

std::string key_signature(const FileDef& def) {
  std::string s = "key" + std::to_string(kFormat);
  bool folds = false;
  // A nocase flag counts only on a key that has text. Numeric-only keys therefore neither add the
  // fingerprint nor tie the file to the folding.
  for (const KeyDef& k : def.keys) folds = folds || (k.nocase && key_has_text(def, k));
  if (folds) s += " fold=" + fold_fingerprint();
  for (const KeyDef& k : def.keys) {
    s += " [";
    // Example: a unique, case-insensitive, optional key over field 2 ascending and text field 0
    // descending adds " [+2,-0 uco]".
    for (size_t i = 0; i < k.components.size(); ++i) {
      if (i) s += ',';
      s += k.components[i].ascending ? '+' : '-';
      s += std::to_string(k.components[i].field);
    }
    s += k.unique ? " u" : " d";
    if (k.nocase && key_has_text(def, k)) s += 'c';
    if (k.optional) s += 'o';
    s += ']';
  }
  return s;
}

// (Appending, not "k" + std::to_string(): GCC 12 warns wrongly about that form at -O2.)
std::string key_column(int key) { return std::string("k").append(std::to_string(key)); }
std::string blob_column(int blob) { return std::string("b").append(std::to_string(blob)); }
// foreign_object and our_index_sql recognise indexes by this "records_k" prefix and take the
// column from the digits after it, so these names must stay in step.
std::string index_name(int key) { return std::string("records_k").append(std::to_string(key)); }

// Key columns come before BLOB columns. our_table_sql accepts this exact text, with any mix of k
// and b columns after the fixed head.
std::string table_sql(const FileDef& def) {
  std::string s = "CREATE TABLE records(id INTEGER PRIMARY KEY AUTOINCREMENT, image BLOB NOT NULL";
  for (size_t k = 0; k < def.keys.size(); ++k)
    s += ", " + key_column(static_cast<int>(k)) + " BLOB";
  for (size_t b = 0; b < def.blobs.size(); ++b)
    s += ", " + blob_column(static_cast<int>(b)) + " BLOB";
  return s + ")";
}

// key must index def.keys. For an optional key the index is partial, so rows with a NULL key
// column (no entry) stay out of it.
std::string index_sql(const FileDef& def, int key) {
  const KeyDef& k = def.keys[static_cast<size_t>(key)];
  std::string col = key_column(key);
  std::string s = k.unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ";
  s += index_name(key) + " ON records(" + col + ")";
  if (k.optional) s += " WHERE " + col + " IS NOT NULL";
  return s;
}

// foreign_object requires the stored definition of layout to equal this text character for
// character.
std::string layout_table_sql() {
  return "CREATE TABLE layout(format INTEGER NOT NULL, label TEXT NOT NULL, "
         "record_signature TEXT NOT NULL, key_signature TEXT NOT NULL)";
}

namespace {

// Whether `sql` is a definition of the records table as table_sql() writes it, or as the
// rebuild's ALTER TABLE leaves it (key and BLOB columns added or dropped in any order).
bool our_table_sql(const std::string& sql) {
  const std::string head =
      "CREATE TABLE records(id INTEGER PRIMARY KEY AUTOINCREMENT, image BLOB NOT NULL";
  // Text that is only the head plus ")" leaves rest empty and is accepted, which is a table with
  // no key or BLOB columns.
  if (sql.size() <= head.size() || sql.compare(0, head.size(), head) != 0 || sql.back() != ')')
    return false;
  // Example: "..., k0 BLOB, b1 BLOB)" leaves rest ", k0 BLOB, b1 BLOB", which is walked one ",
  // <k|b><digits> BLOB" at a time.
  const std::string rest = sql.substr(head.size(), sql.size() - head.size() - 1);
  for (size_t at = 0; at < rest.size();) {
    // ", k<n> BLOB" or ", b<n> BLOB"
    if (rest.compare(at, 2, ", ") != 0 || at + 3 > rest.size() ||
        (rest[at + 2] != 'k' && rest[at + 2] != 'b'))
      return false;
    size_t end = rest.find_first_not_of("0123456789", at + 3);
    // end == at + 3 refuses a letter with no digits; npos means the digits run to the end with no
    // " BLOB" after them.
    if (end == at + 3 || end == std::string::npos || rest.compare(end, 5, " BLOB") != 0)
      return false;
    at = end + 5;
  }
  return true;
}

// Whether `sql` defines our index `name` ("records_k<n>") as index_sql() writes it.
bool our_index_sql(const std::string& name, const std::string& sql) {
  // "records_k3" gives column "k3"; four spellings are accepted: unique or not, each with or
  // without the partial WHERE clause.
  const std::string col = "k" + name.substr(std::string("records_k").size());
  const std::string plain = "INDEX " + name + " ON records(" + col + ")";
  for (const char* unique : {"CREATE UNIQUE ", "CREATE "})
    for (const std::string& tail : {std::string(), " WHERE " + col + " IS NOT NULL"})
      if (sql == unique + plain + tail) return true;
  return false;
}

}  // namespace

std::string foreign_object(sqlite3* db, const std::string& schema, std::string& error, int& rc) {
  rc = SQLITE_OK;
  // Rows come in rowid order, so the object reported is the first one in sqlite_schema that is not
  // ours.
  auto st = sql::prepare(
      db, "SELECT type, name, tbl_name, sql FROM " + schema + ".sqlite_schema ORDER BY rowid",
      error, &rc);
  if (!st) return "";
  auto text = [&](int i) {
    const unsigned char* t = sqlite3_column_text(st.get(), i);
    return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
  };
  auto ours_index = [](const std::string& name, const std::string& table) {
    // Automatic indexes are ours only on records or layout; any other index must be records_k
    // followed by at least one digit and nothing else.
    if (name.rfind("sqlite_autoindex_", 0) == 0) return table == "records" || table == "layout";
    const std::string prefix = "records_k";
    return table == "records" && name.size() > prefix.size() && name.rfind(prefix, 0) == 0 &&
           name.find_first_not_of("0123456789", prefix.size()) == std::string::npos;
  };
  while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
    const std::string type = text(0), name = text(1), table = text(2);
    // Only table and index rows can be ours; a view or trigger always counts as foreign.
    const bool ours = type == "table"
                          ? name == "records" || name == "layout" || name == "sqlite_sequence"
                      : type == "index" ? ours_index(name, table)
                                        : false;
    if (!ours) {
      // rc is reset so that a non-empty answer with SQLITE_OK means a foreign object, not a
      // failure to read the schema.
      rc = SQLITE_OK;
      return "the " + type + " " + name;
    }
    // Ours by name, but defined as we define it? (A CHECK or a partial index would change what
    // the file accepts.)
    const std::string sql = text(3);
    bool as_ours = false;
    if (name == "records")
      as_ours = our_table_sql(sql);
    else if (name == "layout")
      as_ours = sql == layout_table_sql();
    else if (name == "sqlite_sequence")
      as_ours = sql == "CREATE TABLE sqlite_sequence(name,seq)";
    else if (name.rfind("sqlite_autoindex_", 0) == 0)
      as_ours = sql.empty();
    else
      as_ours = our_index_sql(name, sql);
    if (!as_ours) {
      rc = SQLITE_OK;
      return "the " + type + " " + name + " of another definition";
    }
  }
  // A walk that ended without SQLITE_DONE leaves rc as the step's failure, sets error, and answers
  // "".
  if (rc == SQLITE_DONE) {
    rc = SQLITE_OK;
  } else {
    error = sqlite3_errmsg(db);
  }
  return "";
}

int empty_database(const FileDef& def, std::string& image, std::string& error) {
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  sql::Db db(raw);
  if (rc != SQLITE_OK) {
    // On a failed open the handle may be null, so the message then comes from the result code
    // alone.
    error = db ? sqlite3_errmsg(db.get()) : sqlite3_errstr(rc);
    return sql::error_code(rc);
  }
  // The table, every index and the layout row are made in one transaction, with statements
  // separated by "; ".
  std::string ddl = "BEGIN; " + table_sql(def) + "; ";
  for (size_t k = 0; k < def.keys.size(); ++k) ddl += index_sql(def, static_cast<int>(k)) + "; ";
  ddl += layout_table_sql() + "; INSERT INTO layout VALUES(" + std::to_string(kFormat) + ", " +
         sql::quote(def.label) + ", " + sql::quote(record_signature(def)) + ", " +
         sql::quote(key_signature(def)) + "); COMMIT;";
  rc = sql::exec(db.get(), ddl, error);
  if (rc != SQLITE_OK) return sql::error_code(rc);
  sqlite3_int64 size = 0;
  // With flags 0 SQLite returns a fresh copy of the database bytes, which must be freed with
  // sqlite3_free as done below; null means the copy could not be made.
  unsigned char* bytes = sqlite3_serialize(db.get(), "main", &size, 0);
  if (!bytes) {
    error = "out of memory";
    return kDriverError;
  }
  image.assign(reinterpret_cast<const char*>(bytes), static_cast<size_t>(size));
  sqlite3_free(bytes);
  return kNoError;
}

namespace {

// The steps of rebuild_keys, each inside its transaction: each answers kNoError or the code the
// rebuild fails with (the caller rolls back).

// The file holds only our tables, and its layout is the one declared.
int check_rebuilt_file(sqlite3* h, const FileDef& def, const std::string& path,
                       std::string& error) {
  int rc = SQLITE_OK;
  const std::string foreign = foreign_object(h, "main", error, rc);
  // A schema read failure is reported before any foreign object, because foreign_object answers ""
  // in that case.
  if (rc != SQLITE_OK) return (sql::error_code(rc));
  if (!foreign.empty()) {
    error =
        path + " is not a data file of this program (it holds " + foreign + ", which is not ours)";
    return kDriverError;
  }
  {
    auto s = sql::prepare(h, "SELECT record_signature FROM layout", error, &rc);
    if (!s) {
      // rc & 0xFF reduces an extended result code to its primary one. A plain SQLITE_ERROR at
      // prepare is reported as a file that is not ours, not passed on as a driver code.
      if ((rc & 0xFF) == SQLITE_ERROR)
        error = path +
                " is not a data file of this program (its layout table is missing: " + error + ")";
      return (rc & 0xFF) == SQLITE_ERROR ? kDriverError : sql::error_code(rc);
    }
    rc = sqlite3_step(s.get());
    if (rc != SQLITE_ROW) {
      if (rc != SQLITE_DONE)
        error = sqlite3_errmsg(h);
      else
        error = path + " is not a data file of this program (its layout table is empty)";
      return rc == SQLITE_DONE ? kDriverError : sql::error_code(rc);
    }
    std::string_view stored = sql::column_blob(s.get(), 0);
    // Only the record signature must match; the key signature is what the rebuild replaces.
    if (stored != record_signature(def)) {
      error = "the record layout of the file is not the one declared";
      return kLayoutMismatch;
    }
  }

  return kNoError;
}

int reshape_key_columns(sqlite3* h, const FileDef& def, std::string& error) {
  int rc = SQLITE_OK;
  // Drop every index of the records, then make the key columns match the declaration.
  std::vector<std::string> drops;
  {
    // Indexes with NULL sql are SQLite's automatic ones, which cannot be dropped, so only ours are
    // gathered.
    auto s = sql::prepare(h,
                          "SELECT name FROM sqlite_schema WHERE type='index' AND "
                          "tbl_name='records' AND sql IS NOT NULL",
                          error);
    if (!s) return (kDriverError);
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW)
      drops.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0)));
    if (rc != SQLITE_DONE) {
      error = sqlite3_errmsg(h);
      return sql::error_code(rc);
    }
  }
  std::set<std::string> columns;
  {
    auto s = sql::prepare(h, "SELECT name FROM pragma_table_info('records')", error);
    if (!s) return (kDriverError);
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW)
      columns.emplace(reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0)));
    if (rc != SQLITE_DONE) {
      error = sqlite3_errmsg(h);
      return sql::error_code(rc);
    }
  }
  std::string ddl;
  // Indexes are dropped first in the same script because SQLite refuses to drop a column that an
  // index uses.
  for (const std::string& name : drops) ddl += "DROP INDEX " + sql::quote(name) + "; ";
  for (size_t k = 0; k < def.keys.size(); ++k) {
    std::string col = key_column(static_cast<int>(k));
    // Declared key columns are erased from the set, so what remains is undeclared. Example: a file
    // with k0..k2 under a two-key definition drops k2; under four keys it adds k3.
    if (!columns.erase(col)) ddl += "ALTER TABLE records ADD COLUMN " + col + " BLOB; ";
  }
  for (const std::string& col : columns) {
    // Only k<digits> columns are dropped, so id, image and the b<j> BLOB columns survive.
    bool key_col = col.size() > 1 && col[0] == 'k' &&
                   col.find_first_not_of("0123456789", 1) == std::string::npos;
    if (key_col) ddl += "ALTER TABLE records DROP COLUMN " + col + "; ";
  }
  if (!ddl.empty() && (rc = sql::exec(h, ddl, error)) != SQLITE_OK) return sql::error_code(rc);

  return kNoError;
}

int recompute_key_columns(sqlite3* h, const FileDef& def, std::string& error) {
  int rc = SQLITE_OK;
  // Recompute the key columns in batches of rows, walking the ids with a keyed seek.
  if (def.keys.empty()) return kNoError;
  {
    std::string set_sql = "UPDATE records SET ";
    for (size_t k = 0; k < def.keys.size(); ++k) {
      if (k) set_sql += ", ";
      // ?1 is the id and key k binds to ?(k+2); with two keys this builds "UPDATE records SET
      // k0=?2, k1=?3 WHERE id=?1".
      set_sql += key_column(static_cast<int>(k)) + "=?" + std::to_string(k + 2);
    }
    set_sql += " WHERE id=?1";
    auto read =
        sql::prepare(h, "SELECT id, image FROM records WHERE id > ?1 ORDER BY id LIMIT 512", error);
    auto write = sql::prepare(h, set_sql, error);
    if (!read || !write) return (kDriverError);
    std::vector<std::pair<int64_t, std::string>> batch;
    std::vector<std::string> values(def.keys.size());
    int64_t last = 0;
    for (;;) {
      batch.clear();
      {
        sql::Use use(read.get());
        sqlite3_bind_int64(read.get(), 1, last);
        while ((rc = sqlite3_step(read.get())) == SQLITE_ROW)
          batch.emplace_back(sqlite3_column_int64(read.get(), 0),
                             std::string(sql::column_blob(read.get(), 1)));
        if (rc != SQLITE_DONE) {
          error = sqlite3_errmsg(h);
          return sql::error_code(rc);
        }
      }
      if (batch.empty()) break;
      for (auto& [id, image] : batch) {
        // encode_key_raw reads each field within def.record_size bytes of the image, so a shorter
        // image would be read past its end.
        if (image.size() != def.record_size) {
          error = "record " + std::to_string(id) + " has an image of " +
                  std::to_string(image.size()) + " bytes";
          return kDriverError;
        }
        sql::Use use(write.get());
        sqlite3_bind_int64(write.get(), 1, id);
        for (size_t k = 0; k < def.keys.size(); ++k) {
          bool empty = false;
          encode_key_raw(def, static_cast<int>(k),
                         reinterpret_cast<const unsigned char*>(image.data()), values[k], empty);
          sql::bind_blob(write.get(), static_cast<int>(k) + 2, values[k],
                         empty && def.keys[k].optional);
        }
        if ((rc = sqlite3_step(write.get())) != SQLITE_DONE) {
          error = sqlite3_errmsg(h);
          return sql::error_code(rc);
        }
        // Rows arrive in ascending id, so last ends at the batch's largest id and the next read
        // starts after it; an empty batch ends the walk.
        last = id;
      }
    }
  }

  return kNoError;
}

int make_key_indexes(sqlite3* h, const FileDef& def, std::string& error,
                     std::string& duplicate_key) {
  int rc = SQLITE_OK;
  // The indexes, one at a time so that a duplicate names its key.
  for (size_t k = 0; k < def.keys.size(); ++k) {
    // Creating a UNIQUE index over rows that already hold equal key values fails; error_code maps
    // that to kDuplicateKey, and the key's name is reported.
    rc = sql::exec(h, index_sql(def, static_cast<int>(k)), error);
    if (rc != SQLITE_OK) {
      int code = sql::error_code(rc);
      if (code == kDuplicateKey) duplicate_key = def.keys[k].name;
      return code;
    }
  }
  return kNoError;
}

}  // namespace

int rebuild_keys(const FileDef& def, const std::string& path, std::string& error,
                 std::string& duplicate_key) {
  sql::Db db;
  int rc = sql::open(path, false, db);
  if (rc != SQLITE_OK) {
    error = db ? sqlite3_errmsg(db.get()) : sqlite3_errstr(rc);
    // A file that cannot be opened is reported as kFileNotFound; other open failures keep their
    // mapped code.
    return (rc & 0xFF) == SQLITE_CANTOPEN ? kFileNotFound : sql::error_code(rc);
  }
  sqlite3* h = db.get();
  // For up to 5 s, SQLite retries a busy database instead of failing the BEGIN IMMEDIATE at once.
  sqlite3_busy_timeout(h, 5000);
  // BEGIN IMMEDIATE takes the write lock at the start, so no other writer can slip in between the
  // checks and the updates.
  rc = sql::exec(h, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL; BEGIN IMMEDIATE", error);
  if (rc != SQLITE_OK) return sql::error_code(rc);
  // Any failure from here on rolls back: the file stays as it was.
  auto fail = [&](int code) {
    std::string ignored;
    // The rollback's own error is discarded so the caller sees the code of the step that failed.
    sql::exec(h, "ROLLBACK", ignored);
    return code;
  };

  if (int code = check_rebuilt_file(h, def, path, error); code != kNoError) return fail(code);
  // Drop every index of the records, then make the key columns match the declaration; recompute
  // them; then the indexes, one at a time so that a duplicate names its key.
  if (int code = reshape_key_columns(h, def, error); code != kNoError) return fail(code);
  if (int code = recompute_key_columns(h, def, error); code != kNoError) return fail(code);
  if (int code = make_key_indexes(h, def, error, duplicate_key); code != kNoError)
    return fail(code);
  // The new key signature and the COMMIT go in one exec; if either fails, fail rolls back
  // everything.
  rc = sql::exec(
      h, "UPDATE layout SET key_signature=" + sql::quote(key_signature(def)) + "; COMMIT", error);
  if (rc != SQLITE_OK) return fail(sql::error_code(rc));
  return kNoError;
}

}  // namespace tarnuvo::storage::layout
