// The catalog window procedures, by the names the frame and the other forms call them.
//
// The lists (Units, Terms, Currencies, Payment_Methods) are started from the frame's menu
// Administrator > Catalogs on a thread of their own. The forms (Update_Units, Update_Terms,
// Update_Currencies, Update_Payment_Methods) run on their caller's thread with the request in
// Request_Code and leave their answer in Response_Code; they are also the insert procedures of
// the catalogs' drop-down lists in other forms.
//
// Below them, what every window procedure of the program shares (catalogs, sales, projects,
// printing): finding the files it works on, or answering its caller cancelled.
#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/data/file_manager.h"
#include "platform/data/relation_manager.h"

namespace tarnuvo::catalogs {

void Units();
void Update_Units();
void Terms();
void Update_Terms();
void Currencies();
void Update_Currencies();
void Payment_Methods();
void Update_Payment_Methods();

// Registers the eight procedures by name (ui::register_procedure), for the frame and the
// scripted user to start.
void register_catalog_procedures();

// --- What every window procedure shares -----------------------------------------------------

// What a procedure answers when it cannot run: Request_Code reset, Response_Code cancelled;
// answers RequestCancelled.
uint8_t answer_cancelled();

// Runs the procedure registered under `name` on this thread; answers cancelled when there is
// none (yet).
void call_or_cancel(std::string_view name);

// The thread's relation manager and file manager of a file, by its label; null when unknown.
struct FileManagers {
  data::RelationManager* relation = nullptr;
  data::FileManager* file = nullptr;
  bool found() const { return relation != nullptr && file != nullptr; }
};
FileManagers managers_of(std::string_view label);

// The managers of the files a procedure works on, in the order of `labels`. When a label is
// unknown (or the thread has no dictionary) the procedure cannot run: its request is answered
// cancelled (answer_cancelled) and nothing is returned. The files open when its window runs.
//   const auto files = files_or_cancel("Projects", "Customers");
//   if (!files) return;
//   const auto& [projects, customers] = *files;
template <typename... Label>
requires(std::convertible_to<const Label&, std::string_view>&&...)
    std::optional<std::array<FileManagers, sizeof...(Label)>> files_or_cancel(
        const Label&... labels) {
  std::array<FileManagers, sizeof...(Label)> files{managers_of(labels)...};
  for (const FileManagers& f : files) {
    if (!f.found()) {
      answer_cancelled();
      return std::nullopt;
    }
  }
  return files;
}
// The same for labels listed at run time.
std::optional<std::vector<FileManagers>> files_or_cancel(std::span<const char* const> labels);

}  // namespace tarnuvo::catalogs
