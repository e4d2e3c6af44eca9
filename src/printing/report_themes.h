// The quotation report themes: the list "Themes - Quotations -" over Quotations_Reports (a
// layout file name and a description per theme, in the order added) and its form.
#pragma once

namespace tarnuvo::printing {

void Quotations_Report_Themes();
void Update_Quotations_Themes();

// Registers both by name.
void register_theme_procedures();

}  // namespace tarnuvo::printing
