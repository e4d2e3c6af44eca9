/*
 * The four catalogs' differing values, plus the blank test that the forms use before saving.
 */
#include "catalogs/catalog_defs.h"

namespace tarnuvo::catalogs {

// Designated initialisers must follow CatalogDef's declaration order, so a new field goes in the
// same place in each of the four definitions. Units has a fuzzy order but no fuzzy filter:
// searching reorders rows and keeps all of them.
const CatalogDef kUnits{
    .label = "Units",
    .field = "UNI:Unit",
    .key = "UNI:Units_Key",
    .noun = "unit",
    .list_procedure = "Units",
    .list_title = "Units",
    .column_header = "Unit",
    .column_picture = "@s34",
    .column_width = 80,
    .column_centred = false,
    .list_tooltip = "Browsing the Units file",
    .list_format = "80L(2)|M~Unit~C(2)@s34@",
    .fuzzy_query_name = "FuzzyQuery12",
    .fuzzy_order = "200-FuzzyMatch(FuzzyQuery12,UNI:Unit)",
    .fuzzy_filter = "",
    .form_procedure = "Update_Units",
    .form_title = "Form Units",
    .prompt = "Unit:",
    .control = "?UNI:UNIT",
    .entry_picture = "@s34",
    .text_lines = 0,
};

// Terms has an empty entry picture, so its form shows a six-line text box instead of an entry. Its
// fuzzy filter also drops rows that match the query too weakly.
const CatalogDef kTerms{
    .label = "Terms",
    .field = "TERM:Term",
    .key = "TERM:Terms_Key",
    .noun = "term",
    .list_procedure = "Terms",
    .list_title = "Terms",
    .column_header = "Term",
    .column_picture = "@s255",
    .column_width = 80,
    .column_centred = false,
    .list_tooltip = "Browsing the Terms file",
    .list_format = "80L(2)|M~Term~C(2)@s255@",
    .fuzzy_query_name = "FuzzyQuery11",
    .fuzzy_order = "200-FuzzyMatch(FuzzyQuery11,TERM:Term)",
    .fuzzy_filter = "FuzzyMatch(FuzzyQuery11,TERM:Term)>=60",
    .form_procedure = "Update_Terms",
    .form_title = "Form Terms",
    .prompt = "Term:",
    .control = "?TERM:TERM",
    .entry_picture = "",
    .text_lines = 6,
};

// Currencies has no fuzzy query name, so its list has no search box. Its label "Currency" differs
// from its list procedure "Currencies".
const CatalogDef kCurrencies{
    .label = "Currency",
    .field = "CUR:Currency",
    .key = "CUR:Currency_Key",
    .noun = "currency",
    .list_procedure = "Currencies",
    .list_title = "Currency",
    .column_header = "Currency",
    .column_picture = "@s7",
    .column_width = 36,
    .column_centred = true,
    .list_tooltip = "",
    .list_format = "36C(2)|M~Currency~@s7@",
    .fuzzy_query_name = "",
    .fuzzy_order = "",
    .fuzzy_filter = "",
    .form_procedure = "Update_Currencies",
    .form_title = "Currency",
    .prompt = "Currency:",
    .control = "?CUR:CURRENCY",
    .entry_picture = "@s7",
    .text_lines = 0,
};

// The field is spelled "PME:METHOD" here and in its control. The form title keeps the underscore
// of the procedure name.
const CatalogDef kPaymentMethods{
    .label = "Payment_Methods",
    .field = "PME:METHOD",
    .key = "PME:Payment_Methods_Key",
    .noun = "payment method",
    .list_procedure = "Payment_Methods",
    .list_title = "Payment Methods",
    .column_header = "Method",
    .column_picture = "@s69",
    .column_width = 80,
    .column_centred = false,
    .list_tooltip = "",
    .list_format = "80L(2)|M~Method~C(2)@s69@",
    .fuzzy_query_name = "",
    .fuzzy_order = "",
    .fuzzy_filter = "",
    .form_procedure = "Update_Payment_Methods",
    .form_title = "Payment_Methods",
    .prompt = "Method:",
    .control = "?PME:METHOD",
    .entry_picture = "@s69",
    .text_lines = 0,
};

// Only the space counts as blank: "" and "   " are empty, while " a" or a tab is not.
bool catalog_value_empty(std::string_view value) {
  return value.find_first_not_of(' ') == std::string_view::npos;
}

}  // namespace tarnuvo::catalogs
