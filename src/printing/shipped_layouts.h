// The report layouts that come with the program (resources/reports, built in): invoice.rpt,
// quotation.rpt (the first quotation theme) and project.rpt.
#pragma once

#include <cstddef>

namespace tarnuvo::printing {

struct ShippedLayout {
  const char* name;
  const char* text;
};
inline constexpr size_t kShippedLayoutCount = 3;
extern const ShippedLayout kShippedLayouts[kShippedLayoutCount];

// Start-up, on thread 1 after its dictionary is built: writes each shipped layout into the data
// folder when no file (nor link) of its name is there, and first removes the temporary output
// files killed prints left there. Failures are left silent: a missing layout is reported when
// something prints with it.
void Install_Shipped_Layouts();

// Before a window opens the quotation themes' data file: when the file does not exist yet, creates
// it with one theme naming quotation.rpt (on this thread's managers).
void Ensure_First_Quotation_Theme();

inline constexpr const char* kFirstThemeDescription = "Standard quotation";

}  // namespace tarnuvo::printing
