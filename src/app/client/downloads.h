// The client's side of downloads: the pieces of a file the session sends are written into the
// download folder under a temporary name, and the file takes its own name only when whole, never
// over a file already there ("x.pdf", then "x (1).pdf", ...). Only a base name, made safe as the
// program's PDF names are, is used. No Qt: the drive tool downloads too.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/present/protocol.h"

namespace tarnuvo::client {

class Downloads {
 public:
  explicit Downloads(std::filesystem::path folder) : folder_(std::move(folder)) {}
  ~Downloads();
  Downloads(const Downloads&) = delete;
  Downloads& operator=(const Downloads&) = delete;

  struct Result {
    bool done = false;           // the transfer ended (whole, missing or failed)
    std::filesystem::path file;  // where it was written (empty unless whole)
    std::string said;            // what the user is told
  };
  // Takes a piece; pieces out of order, beyond the size the first announced or of an unknown
  // transfer end it as failed.
  Result take(const present::FileChunk& chunk);

  // The name a download of `name` is given in the folder: its base name, made safe.
  static std::string local_name(const std::string& name);

 private:
  struct Open {
    int fd = -1;
    std::filesystem::path temp;
    std::string name;
    uint64_t size = 0;
    uint64_t written = 0;
  };
  Result fail(uint32_t transfer, std::string name);  // by value: it may be the one erased

  std::filesystem::path folder_;
  std::map<uint32_t, Open> open_;
};

inline constexpr uint64_t kMaxDownload = uint64_t{256} << 20;
inline constexpr uint64_t kMaxUpload = uint64_t{256} << 20;

// The file dialogs a session asked and the client has not answered yet: an open dialog's answer
// goes with the chosen file, a save dialog's is cancelled. Thread-safe.
class FileDialogs {
 public:
  void asked(const ui::DialogRequest& request);
  // For an answer: whether its dialog was a file dialog, and then whether it was to save.
  std::optional<bool> answered(ui::DialogId dialog);

 private:
  std::mutex mutex_;
  std::map<ui::DialogId, bool> open_;
};

// Sends the `chunk.size` bytes of the open file `fd` from its start through `send`, each piece
// `chunk` with its bytes, offset and `last` filled in.
enum class Pieces { Sent, Shrank, Gone };
Pieces send_pieces(int fd, present::FileChunk& chunk,
                   const std::function<bool(const present::FileChunk&)>& send);

// Sends the regular file `file` (at most kMaxUpload) for open-file dialog `dialog` in pieces
// through `send`; false with `error` when it cannot be read or sent.
bool upload_file(const std::filesystem::path& file, ui::DialogId dialog,
                 const std::function<bool(const present::FileChunk&)>& send, std::string& error);

// The answer a file dialog's answer becomes on the wire: the chosen file sent first (its base
// name then named), or cancelled (a save dialog, a file that cannot be sent). `resolve` makes the
// chosen name a file of this machine.
ui::DialogAnswer answer_file_dialog(
    ui::DialogAnswer answer, bool save,
    const std::function<std::filesystem::path(const std::string&)>& resolve,
    const std::function<bool(const present::FileChunk&)>& send, std::string& error);

}  // namespace tarnuvo::client
