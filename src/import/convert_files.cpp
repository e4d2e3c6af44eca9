#include "import/convert_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "dictionary/dictionary.h"
#include "import/conversion_window.h"
#include "platform/core/casefold.h"
#include "platform/core/fields.h"
#include "platform/data/file_manager.h"
#include "platform/storage/conversion.h"
#include "platform/storage/isam.h"
#include "platform/ui/dialogs.h"

namespace tarnuvo::import {
namespace {

using storage::OpenMode;

// The converted files, in the order they are converted, with the label shown when no other
// name is given.
constexpr const char* kConvertedLabels[] = {"Products", "KitDetails", "Quote_Details", "Invoices",
                                            "Invoices_Detail"};

// What Convert_File remembers while it walks the layouts. (Keys that need rebuilding are
// rebuilt on the spot by this engine, so no state waits for that.)
enum class State { None, FileNotThere };

// "Converting can not be finished because data file|"X"|is locked ..." with Retry and Abort.
bool ask_retry_locked(const std::string& file) {
  const std::string quoted = "\"" + file + "\"";
  data::Button b = ui::message(
      "Converting can not be finished because data file|" + quoted +
          "|is locked by other station.|Ask users to quit all programs, which uses file|" + quoted +
          "|and try again.",
      "Conversion Error", data::Icon::Question, data::Button_Retry | data::Button_Abort,
      data::Button_Retry);
  return b == data::Button_Retry;
}

// Denied access is a lock only when another holds the file: then the user is asked to retry.
// Otherwise (a file the user may not read or write, a lock file that cannot be made) the system's
// reason is shown and there is nothing to retry.
bool retry_denied(const std::string& path, const std::string& error, const std::string& shown) {
  if (storage::File::in_use(path)) return ask_retry_locked(shown);
  ui::message("Conversion impossible!|Error: " + std::string(clip(error)) + "|Error File: " + shown,
              "Conversion Error", data::Icon::Exclamation, data::Button_Abort, data::Button_Abort);
  return false;
}

// Opens layout `def` of the file shared, as every window does; answers the error code.
int open_shared(const storage::FileDef& def, const std::string& path, std::string& error) {
  storage::Connection connection;
  std::vector<unsigned char> record(def.record_size);
  storage::File f(def, record.data(), connection, path);
  int code = f.open(OpenMode::Shared);
  error = f.last_error();
  return code;
}

// Rebuilds the keys of the file under `def` in place (it takes the file exclusively).
int rebuild_keys(const storage::FileDef& def, const std::string& path, std::string& error) {
  storage::Connection connection;
  std::vector<unsigned char> record(def.record_size);
  storage::File f(def, record.data(), connection, path);
  int code = f.build_keys();
  error = f.last_error();
  return code;
}

// The exclusive open of the current layout: the file holds it, nothing to convert.
int open_exclusive_current(const storage::FileDef& def, const std::string& path,
                           std::string& error) {
  storage::Connection connection;
  std::vector<unsigned char> record(def.record_size);
  storage::File f(def, record.data(), connection, path);
  int code = f.open(OpenMode::Exclusive);
  error = f.last_error();
  return code;
}

// The folder-wide conversion lock (kConversionLockName), waited for and held while it lives.
// Where it cannot be made (a read-only folder, a link in its place) the walk goes on without it.
class ConversionLock {
 public:
  explicit ConversionLock(std::string_view folder) {
    const std::string path =
        (folder.empty() ? std::string(".") : std::string(folder)) + "/" + kConversionLockName;
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd_ < 0) fd_ = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (fd_ >= 0 && (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))) {
      ::close(fd_);
      fd_ = -1;
    }
    if (fd_ >= 0)
      while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
  }
  ~ConversionLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  ConversionLock(const ConversionLock&) = delete;
  ConversionLock& operator=(const ConversionLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace

std::string Make_Temporary_Name(std::string_view name, std::string_view suffix) {
  return std::string(clip(name)) + "$" + std::string(clip(suffix));
}

std::string Data_File_Path(std::string_view folder, std::string_view name) {
  std::string path = std::string(name) + ".isam";
  if (folder.empty()) return path;
  std::string f(folder);
  if (f.back() != '/') f += '/';
  return f + path;
}

void Show_Conversion_Error(std::string_view text) {
  ui::message("Conversion impossible!|" + std::string(clip(text)), "Conversion Error",
              data::Icon::Exclamation, data::Button_Abort, data::Button_Abort);
}

void Show_File_Error(int code, std::string_view driver_text, std::string_view file) {
  std::string message = code == storage::kDriverError && !driver_text.empty()
                            ? std::string(driver_text)
                            : std::string(data::storage_error_text(code));
  Show_Conversion_Error("Error: " + std::string(clip(message)) +
                        "|Error File: " + std::string(clip(file)));
}

bool Prepare_Conversion(std::string_view label, std::string_view shown_name,
                        std::string_view folder, FileUnderConversion& file) {
  const auto& layouts = dictionary::layouts(label);
  if (layouts.empty()) return false;
  file = FileUnderConversion{};
  file.physical_name = layouts.back()->physical_name;
  file.folder = std::string(folder);
  std::string_view shown = clip(shown_name);
  file.label = shown.empty() ? std::string(label) : std::string(shown);
  for (const storage::FileDef* def : layouts)
    file.versions.push_back({def, Data_File_Path(folder, def->physical_name)});
  return true;
}

uint8_t Convert_File(FileUnderConversion& file) {
  uint8_t result = 1;
  State state = State::None;
  const int n = static_cast<int>(file.versions.size());
  const std::string& shown_file = file.physical_name;
  for (int i = n; i >= 1;) {
    const Version& v = file.versions[static_cast<size_t>(i - 1)];
    std::string error;
    int first = open_shared(*v.def, v.name, error);
    if (first == storage::kNoError && i == n) return 0;
    if (first == storage::kDriverError) {
      // Not a data file of this engine at all: no layout will open it, and nothing may be made
      // over it.
      file.not_a_data_file = true;
      Show_File_Error(first, error, shown_file);
      return 1;
    }
    if (first == storage::kKeysMustBeRebuilt) {
      int code = rebuild_keys(*v.def, v.name, error);
      if (i == n) {
        // The current layout: its keys rebuilt in place is all there is to do.
        if (code == storage::kNoError) return 0;
        if (code == storage::kAccessDenied) {
          if (retry_denied(v.name, error, shown_file)) continue;
          return 1;
        }
        Show_File_Error(code, error, shown_file);
        return 1;
      }
    }

    // An older layout matches (or the shared open failed): the exclusive open decides.
    int e;
    if (i == n) {
      e = open_exclusive_current(*v.def, v.name, error);
      if (e == storage::kNoError) return 0;
    } else {
      storage::ConversionSource old(*v.def, v.name);
      e = old.open();
      error = old.last_error();
      if (e == storage::kNoError) return File_Conversion(file, i, old);
    }
    switch (e) {
      case storage::kAccessDenied:
        if (retry_denied(v.name, error, shown_file)) continue;  // this layout again
        return 1;
      case storage::kFileNotFound:
      case storage::kPathNotFound:
        if (state == State::None) state = State::FileNotThere;
        break;
      case storage::kLayoutMismatch:
        if (state == State::FileNotThere) state = State::None;
        break;
      case storage::kKeysMustBeRebuilt:
        break;
      case storage::kDriverError:
        file.not_a_data_file = true;
        Show_File_Error(e, error, shown_file);
        return 1;
      default:
        if (i == 1) {
          Show_File_Error(e, error, shown_file);
          return 1;
        }
        --i;
        continue;
    }
    if (i > 1) {
      --i;
      continue;
    }
    if (state == State::FileNotThere)
      result = 0;
    else
      Show_Conversion_Error("No match file structure|File: " + shown_file);
    break;
  }
  return result;
}

uint8_t Convert_Data_Files(uint8_t flag1, uint8_t flag2, std::string_view label,
                           std::string_view name, std::string_view folder, bool* stop_start) {
  if (stop_start) *stop_start = false;
  const ConversionLock lock(folder);
  auto run = [&](const char* which, std::string_view shown) -> uint8_t {
    FileUnderConversion file;
    if (!Prepare_Conversion(which, shown, folder, file)) return 1;
    uint8_t r = Convert_File(file);
    if ((file.not_a_data_file || file.cancelled) && stop_start) *stop_start = true;
    return r;
  };
  if (flag1 || flag2 || clip(label).empty() || clip(name).empty()) {
    for (const char* which : kConvertedLabels)
      if (run(which, {}) != 0) return 1;
    return 0;
  }
  for (const char* which : kConvertedLabels)
    if (fold_case(clip(label)) == fold_case(which)) return run(which, name);
  return 0;
}

}  // namespace tarnuvo::import
