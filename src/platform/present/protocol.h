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
// A frame of another version, an unknown type, an enum or boolean out of range, a list longer
// than the bytes left, or a length that does not match the fields is refused; nothing decodes
// to a wrong message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/ui/presenter.h"

namespace tarnuvo::present {

// 2: message boxes carry buttons of their own texts (DialogRequest::button_texts).
// 3: windows carry their alert keys, multi-line texts their cursor.
// 4: option boxes carry how many radios stand in a row (ControlState::across).
// 5: the printer dialog (DialogKind::Printer).
// 6: the read-only rich text (ControlType::RichText, ControlState::rich); tree rows (Row level
//    and state, ActionKind::Toggle).
inline constexpr uint8_t kProtocolVersion = 6;

// The first message of a connection, both ways: who speaks and which version.
struct Hello {
  uint8_t version = kProtocolVersion;
  std::string peer;  // "tarnuvo", "headless", "qt", ...
  bool operator==(const Hello&) const = default;
};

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
  UserAction = 20,
  DialogAnswer = 21,
};

using Message = std::variant<Hello, ui::WindowOpened, ui::WindowChanged, ui::ListRows,
                             ui::WindowClosed, ui::TopWindow, ui::DialogRequest, ui::ThreadWaiting,
                             ui::ThreadEnded, ui::ActionRefused, ui::UserAction, ui::DialogAnswer>;

MessageType type_of(const Message& m);
const char* message_name(MessageType type);

// Between the runtime's message sets and the wire's.
Message to_message(const ui::ToPresenter& m);
Message to_message(const ui::FromPresenter& m);
// nullopt when the message goes the other way (or is a Hello).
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
};
const char* describe(DecodeError error);

// Decodes one whole frame; `out` is left as it was on failure.
DecodeError decode(std::string_view frame, Message& out);
// The size of the frame at the start of a byte stream, once its length prefix is there (0
// before).
size_t frame_size(std::string_view stream);

}  // namespace tarnuvo::present
