// Starts the calling thread's dictionary on a test's data folder. The program's own threads work
// in the current folder when given none (by design); in a test an empty or relative folder is a
// fault of the test that would write its data files wherever the test program runs, so it stops
// the test program at once, saying so.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "dictionary/thread_dictionary.h"

namespace tarnuvo::test_support {

inline void init_dictionary_in(const std::string& folder) {
  if (folder.empty() || !std::filesystem::path(folder).is_absolute()) {
    std::fprintf(stderr,
                 "test fault: a thread's dictionary was started on the data folder \"%s\": not "
                 "an absolute folder, so the data files would go into the current folder\n",
                 folder.c_str());
    std::fflush(stderr);
    std::abort();
  }
  dictionary::Init_Dictionary(folder);
}

}  // namespace tarnuvo::test_support
