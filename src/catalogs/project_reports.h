// The project report row form (Update_Project_Reports): a report layout name and a description
// of one supplier's row. The caller (the rows' list of the supplier form) puts the supplier's
// number in PROREP:ID before an insert; the form keeps it and never shows it.
#pragma once

#include <cstdint>

#include "platform/ui/form.h"

namespace tarnuvo::catalogs {

class ProjectReportForm : public ui::FormWindow {
 public:
  ProjectReportForm(ui::Window& w, data::RelationManager& reports);

  data::Level PrimeFields() override;
  void PrimeLinks() override;

 private:
  int32_t supplier_ = 0;
};

uint8_t run_project_report_form();

}  // namespace tarnuvo::catalogs
