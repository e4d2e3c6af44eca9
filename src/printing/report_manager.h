// The report manager: the window "Report manager" that shows the data folder's report layouts as
// a tree under "Reports" (a folder per report type), prints a layout, designs it or a new one,
// removes it and keeps or clears its printer; and the quotation report themes (report_themes.h).
#pragma once

#include <string>

#include "platform/report/layout_tree.h"

namespace tarnuvo::printing {

// The window's tree: the engine's tree that lets a removal through only for a layout row (one
// that loads, of level 2 or more).
class ReportTreeManager : public report::CREPORTMANAGER {
 public:
  bool REMOVEENTRY(int row, std::string& error) override;
};

// The settings the window keeps in Tarnuvo.INI, section "Tarnuvo".
inline constexpr const char* kReportManagerWidthKeys[5] = {
    "Report_ManagerReportColumnWidth", "Report_ManagerFileColumnWidth",
    "Report_ManagerDateColumnWidth", "Report_ManagerTimeColumnWidth",
    "Report_ManagerSizeColumnWidth"};
inline constexpr int kReportManagerWidths[5] = {160, 60, 38, 26, 36};
inline constexpr const char* kReportManagerSelectedKey = "Report_ManagerSelectedReport";
inline constexpr const char* kReportManagerSortOrderKey = "Report_ManagerSortOrder";
inline constexpr const char* kReportManagerSortDirectionKey = "Report_ManagerSortDirection";

// The window (a procedure thread of its own, started by the frame's "Customize Reports").
void Report_Manager();

// Registers Report_Manager and the themes' procedures by name.
void register_report_procedures();

}  // namespace tarnuvo::printing
