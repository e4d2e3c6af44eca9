// The import procedures, by the names the frame starts them with.
//
// Import_Product_Data and Import_Customer_Data_Proc are one procedure in two configurations
// (import_targets.h): the user picks a CSV file, assigns its columns to target fields in the window
// "Assign fields for Import...", and the records are added under the progress window "Importing
// Records", which ends with a message saying how many were added and, after a stop, where and why.
// Each runs on a thread of its own, started by its start entry from the frame's menu
// Administrator > Import / Export.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/fields.h"

namespace tarnuvo::import {

#pragma pack(push, 1)
// What the start entries hand to the procedures; the procedures always run interactively.
struct Import_Parameters {
  uint8_t AUTOMATED = 0;
  uint8_t INTERACTIVE = 0;
  int32_t SYSID = 0;
  Str<255> FILENAME;
};
#pragma pack(pop)
static_assert(sizeof(Import_Parameters) == 261);

void Import_Product_Data(Import_Parameters& parameters);
void Import_Customer_Data_Proc(Import_Parameters& parameters);
void Start_Import_Product_Data();
void Start_Import_Customer_Data();

namespace SIE {
// The picture dialog "Format Picture": answers the picture the user accepted (at most 50 bytes),
// or `picture` when the dialog was cancelled.
std::string AskPicture(std::string_view picture, std::string_view field);
}  // namespace SIE

// Registers the start entries and the procedures by name.
void register_import_procedures();

}  // namespace tarnuvo::import
