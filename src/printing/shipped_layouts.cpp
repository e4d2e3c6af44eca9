#include "printing/shipped_layouts.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "dictionary/records.h"
#include "dictionary/thread_dictionary.h"
#include "platform/data/file_manager.h"
#include "platform/data/record_text.h"

namespace tarnuvo::printing {

void Install_Shipped_Layouts() {
  namespace fs = std::filesystem;
  data::FileManager* themes = dictionary::FileManager_of("Quotations_Reports");
  if (themes == nullptr) return;
  // The data folder: the data files' own.
  std::error_code ec;
  const fs::path folder = fs::absolute(themes->file().path(), ec).parent_path();
  for (const ShippedLayout& l : kShippedLayouts) {
    const fs::path target = folder / l.name;
    if (fs::exists(target, ec)) continue;
    const fs::path temp = folder / (std::string(l.name) + ".part");
    {
      std::ofstream out(temp, std::ios::binary);
      out << l.text;
      if (!out) continue;
    }
    fs::rename(temp, target, ec);
  }
}

void Ensure_First_Quotation_Theme() {
  data::FileManager* themes = dictionary::FileManager_of("Quotations_Reports");
  std::error_code ec;
  if (themes == nullptr || std::filesystem::exists(themes->file().path(), ec)) return;
  if (themes->Open() != data::Level::Benign) return;
  data::clear_record(themes->def(), themes->buffer());
  QREP.REPORT = "quotation.rpt";
  QREP.DESCRIPTION = kFirstThemeDescription;
  (void)themes->TryInsert();  // a first theme that cannot be written: the list starts empty
  themes->Close();
}

}  // namespace tarnuvo::printing
