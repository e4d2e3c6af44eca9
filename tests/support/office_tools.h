// Reading our outputs with programs nobody here wrote: the word processor's converter
// (LibreOffice, headless) and poppler's page renderer.
#pragma once

#include <QImage>
#include <QString>
#include <filesystem>
#include <string>

#include "app/drive/pdf_tools.h"

namespace tarnuvo::office_test {

// Converts `file` with the word processor into `folder` ("pdf", "txt:Text (encoded):UTF8",
// "rtf"), under a user profile of the folder's own so that runs at the same time never share
// one. Empty when the converted file is there, else why not.
inline std::string convert_with_word_processor(const std::string& file, const std::string& format,
                                               const std::string& folder) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::create_directories(folder, ec);
  const std::string profile = "file://" + fs::absolute(folder).string() + "/profile";
  const std::string ext = format.substr(0, format.find(':'));
  const fs::path out = fs::path(folder) / (fs::path(file).stem().string() + "." + ext);
  fs::remove(out, ec);
  const std::string said = drive::run_tool(
      "soffice " + drive::shell_quoted("-env:UserInstallation=" + profile) +
      " --headless --norestore --convert-to " + drive::shell_quoted(format) + " --outdir " +
      drive::shell_quoted(folder) + " " + drive::shell_quoted(file) + " 2>&1");
  if (fs::exists(out)) return {};
  return "the word processor did not convert " + file + " to " + format + ": " + said;
}

// Page `page` (1-based) of a PDF drawn by pdftoppm at `dpi`; a null image when it cannot be.
inline QImage pdf_page_image(const std::string& pdf, int page, int dpi) {
  namespace fs = std::filesystem;
  const std::string prefix = pdf + ".page";
  drive::run_tool("pdftoppm -png -r " + std::to_string(dpi) + " -f " + std::to_string(page) +
                  " -l " + std::to_string(page) + " -singlefile " + drive::shell_quoted(pdf) + " " +
                  drive::shell_quoted(prefix) + " 2>&1");
  QImage image(QString::fromStdString(prefix + ".png"));
  std::error_code ec;
  fs::remove(prefix + ".png", ec);
  return image;
}

}  // namespace tarnuvo::office_test
