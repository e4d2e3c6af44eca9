// The presenter protocol on the wire: every message between the window runtime and a presenter,
// and its encoding to bytes and back. No Qt; the desktop, the thin client and the headless
// presenter all speak it.
//
// A frame is:
//   u32   length of what follows (little-endian)
//   u8    protocol version (kProtocolVersion)
//   u8    message type (MessageType)
//   ...   the message's fields in declaration order:
//           unsigned integers as LEB128 varints, signed ones zigzagged first, booleans and enums
//           as one byte, texts as a varint length and UTF-8 bytes, lists as a varint count and
//           their items.
// A Hello has the same layout in every version and is read whatever the frame's version says, so
// that two peers of different versions can tell each other which versions met. A frame of
// another version (but a Hello), an unknown type, an enum or boolean out of range, a list longer
// than the bytes left, or a length that does not match the fields is refused; nothing decodes
// to a wrong message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/ui/presenter.h"

namespace tarnuvo::present {

// 2: message boxes carry buttons of their own texts (DialogRequest::button_texts).
// 3: windows carry their alert keys, multi-line texts their cursor.
// 4: option boxes carry how many radios stand in a row (ControlState::across).
// 5: the printer dialog (DialogKind::Printer).
// 6: the read-only rich text (ControlType::RichText, ControlState::rich); tree rows (Row level
//    and state, ActionKind::Toggle);
//    Hello read in every version; Login and LoginResult; frame sizes capped.
// 7: the server's look of lists and tabs (Look); files in chunks both ways (FileChunk); the
//    bytes of the pictures the windows name (PictureBytes); a line in the
//    frame's status bar (DialogKind::Status).
// 8: the canvas (ControlType::Canvas, ControlState::shapes) and its actions at points
//    (ActionKind Click, Drag, Drop, Double; UserAction x, y, x2, y2).
inline constexpr uint8_t kProtocolVersion = 8;

// The first message of a connection, both ways: who speaks and which version. Its layout never
// changes (see above).
struct Hello {
  uint8_t version = kProtocolVersion;
  std::string peer;  // "tarnuvo", "headless", "qt", ...
  bool operator==(const Hello&) const = default;
};

// The client's user and password, once the Hellos have met; never logged.
struct Login {
  std::string user;
  std::string password;
  bool operator==(const Login&) const = default;
};

// The server's answer to a Login: on success the program starts and its windows follow.
struct LoginResult {
  bool accepted = false;
  std::string reason;  // why not, for the user ("wrong user or password", ...)
  bool operator==(const LoginResult&) const = default;
};

// The look the program asks of the client's lists and tabs (TcNet:SetDefaultTabStyle and
// TcNet:SetDefaultListboxHeaderColors; the client says what each value means).
struct Look {
  int32_t tab_style = 0;
  std::vector<int32_t> header_colours;
  bool operator==(const Look&) const = default;
};

// A file crossing in pieces: a download to the client, an upload to the session. Pieces of one
// transfer come in order, each at most kMaxFileChunk bytes; the first names the file and its
// whole size, `last` ends it. A download of a file the session could not send is one piece
// with `missing` set.
struct FileChunk {
  uint32_t transfer = 0;  // download: numbered by the session; upload: the file dialog's id
  std::string name;       // download: the file's base name; upload: the name the user chose
  uint64_t size = 0;      // of the whole file
  uint64_t offset = 0;    // of these bytes in the file
  std::string bytes;
  bool last = false;
  bool missing = false;
  bool operator==(const FileChunk&) const = default;
};
inline constexpr size_t kMaxFileChunk = 1024 * 1024 - 1024;  // the frame stays within 1 MiB

// The bytes of a picture file a window names (its icon, an image, the wallpaper), sent before
// the window that names it; the client shows them for that name.
struct PictureBytes {
  std::string name;  // as the window names it
  std::string bytes;
  bool operator==(const PictureBytes&) const = default;
};
inline constexpr size_t kMaxPictureBytes = 16 * 1024 * 1024;

enum class MessageType : uint8_t {
  Hello = 1,
  WindowOpened = 2,
  WindowChanged = 3,
  ListRows = 4,
  WindowClosed = 5,
  TopWindow = 6,
  DialogRequest = 7,
  ThreadWaiting = 8,
  ThreadEnded = 9,
  ActionRefused = 10,
  LoginResult = 11,
  Look = 12,
  PictureBytes = 13,
  UserAction = 20,
  DialogAnswer = 21,
  Login = 22,
  FileChunk = 30,  // either way
};

using Message = std::variant<Hello, ui::WindowOpened, ui::WindowChanged, ui::ListRows,
                             ui::WindowClosed, ui::TopWindow, ui::DialogRequest, ui::ThreadWaiting,
                             ui::ThreadEnded, ui::ActionRefused, ui::UserAction, ui::DialogAnswer,
                             Login, LoginResult, Look, PictureBytes, FileChunk>;

MessageType type_of(const Message& m);
const char* message_name(MessageType type);

// Between the runtime's message sets and the wire's.
Message to_message(const ui::ToPresenter& m);
Message to_message(const ui::FromPresenter& m);
// nullopt when the message goes the other way (or belongs to the connection: a Hello, a Login,
// a LoginResult, a Look, a PictureBytes, a FileChunk).
std::optional<ui::ToPresenter> to_presenter(const Message& m);
std::optional<ui::FromPresenter> from_presenter(const Message& m);

std::string encode(const Message& m);

enum class DecodeError : uint8_t {
  None = 0,
  Truncated,      // fewer bytes than the frame or a field needs
  BadLength,      // the length prefix does not match the frame
  BadVersion,     // another protocol version
  UnknownType,    // no such message type
  BadValue,       // an enum or boolean out of range, a varint too long
  TrailingBytes,  // the fields end before the frame does
  TooLarge,       // the length prefix passes the cap of this stage of the connection
};
const char* describe(DecodeError error);

// Decodes one whole frame; `out` is left as it was on failure.
DecodeError decode(std::string_view frame, Message& out);
// The size of the frame at the start of a byte stream, once its length prefix is there (0
// before).
size_t frame_size(std::string_view stream);

// The largest frames a connection takes: anything before the login, from the client after it,
// and to the client.
inline constexpr size_t kMaxFrameBeforeLogin = 4 * 1024;
inline constexpr size_t kMaxFrameFromClient = 1024 * 1024;
inline constexpr size_t kMaxFrameToClient = 64 * 1024 * 1024;

// Cuts a byte stream into frames. The length prefix is checked against the cap before a byte of
// the frame is kept, so a peer cannot make the reader allocate more than the cap.
class FrameReader {
 public:
  explicit FrameReader(size_t cap) : cap_(cap) {}
  void set_cap(size_t cap) { cap_ = cap; }
  // Takes bytes as they come; false (and the reader is broken for good) when a frame's length
  // passes the cap.
  bool append(std::string_view bytes);
  // The next whole frame decoded: None, or the frame's error; nullopt while the frame is not
  // whole yet.
  std::optional<DecodeError> next(Message& out);
  bool broken() const { return broken_; }
  size_t buffered() const { return buffer_.size(); }

 private:
  size_t cap_;
  std::string buffer_;
  bool broken_ = false;
};

}  // namespace tarnuvo::present
