// The file names of a print: the PDF names built from a document's data, and the layout path.
//
// PDF names: each part taken from data is made safe for a file name ("/", "\", control
// characters and the characters a Windows client refuses (<>:"|?*) become "_"; trailing dots and
// blanks go, so no part is "." or ".."); the whole name, folder included, fits 254 bytes (the
// data parts are cut at a character boundary, the last one first) and ends in ".pdf". Names are
// relative to the data folder: "Quotations/Quotation # 12 Prepared for - Acme.pdf".
//
// Layout names are user text: "\" is read as a separator, a name is resolved under the data
// folder and refused when it leaves it, and it is carried whole (never cut).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarnuvo::printing {

inline constexpr size_t kMaxPdfName = 254;
// A layout name (search path and file name joined) longer than this is refused.
inline constexpr size_t kMaxLayoutName = 1024;

std::string safe_name_part(std::string_view text);

std::string quotation_pdf_name(int32_t quote_number, std::string_view name);
std::string invoice_pdf_name(int32_t invoice_number, std::string_view name);
std::string project_pdf_name(std::string_view description, int32_t project_number,
                             std::string_view name);

// Creates the folders of `path` that are missing; false with the reason in `error`. Folders under
// `data_folder` (a relative `path` is under it) are the program's own: a link among them is
// refused (see own_folder.h).
bool make_parent_folders(const std::string& data_folder, const std::string& path,
                         std::string& error);

// The layout's FILENAME: the search path without trailing blanks, then "\" unless it already ends
// with "\" or "/", then the file name; the file name alone when either is empty.
std::string join_layout_path(std::string_view search_path, std::string_view file_name);

// The file a layout name stands for, under `data_folder` (absolute): nullopt with a message in
// `error` when the name is empty, too long or leaves the data folder.
std::optional<std::string> resolve_layout_path(const std::string& data_folder,
                                               std::string_view layout_name, std::string& error);

}  // namespace tarnuvo::printing
