// Each thread's data-file managers: built when the thread starts, torn down when it ends.
//
// Init_Dictionary builds the file and relation managers of all 25 labels for the calling thread
// (opening no file); Kill_Dictionary closes whatever they still hold open and releases them.
// Every procedure reaches its thread's managers through FileManager_of / RelationManager_of.
#pragma once

#include <string_view>

#include "platform/data/thread_files.h"

namespace tarnuvo::dictionary {

// Builds this thread's managers; a second call on the same thread does nothing.
// `folder` is where the data files lie (empty: the current folder).
void Init_Dictionary(std::string_view folder = {});
void Kill_Dictionary();

// This thread's managers; nullptr before Init_Dictionary or for an unknown label.
data::ThreadFiles* thread_files();
data::FileManager* FileManager_of(std::string_view label);
data::RelationManager* RelationManager_of(std::string_view label);

}  // namespace tarnuvo::dictionary
