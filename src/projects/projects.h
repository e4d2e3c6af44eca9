// The project window procedures: Projects, Update_Projects, Update_Steps.
//
// Projects is the project list: started from the frame on a thread of its own, or called by the
// quotation and invoice forms on their thread as the project lookup (request select: the chosen
// project stays in the thread's PROJ buffer). For the highlighted project it shows on four tabs
// its steps (newest first), the quotations and invoices that carry its number and the project
// reports of its supplier. Update_Projects edits one project, Update_Steps one step. Each takes
// its request from Request_Code and answers in Response_Code.
#pragma once

namespace tarnuvo::projects {

void Projects();
void Update_Projects();
void Update_Steps();

// The search order of the project list: every project, best score first.
inline constexpr const char* kProjectFuzzyText =
    "PROJ:Project_Number&' '&PROJ:StartDate&' '&PROJ:Deadline&' '&PROJ:ProjectTitle&' '&"
    "PROJ:Name&' '&PROJ:Contact&' '&PROJ:Supplier&' '&PROJ:Reference&' '&PROJ:Status&' '&"
    "PROJ:Supplier_ID&' '&PROJ:Address&' '&PROJ:Email&' '&PROJ:Site&' '&PROJ:Phone&' '&"
    "PROJ:Phone2&' '&PROJ:NumberOfUsers&' '&PROJ:DemoConductedRequired&' '&"
    "PROJ:InitialRequirements";

// Registers the three by name (ui::register_procedure): the frame starts Projects, the
// quotation and invoice forms call it as their lookup.
void register_project_procedures();

}  // namespace tarnuvo::projects
