// The program's own folders under the data folder (Quotations, Invoices, Projects, Backup) are
// used only when they are real folders. Anyone who may write in the data folder could put a link
// there to a folder elsewhere; the program's files would then be written (and its litter
// removed) there. Each part of the folder's name is opened from the one above it without
// following a link, so a link anywhere below the base is refused, naming it.
#pragma once

#include <string>

namespace tarnuvo {

// Opens the folder `relative` ("Backup", "Invoices/2026") under `base` (a folder the user chose:
// followed as it is), creating the parts that are missing when `create`. Answers a descriptor of
// it (O_DIRECTORY, the caller closes it), or -1 with a message for the user in `error`.
int open_own_folder(const std::string& base, const std::string& relative, bool create,
                    std::string& error);

// Whether `relative` under `base` is a real folder, made when missing (open_own_folder, closed).
bool own_folder(const std::string& base, const std::string& relative, bool create,
                std::string& error);

}  // namespace tarnuvo
