// The catalog window procedures, by the names the frame and the other forms call them.
//
// The lists (Units, Terms, Currencies, Payment_Methods) are started from the frame's menu
// Administrator > Catalogs on a thread of their own. The forms (Update_Units, Update_Terms,
// Update_Currencies, Update_Payment_Methods) run on their caller's thread with the request in
// Request_Code and leave their answer in Response_Code; they are also the insert procedures of
// the catalogs' drop-down lists in other forms.
#pragma once

#include <cstdint>
#include <string_view>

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

// What a procedure answers when it cannot run: Request_Code reset, Response_Code cancelled;
// answers RequestCancelled.
uint8_t answer_cancelled();

// The thread's relation manager and file manager of a file, by its label; null when unknown.
struct FileManagers {
  data::RelationManager* relation = nullptr;
  data::FileManager* file = nullptr;
  bool found() const { return relation != nullptr && file != nullptr; }
};
FileManagers managers_of(std::string_view label);

}  // namespace tarnuvo::catalogs
