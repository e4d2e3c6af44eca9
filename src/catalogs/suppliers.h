// The suppliers window procedures: Suppliers, Update_Suppliers, Update_Project_Reports.
//
// Suppliers is the supplier list (started from the frame on a thread of its own): name order,
// step locator on the name, a fuzzy search over sixteen fields that reorders every supplier by
// its score. Update_Suppliers is its form, and the insert procedure of the supplier drop-down
// lists of the product and project forms. Update_Project_Reports edits one project report row
// of a supplier. Each takes its request from Request_Code and answers in Response_Code.
#pragma once

namespace tarnuvo::catalogs {

void Suppliers();
void Update_Suppliers();
void Update_Project_Reports();

// The insert procedure of the supplier drop-downs (product and project forms): the name the
// caller put in SUP:Name becomes a new supplier reserved under the next number, whose form then
// runs as an insert; a supplier the form did not keep is removed again.
void Insert_Named_Supplier();

// The search order of the supplier list: every supplier, best score first.
inline constexpr const char* kSupplierFuzzyOrder =
    "200-FuzzyMatch(FuzzyQuery11,SUP:Name&' '&SUP:Contact&' '&SUP:Address&' '&SUP:Note&' '&"
    "SUP:ID&' '&SUP:TAX_ID&' '&SUP:Email&' '&SUP:SecondaryEmail&' '&SUP:AltEmail&' '&SUP:Phone&"
    "' '&SUP:Site&' '&SUP:Phone2&' '&SUP:Mobile&' '&SUP:OtherPhone&' '&SUP:AssistantsPhone&' '&"
    "SUP:Fax)";

// Registers them by name (ui::register_procedure), for the frame, the other forms and the
// scripted user.
void register_supplier_procedures();

}  // namespace tarnuvo::catalogs
