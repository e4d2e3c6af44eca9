// The conversion of data files of earlier record layouts, run once at start-up before the frame
// opens anything.
//
// Five files have had earlier layouts: Products, KitDetails, Quote_Details, Invoices and
// Invoices_Detail (their layouts are the dictionary's). For each in turn Convert_File finds the
// layout of the file on disk, newest first: a file in the current layout is left alone (its keys
// rebuilt in place when they need it), a file of an earlier layout is copied into the current
// one by File_Conversion under its progress window and the old file kept beside it as
// "<name>$<layout, 3 digits>.isam", and a file that is not there yet is left for the first window
// that opens it to create. Only this program's storage engine is used.
//
// Every routine answers 0 for success (converted, or nothing to do) and 1 for failure.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/storage/filedef.h"

namespace tarnuvo::import {

// One entry of the file's list of layouts: the layout and the path of the file it opens.
struct Version {
  const storage::FileDef* def = nullptr;
  std::string name;
};

// The file under examination.
struct FileUnderConversion {
  std::vector<Version> versions;  // oldest first, the current layout last
  std::string label;              // shown in the window's title and the messages
  std::string physical_name;      // "Products"
  std::string folder;             // where the data files lie; empty: the current folder
  bool not_a_data_file = false;   // set when the file is not a data file of this engine (90)
  bool cancelled = false;         // set when the user closed the conversion window
};

// The walk holds an exclusive lock on this (empty) file of the data folder from its first file to
// its last, so that two stations starting at once never convert a file twice: the second waits
// for the first, then finds nothing left to convert.
inline constexpr const char* kConversionLockName = ".conversion.lck";

// Runs the five converters in order (flag1 or flag2 set, or label or name empty) and stops at the
// first that fails, answering 1; otherwise 0. With both flags 0 and a label and name given it runs
// only the converter of that label ("Products", "KitDetails", "Quote_Details", "Invoices",
// "Invoices_Detail", case-insensitive), showing `name` in place of the label.
// `folder`: where the data files lie (empty: the current folder). `stop_start`, when given, is
// set when a file is not a data file of this engine, or its conversion was cancelled: the program
// cannot read that file and must not start on it.
uint8_t Convert_Data_Files(uint8_t flag1, uint8_t flag2, std::string_view label,
                           std::string_view name, std::string_view folder = {},
                           bool* stop_start = nullptr);

// Examines and converts one file (the per-file converters of the five files call it).
uint8_t Convert_File(FileUnderConversion& file);

// Fills `file` for the converted file of `label` (one of the five); false for any other label.
bool Prepare_Conversion(std::string_view label, std::string_view shown_name,
                        std::string_view folder, FileUnderConversion& file);

// --- Names and messages shared with the progress window --------------------------------------

// The physical name with "$" and the suffix: "Products" with "tmp" gives "Products$tmp".
std::string Make_Temporary_Name(std::string_view name, std::string_view suffix);
// The data file's path for a name: "<folder>/<name>.isam".
std::string Data_File_Path(std::string_view folder, std::string_view name);

// "Conversion impossible!|" and the text, caption "Conversion Error", one button Abort.
void Show_Conversion_Error(std::string_view text);
// Show_Conversion_Error with "Error: <text of the error>|Error File: <file>": the driver's own
// text for error 90, the runtime's text for the others.
void Show_File_Error(int code, std::string_view driver_text, std::string_view file);

}  // namespace tarnuvo::import
