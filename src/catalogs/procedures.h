// The catalog window procedures, by the names the frame and the other forms call them.
//
// The lists (Units, Terms, Currencies, Payment_Methods) are started from the frame's menu
// Administrator > Catalogs on a thread of their own. The forms (Update_Units, Update_Terms,
// Update_Currencies, Update_Payment_Methods) run on their caller's thread with the request in
// Request_Code and leave their answer in Response_Code; they are also the insert procedures of
// the catalogs' drop-down lists in other forms.
#pragma once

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

}  // namespace tarnuvo::catalogs
