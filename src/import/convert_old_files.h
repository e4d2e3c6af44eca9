// Writing data files in an earlier record layout, with the storage engine itself: how tests,
// benchmarks and scripts set up the data of an earlier version of the program.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/storage/filedef.h"
#include "platform/storage/isam.h"

namespace tarnuvo::import {

// The earlier (or current) layout of a converted file by its name: "PRODUCTSVER1",
// "kitdetailsver4" (letter case aside); nullptr when there is none.
const storage::FileDef* Find_Layout(std::string_view name);

// Appends `count` records to the layout's data file in `folder` (empty: the current folder),
// creating the file in that layout when it is missing; all in one transaction. `fill` gets each
// record cleared (and the file, for its BLOBs cleared too) and fills it. Answers a storage error
// code with `error` set.
int Write_Layout_Records(const storage::FileDef& layout, std::string_view folder, int64_t count,
                         const std::function<void(int64_t, unsigned char*, storage::File&)>& fill,
                         std::string& error);

// One record from "FIELD=value" texts (field names as the layout has them, with or without its
// prefix; a BLOB's value is its bytes as written).
int Add_Layout_Record(const storage::FileDef& layout, std::string_view folder,
                      const std::vector<std::string>& pairs, std::string& error);

}  // namespace tarnuvo::import
