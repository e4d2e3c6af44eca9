/*
 * Writes records straight into a converted file's data file in one of its dictionary layouts,
 * earlier or current. Find_Layout resolves a layout by its prefix. Add_Layout_Record turns
 * FIELD=value texts into one record and hands it to Write_Layout_Records. Write_Layout_Records
 * creates the file when it is missing, opens it exclusively and adds the records in a single
 * transaction, rolling back on the first error.
 */
#include "import/convert_old_files.h"

#include <algorithm>
#include <filesystem>

#include "dictionary/dictionary.h"
#include "import/convert_files.h"
#include "platform/core/casefold.h"
#include "platform/data/record_text.h"

namespace tarnuvo::import {

// Searches the five labels in order, and each label's layouts in the dictionary's order, answering
// the first whose prefix matches regardless of letter case.
const storage::FileDef* Find_Layout(std::string_view name) {
  for (const char* label :
       {"Products", "KitDetails", "Quote_Details", "Invoices", "Invoices_Detail"})
    for (const storage::FileDef* def : dictionary::layouts(label))
      if (fold_case(def->prefix) == fold_case(name)) return def;
  return nullptr;
}

int Write_Layout_Records(const storage::FileDef& layout, std::string_view folder, int64_t count,
                         const std::function<void(int64_t, unsigned char*, storage::File&)>& fill,
                         std::string& error) {
  storage::Connection connection;
  std::vector<unsigned char> record(layout.record_size);
  storage::File file(layout, record.data(), connection,
                     Data_File_Path(folder, layout.physical_name));
  std::error_code ec;
  int code = storage::kNoError;
  // When the existence check itself fails, exists answers false with ec set, so a create is tried.
  if (!std::filesystem::exists(file.path(), ec)) code = file.create();
  if (code == storage::kNoError) code = file.open(storage::OpenMode::Exclusive);
  if (code == storage::kNoError) code = connection.begin(1000);
  // Stops at the first refused add; the rollback below then undoes the transaction with the
  // records added before it.
  for (int64_t i = 0; code == storage::kNoError && i < count; ++i) {
    // Each record and its BLOBs are cleared before fill, so nothing of the previous record carries
    // over; fill sees i from 0 to count - 1.
    data::clear_record(layout, record.data());
    file.clear_blobs();
    fill(i, record.data(), file);
    code = file.add();
  }
  if (code == storage::kNoError) code = connection.commit();
  if (code != storage::kNoError) {
    // The file's own error text is preferred; the connection's is used when the file has none.
    error = file.last_error().empty() ? connection.last_error() : file.last_error();
    connection.rollback();
  }
  return code;
}

namespace {

// The BLOB of that name (with or without prefix); -1 when none.
int blob_index(const storage::FileDef& layout, std::string_view name) {
  for (size_t b = 0; b < layout.blobs.size(); ++b) {
    std::string_view full = layout.blobs[b].name;
    // rfind answers npos when there is no colon, and npos + 1 wraps to 0, so the whole name is the
    // bare one: "PRD:Notes" gives "Notes", and "Notes" stays "Notes".
    std::string_view bare = full.substr(full.rfind(':') + 1);
    if (fold_case(bare) == fold_case(name) || fold_case(full) == fold_case(name))
      return static_cast<int>(b);
  }
  return -1;
}

}  // namespace

int Add_Layout_Record(const storage::FileDef& layout, std::string_view folder,
                      const std::vector<std::string>& pairs, std::string& error) {
  // The record and its BLOBs are made first, so that nothing is written when a value is refused.
  std::vector<unsigned char> record(layout.record_size);
  // Indexed like layout.blobs; a BLOB no pair names is written as an empty string.
  std::vector<std::string> blobs(layout.blobs.size());
  data::clear_record(layout, record.data());
  for (const std::string& pair : pairs) {
    // Only the first '=' splits, so a value may contain '=': "Note=a=b" gives Note the value
    // "a=b".
    size_t eq = pair.find('=');
    if (eq == std::string::npos) {
      error = "expected FIELD=value, not \"" + pair + "\"";
      return storage::kDriverError;
    }
    std::string name = pair.substr(0, eq), value = pair.substr(eq + 1);
    // BLOB names are tried before fields; a later pair for the same BLOB replaces the earlier one.
    if (int b = blob_index(layout, name); b >= 0) {
      blobs[static_cast<size_t>(b)] = value;
      continue;
    }
    if (data::find_field(layout, name) < 0) {
      error = "no field \"" + name + "\" in " + layout.prefix;
      return storage::kDriverError;
    }
    auto rc = data::set_field_text(layout, record.data(), name, value);
    if (rc != data::FieldTextError::None) {
      // Only the first 60 bytes of the pair go into the message.
      error = pair.substr(0, 60) + ": " + data::describe(rc);
      return storage::kDriverError;
    }
  }
  // The callback copies the prepared record over the one Write_Layout_Records has just cleared,
  // and sets the BLOBs after its clear_blobs so they are not wiped.
  return Write_Layout_Records(
      layout, folder, 1,
      [&](int64_t, unsigned char* out, storage::File& file) {
        std::copy(record.begin(), record.end(), out);
        for (size_t b = 0; b < blobs.size(); ++b) file.blob(static_cast<int>(b)) = blobs[b];
      },
      error);
}

}  // namespace tarnuvo::import
