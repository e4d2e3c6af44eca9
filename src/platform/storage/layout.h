// What a data file looks like inside its SQLite database, derived from its FileDef: the table of
// records, its key and BLOB columns, its indexes, and the layout signature kept in the file.
// Internal to the storage engine.
//
//   records(id INTEGER PRIMARY KEY AUTOINCREMENT, image BLOB NOT NULL, k0 BLOB, ..., b0 BLOB, ...)
//     id     physical order; AUTOINCREMENT so a deleted record's id is never given again and
//            duplicates of a key keep their insertion order (every index ends with the id)
//     image  the record image, def.record_size bytes
//     k<i>   the byte-comparable value of key i (encode_key), NULL when the key has no entry
//     b<j>   BLOB or memo j, NULL when empty
//   records_k<i>  index of key i: UNIQUE for unique keys, partial (k<i> IS NOT NULL) for optional
//   layout(format, label, record_signature, key_signature): one row
#pragma once

#include <sqlite3.h>

#include <string>

#include "platform/storage/filedef.h"

namespace tarnuvo::storage::layout {

inline constexpr int kFormat = 1;

// Empty when the definition can be stored; otherwise what is wrong with it.
std::string check(const FileDef& def);

// The record part of the signature: fields' types, offsets, sizes, precision and scale, the
// record size and the number of BLOBs, not their names (older layouts differ only in letter case).
std::string record_signature(const FileDef& def);
// The key part: every key's components, directions and attributes (not names). It also carries a
// fingerprint of the case folding when a case-insensitive key has text, so that a change of the
// folding asks for the keys to be rebuilt.
std::string key_signature(const FileDef& def);

std::string key_column(int key);
std::string blob_column(int blob);
std::string index_name(int key);
std::string table_sql(const FileDef& def);
// The index statement exactly as SQLite keeps it in sqlite_schema.
std::string index_sql(const FileDef& def, int key);
std::string layout_table_sql();

// A data file holds exactly our tables (records, layout, and SQLite's own sqlite_sequence) and
// the indexes of records (records_k<i>, and SQLite's automatic ones). Answers "" when schema
// `schema` of `db` holds nothing else, or else the first thing it holds that is not ours, as "the
// <type> <name>" (a trigger would act on every write; a view or another table has no place in a
// data file). `rc` gets a failure to read the schema (then the answer is "" and `error` says why).
std::string foreign_object(sqlite3* db, const std::string& schema, std::string& error, int& rc);

// The byte-comparable value of a key whatever its attributes (an optional key with empty
// components gets a value too); `empty` tells whether every component is empty or zero.
void encode_key_raw(const FileDef& def, int key, const unsigned char* record, std::string& out,
                    bool& empty);

// The bytes of a new, empty data file (schema and layout row), made in memory so that it can be
// put in place whole. Answers an error code with `error` set.
int empty_database(const FileDef& def, std::string& image, std::string& error);
// Recomputes every key column and index of the file at `path` from the record images and stores
// the new key signature; the record signature must match. The caller holds the exclusive lock.
int rebuild_keys(const FileDef& def, const std::string& path, std::string& error,
                 std::string& duplicate_key);

}  // namespace tarnuvo::storage::layout
