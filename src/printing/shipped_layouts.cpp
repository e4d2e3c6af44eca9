#include "printing/shipped_layouts.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "dictionary/records.h"
#include "dictionary/thread_dictionary.h"
#include "platform/data/file_manager.h"
#include "platform/data/record_text.h"
#include "platform/report/display_list.h"

namespace tarnuvo::printing {

void Install_Shipped_Layouts() {
  namespace fs = std::filesystem;
  data::FileManager* themes = dictionary::FileManager_of("Quotations_Reports");
  if (themes == nullptr) return;
  // The data folder: the data files' own.
  std::error_code ec;
  const fs::path folder = fs::absolute(themes->file().path(), ec).parent_path();
  // What killed prints left (a live print's file is locked and stays).
  report::remove_part_litter(folder.string());
  for (const ShippedLayout& l : kShippedLayouts) {
    const fs::path target = folder / l.name;
    // Anything of that name stays, a link too (even one leading nowhere).
    if (fs::symlink_status(target, ec).type() != fs::file_type::not_found) continue;
    report::PartFile part;
    std::string why;
    if (!part.create(target.string(), why)) continue;
    const std::string_view text(l.text);
    size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = ::write(part.fd(), text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    if (done == text.size()) part.commit(why);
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
