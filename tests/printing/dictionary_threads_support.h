// Threads a window starts on its own (a print, a design) open the dictionary on the test's data
// folder, as the program's hooks do, while a DictionaryOnNewThreads lives.
#pragma once

#include <string>

#include "dictionary/thread_dictionary.h"
#include "platform/ui/runtime.h"
#include "support/test_dictionary.h"

namespace tarnuvo::printing::testing {

class DictionaryOnNewThreads {
 public:
  explicit DictionaryOnNewThreads(std::string folder) : saved_(ui::runtime_hooks()) {
    folder_() = std::move(folder);
    ui::RuntimeHooks hooks = saved_;
    hooks.thread_start = [] { test_support::init_dictionary_in(folder_()); };
    hooks.thread_end = [] { dictionary::Kill_Dictionary(); };
    ui::install_runtime_hooks(hooks);
  }
  ~DictionaryOnNewThreads() { ui::install_runtime_hooks(saved_); }
  DictionaryOnNewThreads(const DictionaryOnNewThreads&) = delete;
  DictionaryOnNewThreads& operator=(const DictionaryOnNewThreads&) = delete;

 private:
  static std::string& folder_() {
    static std::string folder;
    return folder;
  }
  ui::RuntimeHooks saved_;
};

}  // namespace tarnuvo::printing::testing
