// The data dictionary: every data file of the program, declared once as data.
//
// For each of the 25 labels (22 data files, three of them reached a second time through an
// alias) it gives the storage layout (storage::FileDef: fields, keys, BLOBs and memos), what
// the file and relation managers need beyond it (data::LabelDef: alias, error text, field
// checks, the thread's record buffer, priming) and the cascading relations between files.
// The record structs and the per-thread buffers (`CUS`, `QUO`, ...) are in records.h.
//
// The earlier record layouts that the data-file conversion recognises are here too, one
// storage::FileDef per layout.
//
// Every table is built once, on first use, and never changes afterwards: any thread may read it.
// Only buffer() is per thread.
#pragma once

#include <string_view>
#include <vector>

#include "dictionary/records.h"
#include "platform/data/definitions.h"
#include "platform/storage/filedef.h"

namespace tarnuvo::dictionary {

// The 25 labels in the order in which every thread builds its managers:
// Customers, Products, KitDetails, Quotes, Quote_Details, Pictures, Units, Terms,
// Shipping_Address, SIE::Job, SIE::JobField, Invoices, Invoices_Detail, Suppliers, Payments,
// Payment_Methods, Projects, Steps, Project_Reports, Currency, Quotations_Reports, Directory,
// ALIAS_Products, Alias_Pictures, ALIAS_Quote_Details.
const std::vector<data::LabelDef>& labels();

// The ten cascading relations, each declared by its parent.
const std::vector<data::RelationDef>& relations();

// The label of that name, compared without regard to letter case ("quotes", "SIE::Job");
// nullptr when there is none.
const data::LabelDef* find_label(std::string_view label);

// The earlier layouts of a converted file, oldest first, the current layout last. The five
// converted files are Products, KitDetails, Quote_Details, Invoices and Invoices_Detail (label
// compared without regard to case); any other label answers an empty list.
const std::vector<const storage::FileDef*>& layouts(std::string_view label);

}  // namespace tarnuvo::dictionary
