// The rules of projects, as plain functions the windows wire to controls.
//
// A new project starts today with its deadline a set number of days later; its customer's
// name, contact, address, e-mail, site and telephones are copied into it, each cut to the
// project's field; a project that quotations or invoices carry the number of is never deleted
// (their number would point nowhere), and the user is told how many there are.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "dictionary/records.h"
#include "platform/data/file_manager.h"

namespace tarnuvo::projects {

// `days` after `start` (GLO:DaysBeforeDeadline after today); 0, no date, when the result lies
// outside the calendar. Never overflows.
int32_t project_deadline(int32_t start, int32_t days);

// The customer's seven fields into the project: PROJ:Name, PROJ:Contact, PROJ:Address (511
// characters at most), PROJ:Email (49), PROJ:Site (59), PROJ:Phone and PROJ:Phone2 (19).
void copy_customer(const Customers_Record& customer, Projects_Record& project);
// The same seven fields emptied (a customer lookup given up).
void clear_customer(Projects_Record& project);

// The documents that carry a project's number.
struct ProjectDocuments {
  int64_t quotations = 0;
  int64_t invoices = 0;
  bool any() const { return quotations > 0 || invoices > 0; }
};

// Counts the records of `file` whose int32 field `field` is `number`, through key `key` (whose
// first component is that field). The thread's buffers and positions are put back. -1 when the
// file cannot be read.
int64_t count_linked(data::FileManager& file, std::string_view key, std::string_view field,
                     int32_t number);

// The quotations and invoices of project `number` (files opened by the caller).
ProjectDocuments project_documents(data::FileManager& quotes, data::FileManager& invoices,
                                   int32_t number);

// What the user is told when a project with documents is not deleted.
std::string delete_refusal(int32_t number, const ProjectDocuments& documents);

}  // namespace tarnuvo::projects
