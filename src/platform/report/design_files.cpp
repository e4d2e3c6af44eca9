// The designer's files: a layout saved, saved under another name or opened, and a picture
// copied beside the layout. Layouts are written only in the layouts' folder and only whole.
#include <QByteArray>
#include <QImage>
#include <QSaveFile>
#include <cctype>
#include <filesystem>

#include "platform/report/layout_writer.h"
#include "platform/report/runtime_report.h"
#include "platform/ui/dialogs.h"

namespace tarnuvo::report {
namespace {

namespace fs = std::filesystem;

// A plain name is a single, non-empty entry name that cannot leave its folder: no slash or
// backslash, not "." or "..", and no NUL.
bool plain_name(const std::string& name) {
  return !name.empty() && name.find_first_of("/\\") == std::string::npos && name != "." &&
         name != ".." && name.find('\0') == std::string::npos;
}

// The test ignores case, so "Sales.RPT" counts; a name shorter than four characters never does.
bool ends_with_rpt(const std::string& name) {
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".rpt";
}

}  // namespace

// Trailing spaces are trimmed. On refusal, design_file returns an empty path and puts the reason
// in `why`.
std::string RuntimeReport::design_file(const std::string& folder, std::string name,
                                       std::string& why, bool existing) {
  while (!name.empty() && name.back() == ' ') name.pop_back();
  if (!plain_name(name)) {
    // A path the file dialog gave inside the layouts' folder is taken by its name.
    const fs::path chosen(name);
    std::error_code ec, ec2, ec3;
    // Both sides are made canonical, so "layouts/../layouts/a.rpt" matches the layouts' folder.
    // Any filesystem error refuses the name.
    const fs::path whole = name.empty() ? fs::path() : fs::absolute(chosen, ec);
    const fs::path parent = fs::weakly_canonical(whole.parent_path(), ec2);
    const fs::path home = fs::weakly_canonical(folder, ec3);
    if (!name.empty() && !ec && !ec2 && !ec3 && parent == home &&
        plain_name(chosen.filename().string())) {
      name = chosen.filename().string();
    } else {
      why = "A report layout is kept in the folder of the layouts, under a plain file name.";
      return {};
    }
  }
  std::error_code ec;
  // ".rpt" is added unless the name already ends with it, or unless, when opening, a file of
  // exactly that name exists. Saving "Sales" gives "Sales.rpt", while opening "Sales" when a file
  // "Sales" exists keeps "Sales".
  if (!ends_with_rpt(name) && !(existing && fs::is_regular_file(fs::path(folder) / name, ec)))
    name += ".rpt";
  // The 255 limit applies after ".rpt" has been added.
  if (name.size() > 255) {
    why = "The file name is too long.";
    return {};
  }
  return (fs::path(folder) / name).string();
}

// No is the default button; only Yes gives true.
bool RuntimeReport::confirm_replace(const std::string& path) {
  return ui::message("The report layout " + fs::path(path).filename().string() +
                         " already exists. Do you want to replace it?",
                     "Save Report As", data::Icon::Question, data::Button_Yes | data::Button_No,
                     data::Button_No) == data::Button_Yes;
}

// Any earlier error is cleared first; a failure leaves its message in design_error_ and returns
// false.
bool RuntimeReport::SAVEREPORT() {
  design_error_.clear();
  if (DESIGNPATH.empty()) {
    design_error_ = "The report layout has no file yet: save it under a name.";
    return false;
  }
  std::string error;
  if (!save_layout(REPORT, DESIGNPATH, error)) {
    design_error_ = "The report layout " + fs::path(DESIGNPATH).filename().string() +
                    " was not saved: " + error + ".";
    return false;
  }
  return true;
}

bool RuntimeReport::SAVEAS(const std::string& name) {
  design_error_.clear();
  const std::string path = design_file(DESIGNFOLDER, name, design_error_);
  if (path.empty()) return false;
  std::error_code ec;
  // symlink_status looks at a link itself, not its target. A link or any non-regular entry under
  // the name is refused, and an existing regular file is replaced only when the user confirms.
  const auto status = fs::symlink_status(path, ec);
  if (fs::exists(status) || fs::is_symlink(status)) {
    if (!fs::is_regular_file(status)) {
      design_error_ = "The name " + fs::path(path).filename().string() +
                      " belongs to something that is not a report layout.";
      return false;
    }
    if (!confirm_replace(path)) return false;  // the user's choice: no message
  }
  // If the save fails, DESIGNPATH goes back to the earlier file. DESIGNSAVEDAS is set only when
  // the save succeeds.
  const std::string before = DESIGNPATH;
  DESIGNPATH = path;
  if (!SAVEREPORT()) {
    DESIGNPATH = before;
    return false;
  }
  DESIGNSAVEDAS = path;
  return true;
}

bool RuntimeReport::LOADAS(const std::string& name) {
  design_error_.clear();
  const std::string path = design_file(DESIGNFOLDER, name, design_error_, true);
  if (path.empty()) return false;
  std::string error;
  auto layout = load_layout(path, error);
  if (!layout) {
    design_error_ = "The report layout " + fs::path(path).filename().string() +
                    " cannot be opened: " + error + ".";
    return false;
  }
  // DESIGNPATH and the copied name, type, filter and order change only after the layout has
  // loaded, so a failed open leaves the current design as it was.
  REPORT = std::move(*layout);
  REPORTNAME = REPORT.name;
  REPORTTYPE = REPORT.type;
  FILTER = REPORT.filter;
  ORDER = REPORT.order;
  DESIGNPATH = path;
  return true;
}

std::string RuntimeReport::SETIMAGE(const std::string& source) {
  design_error_.clear();
  QByteArray bytes;
  // The source must be readable through read_image_file and must decode as an image; otherwise
  // nothing is copied.
  if (!read_image_file(source, bytes) || QImage::fromData(bytes).isNull()) {
    design_error_ = "The file " + fs::path(source).filename().string() +
                    " is not a picture that can be used (only a picture file itself, of at most "
                    "64 MB).";
    return {};
  }
  const fs::path wanted = fs::path(source).filename();
  if (!plain_name(wanted.string()) || DESIGNFOLDER.empty()) {
    design_error_ = "The picture cannot be placed beside the layout.";
    return {};
  }
  // Its own name, or the first free "<stem>-<n><ext>"; a file of the same bytes is reused.
  for (int n = 1; n < 1000; ++n) {
    const std::string name =
        n == 1 ? wanted.string()
               : wanted.stem().string() + "-" + std::to_string(n) + wanted.extension().string();
    const fs::path target = fs::path(DESIGNFOLDER) / name;
    std::error_code ec;
    const auto status = fs::symlink_status(target, ec);
    if (fs::exists(status) || fs::is_symlink(status)) {
      QByteArray there;
      if (read_image_file(target.string(), there) && there == bytes) return name;
      continue;
    }
    // QSaveFile writes to a temporary file and renames it on commit, so the target appears only
    // when it is complete.
    QSaveFile out(QString::fromStdString(target.string()));
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
      design_error_ = "The picture could not be copied beside the layout (" +
                      out.errorString().toStdString() + ").";
      return {};
    }
    return name;
  }
  design_error_ = "Too many pictures of that name are beside the layout.";
  return {};
}

}  // namespace tarnuvo::report
