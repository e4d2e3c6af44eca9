/*
 * Holds the project rules behind the window controls: a deadline from a start date, the customer
 * fields copied into or cleared from a project, and the check that refuses to delete a project
 * whose number quotations or invoices carry. project_documents runs count_linked once per file,
 * each time through a key that starts with the project number. delete_refusal turns the two counts
 * into the sentence shown to the user.
 */
#include "projects/project_rules.h"

#include "platform/core/datetime.h"
#include "platform/data/record_text.h"
#include "platform/data/thread_records.h"

namespace tarnuvo::projects {

// Only forwards to days_after; the range and no-date rules belong to that function.
int32_t project_deadline(int32_t start, int32_t days) { return days_after(start, days); }

void copy_customer(const Customers_Record& customer, Projects_Record& project) {
  // Each assignment keeps what fits the project's field (never half a character).
  project.Name = customer.Name.view();
  project.Contact = customer.Contact.view();
  project.Address = customer.Address.view();
  project.Email = customer.Email.view();
  project.Site = customer.Site.view();
  project.Phone = customer.Phone.view();
  project.Phone2 = customer.Phone2.view();
}

void clear_customer(Projects_Record& project) {
  project.Name = "";
  project.Contact = "";
  project.Address = "";
  project.Email = "";
  project.Site = "";
  project.Phone = "";
  project.Phone2 = "";
}

int64_t count_linked(data::FileManager& file, std::string_view key, std::string_view field,
                     int32_t number) {
  const int k = file.key_index(key);
  const int f = data::find_field(file.def(), field);
  // An unknown key or field name answers -1 before the buffer is touched, the same answer an
  // unreadable file gives.
  if (k < 0 || f < 0) return -1;
  const storage::FieldDef& def = file.def().fields[static_cast<size_t>(f)];
  data::ThreadRecords keep;
  unsigned char* record = file.buffer();
  // The cleared record, with only the number set, positions the key at the first entry for that
  // number, because that field leads the key.
  data::clear_record(file.def(), record);
  data::set_field_integer(def, record, number);
  storage::File& stored = file.file();
  if (stored.set_at(k) != storage::kNoError) return -1;
  int64_t count = 0;
  int rc = storage::kNoError;
  while ((rc = stored.next()) == storage::kNoError) {
    // Entries come in key order, so the first entry with another number ends the run. For stored
    // numbers 7, 7, 8 and number 7, the loop counts 2 and stops at the 8.
    if (data::field_integer(def, record) != number) break;
    ++count;
  }
  // Running off the end (kRecordNotAvailable) is the normal finish; any other read error discards
  // the partial count.
  if (rc != storage::kNoError && rc != storage::kRecordNotAvailable) return -1;
  return count;
}

ProjectDocuments project_documents(data::FileManager& quotes, data::FileManager& invoices,
                                   int32_t number) {
  return {count_linked(quotes, "QUO:Quotes_Project_Number_Key", "QUO:PROJECT_NUMBER", number),
          count_linked(invoices, "IN:Invoice_Project_Key", "IN:PROJECT_NUMBER", number)};
}

namespace {

std::string counted(int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::string delete_refusal(int32_t number, const ProjectDocuments& documents) {
  std::string carried;
  if (documents.quotations > 0) carried = counted(documents.quotations, "quotation", "quotations");
  if (documents.invoices > 0) {
    if (!carried.empty()) carried += " and ";
    carried += counted(documents.invoices, "invoice", "invoices");
  }
  // The verb agrees with the total: 2 quotations and 1 invoice give "2 quotations and 1 invoice
  // carry its number.", while a lone invoice gives "1 invoice carries".
  const bool one = documents.quotations + documents.invoices == 1;
  return "Project " + std::to_string(number) + " cannot be deleted: " + carried +
         (one ? " carries" : " carry") + " its number.";
}

}  // namespace tarnuvo::projects
