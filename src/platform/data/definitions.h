// What the file and relation managers need to know of each label beyond its storage layout:
// the dictionary fills these tables, the managers consult them.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/storage/filedef.h"

namespace tarnuvo::data {

// A field's range check (message 18 "Range Error"), or list check (message 17 "Value Error").
struct FieldCheck {
  std::string field;  // "CUS:Discount"
  double low = 0, high = 0;
  std::string range_text;  // "0 .. 100", or for a list check "'CSV/Basic','XML'"
  bool list = false;       // message 17 instead of 18
};

// A cascading relation, declared by its parent: update and delete both cascade.
struct RelationDef {
  std::string name;                                        // "Customers_to_Shipping_Address"
  std::string parent;                                      // label
  std::string child;                                       // label
  std::string child_key;                                   // "SHIP:Shipping_Address_ID_Key"
  std::vector<std::pair<std::string, std::string>> links;  // parent field, child field
};

struct LabelDef {
  const storage::FileDef* file = nullptr;  // layout of the record (for an alias: its own names)
  std::string alias_of;                    // label of the aliased file; empty when not an alias
  std::string error_file_text;             // text for %File in messages; empty means the label
  std::vector<FieldCheck> checks;
  // The current thread's record buffer of this label (file->record_size bytes).
  unsigned char* (*buffer)() = nullptr;
  // Runs when a new record is primed, after the buffer is cleared (may be null).
  void (*prime)(unsigned char* record) = nullptr;
  // Key names as registered with the manager (for messages); empty means the declared names.
  std::vector<std::string> key_names;
  // Transaction links: labels whose writes must be able to share one transaction with this
  // label's although no relation joins them (no cascade follows a link). relation_groups puts
  // them in this label's group; a name that is no label is passed over.
  std::vector<std::string> transaction_with;
};

// For each label of `labels`, the number of its relation group. Labels joined by a relation or a
// transaction link, an alias and the file it aliases, and labels over one physical file share a
// group, and so one connection per thread, so that one transaction spans them. Groups are numbered
// from 0 in the order of their first label.
std::vector<int> relation_groups(const std::vector<LabelDef>& labels,
                                 const std::vector<RelationDef>& relations);

// Index in `labels` of the label named `name` (letter case aside), or -1.
int find_label_index(const std::vector<LabelDef>& labels, std::string_view name);

}  // namespace tarnuvo::data
