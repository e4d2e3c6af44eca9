/*
 * Builds the relative PDF names of quotations, invoices and projects, creates the folders such a
 * name needs, and turns a layout's search path and file name into a checked absolute path. Each
 * name builder cleans its data parts with safe_name_part and hands them to fit, which shortens the
 * last part, then the first, so the whole stays within kMaxPdfName. make_parent_folders passes
 * folders under the data folder to own_folder and creates any others directly. join_layout_path
 * output is meant for resolve_layout_path, which reads "\" as a separator and refuses a result
 * outside the data folder.
 */
#include "printing/file_names.h"

#include <filesystem>
#include <system_error>

#include "platform/core/fields.h"
#include "platform/core/own_folder.h"

namespace tarnuvo::printing {
namespace {

namespace fs = std::filesystem;

// Drops every trailing blank and dot, so "a. ." becomes "a" and ".." becomes empty; an empty
// string stays empty.
std::string strip_trailing(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '.')) s.pop_back();
  return s;
}

std::string cut(std::string_view s, size_t bytes) {
  return std::string(s.substr(0, utf8_fit(s, bytes)));
}

// prefix + parts joined by the texts between them + ".pdf", the parts cut (last first) so the
// whole fits kMaxPdfName.
std::string fit(const std::string& head, std::string first, const std::string& middle,
                std::string second) {
  const std::string tail = ".pdf";
  auto total = [&] {
    return head.size() + first.size() + middle.size() + second.size() + tail.size();
  };
  if (total() > kMaxPdfName) {
    // Example: head 50, second 220 and tail 4 bytes give 274; over is 20, so second is cut to 200
    // bytes, then loses trailing blanks or dots. A second shorter than over is emptied, and the
    // first part absorbs the rest.
    const size_t over = total() - kMaxPdfName;
    second = strip_trailing(cut(second, second.size() > over ? second.size() - over : 0));
  }
  if (total() > kMaxPdfName) {
    const size_t over = total() - kMaxPdfName;
    first = strip_trailing(cut(first, first.size() > over ? first.size() - over : 0));
  }
  return head + first + middle + second + tail;
}

}  // namespace

std::string safe_name_part(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Bytes from 0x80 up pass unchanged, so UTF-8 text is kept whole.
  for (char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || c == '/' || c == '\\' || c == '<' || c == '>' || c == ':' ||
        c == '"' || c == '|' || c == '?' || c == '*') {
      out += '_';
    } else {
      out += c;
    }
  }
  // Stripping runs after replacement, so a part made only of dots and blanks comes out empty.
  return strip_trailing(std::move(out));
}

std::string quotation_pdf_name(int32_t quote_number, std::string_view name) {
  return fit("Quotations/Quotation # " + std::to_string(quote_number) + " Prepared for - ", "", "",
             safe_name_part(name));
}

std::string invoice_pdf_name(int32_t invoice_number, std::string_view name) {
  return fit("Invoices/Invoice # " + std::to_string(invoice_number) + " Prepared for - ", "", "",
             safe_name_part(name));
}

std::string project_pdf_name(std::string_view description, int32_t project_number,
                             std::string_view name) {
  return fit("Projects/", safe_name_part(description),
             " Project # " + std::to_string(project_number) + " Prepared for - ",
             safe_name_part(name));
}

bool make_parent_folders(const std::string& data_folder, const std::string& path,
                         std::string& error) {
  const fs::path parent = fs::path(path).parent_path();
  if (parent.empty()) return true;
  // Under the data folder: the program's own folders, never through a link. (A relative path is
  // taken from the current folder, as the file's own open takes it.)
  const bool relative = fs::path(path).is_relative();
  // An absolute path is made relative to the data folder: with data "/d", "/d/Invoices/x.pdf"
  // gives "Invoices" and "/e/x.pdf" gives "../e", which falls through to create_directories.
  const fs::path inside = relative
                              ? parent.lexically_normal()
                              : parent.lexically_relative(fs::path(data_folder).lexically_normal());
  if (!inside.empty() && *inside.begin() != "..") {
    // The parent is the data folder itself, which needs no creating.
    if (inside == ".") return true;
    if (own_folder(relative ? "" : data_folder, inside.string(), true, error)) return true;
    error += "; nothing was written.";
    return false;
  }
  std::error_code ec;
  fs::create_directories(parent, ec);
  if (ec) {
    error = "The folder " + parent.string() + " cannot be created (" + ec.message() + ")";
    return false;
  }
  return true;
}

std::string join_layout_path(std::string_view search_path, std::string_view file_name) {
  const std::string_view path = clip(search_path);
  if (path.empty() || clip(file_name).empty()) return std::string(file_name);
  std::string joined(path);
  // The backslash is later read as a separator by resolve_layout_path.
  if (joined.back() != '\\' && joined.back() != '/') joined += '\\';
  return joined + std::string(file_name);
}

std::optional<std::string> resolve_layout_path(const std::string& data_folder,
                                               std::string_view layout_name, std::string& error) {
  std::string name(clip(layout_name));
  if (name.empty()) {
    error = "No report layout was chosen; nothing was printed.";
    return std::nullopt;
  }
  if (name.size() > kMaxLayoutName) {
    error = "The report layout name is too long; nothing was printed.";
    return std::nullopt;
  }
  for (char& c : name)
    if (c == '\\') c = '/';
  fs::path rel(name);
  for (const fs::path& part : rel)
    if (part.native().size() > 255) {
      error = "The report layout name is too long; nothing was printed.";
      return std::nullopt;
    }
  std::error_code ec;
  const fs::path base = fs::weakly_canonical(fs::path(data_folder), ec);
  fs::path full = rel.is_absolute() ? rel : fs::path(data_folder) / rel;
  full = fs::weakly_canonical(full, ec);
  // When canonicalizing fails, the lexically normalized path is compared instead.
  if (ec) full = full.lexically_normal();
  // Every element of base must lead full: with base "/d", "/d/../x" normalizes to "/x" and fails
  // at "d".
  const auto [b, f] = std::mismatch(base.begin(), base.end(), full.begin(), full.end());
  if (b != base.end()) {
    error = "The report layout " + std::string(clip(layout_name)) +
            " is outside the data folder; nothing was printed.";
    return std::nullopt;
  }
  return full.string();
}

}  // namespace tarnuvo::printing
