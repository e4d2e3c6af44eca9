// Bindings of controls to fields of a record buffer, and of a check box to a plain flag.
//
// A field reads as the value its picture expects: text fields as their text (without trailing
// blanks), integer and decimal fields as exact numbers, real fields as their shortest text, date
// and time fields as day and time numbers. Writing never stores a wrong value: a number too
// large for the field, or a malformed one, is refused (the control is flagged); a text longer
// than the field is cut at a character boundary, as a screen entry of that size would.
#pragma once

#include <optional>
#include <string_view>

#include "platform/storage/filedef.h"
#include "platform/ui/window.h"

namespace tarnuvo::ui {

// `record` must outlive the binding.
Binding field_binding(const storage::FieldDef& field, unsigned char* record);
// The field named `name` ("UNI:Unit", "UNI.Unit" or "Unit"); nullopt when there is none.
std::optional<Binding> field_binding(const storage::FileDef& def, unsigned char* record,
                                     std::string_view name);

// A check box bound to `flag` (which must outlive it): 1 when checked, 0 when not.
Binding flag_binding(int& flag);

}  // namespace tarnuvo::ui
