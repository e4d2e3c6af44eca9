/*
 * Turns session messages into length-prefixed binary frames and back. encode writes a 4-byte
 * little-endian length, the protocol version, the type byte that type_of takes from kTypes, then
 * the message's fields through put. decode checks the length, version and type, then reads the
 * fields through get with a Reader that keeps the first error and makes every later read return
 * zero. Each struct's field order is written once in a fields() template used by both put and get,
 * so writing and reading walk the same order. FrameReader buffers a byte stream, refuses any frame
 * whose length prefix exceeds its cap as soon as that prefix arrives, and hands out complete
 * frames one at a time.
 */
#include "platform/present/protocol.h"

#include <iterator>
#include <type_traits>

namespace tarnuvo::present {
namespace {

// --- Writing -----------------------------------------------------------------------------------

class Writer {
 public:
  void u8(uint8_t v) { out_.push_back(static_cast<char>(v)); }
  // Seven bits per byte, lowest first, with the high bit set on every byte but the last: 300
  // (0x12C) becomes 0xAC 0x02, and 0 is the single byte 0x00.
  void varint(uint64_t v) {
    while (v >= 0x80) {
      u8(static_cast<uint8_t>(v | 0x80));
      v >>= 7;
    }
    u8(static_cast<uint8_t>(v));
  }
  void svarint(int64_t v) {
    // Zigzag: the sign moves into the lowest bit so small negatives stay short; 0 becomes 0, -1
    // becomes 1, 1 becomes 2, -2 becomes 3.
    varint((static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63));
  }
  // A string is its byte length as a varint, then its bytes unchanged.
  void text(std::string_view s) {
    varint(s.size());
    out_.append(s);
  }
  std::string& bytes() { return out_; }

 private:
  std::string out_;
};

// --- Reading -----------------------------------------------------------------------------------

class Reader {
 public:
  explicit Reader(std::string_view in) : in_(in) {}
  bool ok() const { return error_ == DecodeError::None; }
  DecodeError error() const { return error_; }
  size_t left() const { return in_.size() - pos_; }
  // Only the first error is kept; once one is set, the reads below return zero or empty without
  // consuming input.
  void fail(DecodeError e) {
    if (error_ == DecodeError::None) error_ = e;
  }

  uint8_t u8() {
    if (left() < 1) {
      fail(DecodeError::Truncated);
      return 0;
    }
    return static_cast<uint8_t>(in_[pos_++]);
  }
  // At most ten bytes: the tenth, at shift 63, may hold only 0 or 1, since more would overflow 64
  // bits. An overflowing or overlong run fails with BadValue; running out of input fails with
  // Truncated.
  uint64_t varint() {
    uint64_t v = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      if (!ok()) return 0;
      uint8_t b = u8();
      if (!ok()) return 0;
      if (shift == 63 && b > 1) break;
      v |= static_cast<uint64_t>(b & 0x7F) << shift;
      if ((b & 0x80) == 0) return v;
    }
    fail(DecodeError::BadValue);
    return 0;
  }
  int64_t svarint() {
    uint64_t z = varint();
    // Undoes the zigzag: ~(z & 1) + 1 is 0 for even z and all ones for odd z, so z = 3 gives 1 ^
    // ~0 = -2.
    return static_cast<int64_t>((z >> 1) ^ (~(z & 1) + 1));
  }
  std::string text() {
    uint64_t n = varint();
    if (!ok()) return {};
    // The length is checked against what is left before the string is built, so a huge length from
    // the wire allocates nothing.
    if (n > left()) {
      fail(DecodeError::Truncated);
      return {};
    }
    std::string s(in_.substr(pos_, static_cast<size_t>(n)));
    pos_ += static_cast<size_t>(n);
    return s;
  }
  // A list count: each item takes at least one byte.
  size_t count() {
    uint64_t n = varint();
    // A count above the bytes left cannot be met, so it fails before get for a vector loops over
    // it.
    if (ok() && n > left()) fail(DecodeError::Truncated);
    return ok() ? static_cast<size_t>(n) : 0;
  }
  bool boolean() {
    uint8_t b = u8();
    if (b > 1) fail(DecodeError::BadValue);
    return b == 1;
  }
  template <typename E>
  E enumerated(uint8_t low, uint8_t high) {
    uint8_t b = u8();
    // A byte outside [low, high] fails, and the result is then low, so the caller never holds an
    // out-of-range enumerator.
    if (ok() && (b < low || b > high)) fail(DecodeError::BadValue);
    return static_cast<E>(ok() ? b : low);
  }

 private:
  std::string_view in_;
  size_t pos_ = 0;
  DecodeError error_ = DecodeError::None;
};

// --- Fields ------------------------------------------------------------------------------------
// One put/get pair per type; integers by their signedness.

template <typename T>
requires std::is_integral_v<T>
void put(Writer& w, T v) {
  // bool is integral too, so it is caught first and written as a single byte.
  if constexpr (std::is_same_v<T, bool>) {
    w.u8(v ? 1 : 0);
  } else if constexpr (std::is_signed_v<T>) {
    w.svarint(v);
  } else {
    w.varint(v);
  }
}

template <typename T>
requires std::is_integral_v<T>
void get(Reader& r, T& v) {
  if constexpr (std::is_same_v<T, bool>) {
    v = r.boolean();
  } else if constexpr (std::is_signed_v<T>) {
    int64_t x = r.svarint();
    // Read wide, then narrowed: a value that does not survive the round trip through T fails. A
    // uint8_t field sent 300 would become 44, so it is refused as BadValue.
    if (r.ok() && static_cast<int64_t>(static_cast<T>(x)) != x) r.fail(DecodeError::BadValue);
    v = static_cast<T>(x);
  } else {
    uint64_t x = r.varint();
    if (r.ok() && static_cast<uint64_t>(static_cast<T>(x)) != x) r.fail(DecodeError::BadValue);
    v = static_cast<T>(x);
  }
}

void put(Writer& w, const std::string& s) { w.text(s); }
void get(Reader& r, std::string& s) { s = r.text(); }

// Enums travel as one byte of their underlying value; each get names the first and last enumerator
// as the accepted range, so an enumerator added past either end needs its range changed here.
void put(Writer& w, ui::ControlType t) { w.u8(static_cast<uint8_t>(t)); }
void get(Reader& r, ui::ControlType& t) {
  t = r.enumerated<ui::ControlType>(static_cast<uint8_t>(ui::ControlType::Sheet),
                                    static_cast<uint8_t>(ui::ControlType::Canvas));
}
void put(Writer& w, ui::Align a) { w.u8(static_cast<uint8_t>(a)); }
void get(Reader& r, ui::Align& a) {
  a = r.enumerated<ui::Align>(static_cast<uint8_t>(ui::Align::Left),
                              static_cast<uint8_t>(ui::Align::Right));
}
void put(Writer& w, ui::DialogKind k) { w.u8(static_cast<uint8_t>(k)); }
void get(Reader& r, ui::DialogKind& k) {
  k = r.enumerated<ui::DialogKind>(static_cast<uint8_t>(ui::DialogKind::Message),
                                   static_cast<uint8_t>(ui::DialogKind::Status));
}
void put(Writer& w, ui::RowState s) { w.u8(static_cast<uint8_t>(s)); }
void get(Reader& r, ui::RowState& s) {
  s = r.enumerated<ui::RowState>(static_cast<uint8_t>(ui::RowState::Leaf),
                                 static_cast<uint8_t>(ui::RowState::Closed));
}
void put(Writer& w, ui::ActionKind k) { w.u8(static_cast<uint8_t>(k)); }
void get(Reader& r, ui::ActionKind& k) {
  k = r.enumerated<ui::ActionKind>(static_cast<uint8_t>(ui::ActionKind::Type),
                                   static_cast<uint8_t>(ui::ActionKind::Double));
}

template <typename T>
void put(Writer& w, const std::vector<T>& v);
template <typename T>
void get(Reader& r, std::vector<T>& v);

// Each struct lists its fields once; `io` is put or get over every field in order.
template <typename IO, typename S>
requires std::is_same_v<std::remove_const_t<S>, ui::Column>
void fields(IO io, S& c) { io(c.header), io(c.width), io(c.align), io(c.picture); }
// The requires clause accepts S const or not, so one list serves put and get. The built-in comma
// operator evaluates left to right, so the listed order is the wire order, and reordering fields
// changes the format.
template <typename IO, typename S>
requires std::is_same_v<std::remove_const_t<S>, ui::Cell>
void fields(IO io, S& c) { io(c.text), io(c.color), io(c.background), io(c.icon); }
template <typename IO, typename S>
requires std::is_same_v<std::remove_const_t<S>, ui::Row>
void fields(IO io, S& r) { io(r.cells), io(r.level), io(r.state); }
template <typename IO, typename S>
requires std::is_same_v<std::remove_const_t<S>, ui::Shape>
void fields(IO io, S& s) {
  io(s.id), io(s.kind), io(s.x), io(s.y), io(s.w), io(s.h), io(s.text), io(s.font);
  io(s.font_size), io(s.bold), io(s.italic), io(s.align), io(s.selected), io(s.color);
  io(s.background);
}
template <typename IO, typename S>
requires std::is_same_v<std::remove_const_t<S>, ui::ControlState>
void fields(IO io, S& c) {
  io(c.id), io(c.parent), io(c.type), io(c.equate), io(c.text), io(c.value), io(c.picture);
  io(c.tooltip), io(c.icon), io(c.hidden), io(c.disabled), io(c.read_only), io(c.required);
  io(c.bold), io(c.flagged), io(c.checked), io(c.color), io(c.background), io(c.choice);
  io(c.low), io(c.high), io(c.step), io(c.progress), io(c.lines), io(c.columns), io(c.rows);
  io(c.scroll), io(c.items), io(c.sort_column), io(c.sort_descending);
  io(c.image), io(c.fit), io(c.cursor), io(c.across), io(c.rich), io(c.shapes);
}
template <typename IO, typename S>
requires std::is_same_v<std::remove_const_t<S>, ui::WindowState>
void fields(IO io, S& s) {
  io(s.id), io(s.thread), io(s.procedure), io(s.title), io(s.icon), io(s.modal_over);
  io(s.focus), io(s.controls), io(s.frame), io(s.wallpaper), io(s.maximized), io(s.alerts);
}
template <typename IO, typename S>
requires std::is_same_v<std::remove_const_t<S>, Hello>
void fields(IO io, S& m) { io(m.version), io(m.peer); }
template <typename IO, typename S>
requires std::is_same_v<std::remove_const_t<S>, Login>
void fields(IO io, S& m) { io(m.user), io(m.password); }
template <typename IO, typename S>
requires std::is_same_v<std::remove_const_t<S>, LoginResult>
void fields(IO io, S& m) { io(m.accepted), io(m.reason); }
template <typename IO, typename S>
requires std::is_same_v<std::remove_const_t<S>, Look>
void fields(IO io, S& m) { io(m.tab_style), io(m.header_colours); }
template <typename IO, typename S>
requires std::is_same_v<std::remove_const_t<S>, FileChunk>
void fields(IO io, S& m) {
  io(m.transfer), io(m.name), io(m.size), io(m.offset), io(m.bytes), io(m.last), io(m.missing);
}
template <typename IO, typename S>
requires std::is_same_v<std::remove_const_t<S>, PictureBytes>
void fields(IO io, S& m) { io(m.name), io(m.bytes); }
template <typename IO, typename S>
requires std::is_same_v<std::remove_const_t<S>, ui::WindowOpened>
void fields(IO io, S& m) { io(m.window); }
template <typename IO, typename S>
requires std::is_same_v<std::remove_const_t<S>, ui::WindowChanged>
void fields(IO io, S& m) {
  io(m.window), io(m.title), io(m.icon), io(m.focus), io(m.controls), io(m.maximized);
  io(m.alerts);
}
template <typename IO, typename S>
requires std::is_same_v<std::remove_const_t<S>, ui::ListRows>
void fields(IO io, S& m) { io(m.window), io(m.control), io(m.rows), io(m.choice), io(m.scroll); }
template <typename IO, typename S>
requires std::is_same_v<std::remove_const_t<S>, ui::WindowClosed>
void fields(IO io, S& m) { io(m.window); }
template <typename IO, typename S>
requires std::is_same_v<std::remove_const_t<S>, ui::TopWindow>
void fields(IO io, S& m) { io(m.thread), io(m.window); }
template <typename IO, typename S>
requires std::is_same_v<std::remove_const_t<S>, ui::DialogRequest>
void fields(IO io, S& m) {
  io(m.id), io(m.thread), io(m.window), io(m.kind), io(m.text), io(m.caption), io(m.icon);
  io(m.buttons), io(m.default_button), io(m.button_texts), io(m.mask), io(m.save), io(m.date);
}
template <typename IO, typename S>
requires std::is_same_v<std::remove_const_t<S>, ui::ThreadWaiting>
void fields(IO io, S& m) { io(m.thread), io(m.consumed); }
template <typename IO, typename S>
requires std::is_same_v<std::remove_const_t<S>, ui::ThreadEnded>
void fields(IO io, S& m) { io(m.thread), io(m.consumed); }
template <typename IO, typename S>
requires std::is_same_v<std::remove_const_t<S>, ui::ActionRefused>
void fields(IO io, S& m) { io(m.seq), io(m.reason); }
template <typename IO, typename S>
requires std::is_same_v<std::remove_const_t<S>, ui::UserAction>
void fields(IO io, S& m) {
  io(m.seq), io(m.window), io(m.control), io(m.kind), io(m.text), io(m.number), io(m.key);
  io(m.x), io(m.y), io(m.x2), io(m.y2);
}
template <typename IO, typename S>
requires std::is_same_v<std::remove_const_t<S>, ui::DialogAnswer>
void fields(IO io, S& m) {
  io(m.seq), io(m.dialog), io(m.cancelled), io(m.button), io(m.item), io(m.path), io(m.date);
}

// Structs go through their field lists.
template <typename S>
requires(!std::is_integral_v<S> && !std::is_enum_v<S>) void put(Writer& w, const S& s) {
  // Enums are excluded here because each has its own one-byte overload above.
  fields([&w](const auto& f) { put(w, f); }, s);
}
template <typename S>
requires(!std::is_integral_v<S> && !std::is_enum_v<S>) void get(Reader& r, S& s) {
  fields(
      [&r](auto& f) {
        // After the first error the remaining fields are skipped and keep their defaults.
        if (r.ok()) get(r, f);
      },
      s);
}

template <typename T>
void put(Writer& w, const std::vector<T>& v) {
  // A vector is its count as a varint, then each item in turn.
  w.varint(v.size());
  for (const T& x : v) put(w, x);
}
template <typename T>
void get(Reader& r, std::vector<T>& v) {
  // count has already failed if n exceeds the bytes left, and the loop also stops at the first
  // item that fails.
  size_t n = r.count();
  v.clear();
  for (size_t i = 0; i < n && r.ok(); ++i) {
    T x{};
    get(r, x);
    v.push_back(std::move(x));
  }
}

// The type of each alternative of Message, in its order.
constexpr MessageType kTypes[] = {
    MessageType::Hello,         MessageType::WindowOpened,  MessageType::WindowChanged,
    MessageType::ListRows,      MessageType::WindowClosed,  MessageType::TopWindow,
    MessageType::DialogRequest, MessageType::ThreadWaiting, MessageType::ThreadEnded,
    MessageType::ActionRefused, MessageType::UserAction,    MessageType::DialogAnswer,
    MessageType::Login,         MessageType::LoginResult,   MessageType::Look,
    MessageType::PictureBytes,  MessageType::FileChunk,
};
// kTypes must follow the order of Message's alternatives, because type_of indexes it by variant
// index; this assertion checks only that the counts agree.
static_assert(std::size(kTypes) == std::variant_size_v<Message>);

template <typename T>
bool read_as(Reader& r, Message& out) {
  // out is assigned only when every field was read, so a failed decode leaves the caller's message
  // untouched.
  T m{};
  get(r, m);
  if (!r.ok()) return false;
  out = std::move(m);
  return true;
}

}  // namespace

// The type byte on the wire is the MessageType value, not the variant index.
MessageType type_of(const Message& m) { return kTypes[m.index()]; }

const char* message_name(MessageType type) {
  switch (type) {
    case MessageType::Hello:
      return "Hello";
    case MessageType::WindowOpened:
      return "WindowOpened";
    case MessageType::WindowChanged:
      return "WindowChanged";
    case MessageType::ListRows:
      return "ListRows";
    case MessageType::WindowClosed:
      return "WindowClosed";
    case MessageType::TopWindow:
      return "TopWindow";
    case MessageType::DialogRequest:
      return "DialogRequest";
    case MessageType::ThreadWaiting:
      return "ThreadWaiting";
    case MessageType::ThreadEnded:
      return "ThreadEnded";
    case MessageType::ActionRefused:
      return "ActionRefused";
    case MessageType::UserAction:
      return "UserAction";
    case MessageType::DialogAnswer:
      return "DialogAnswer";
    case MessageType::Login:
      return "Login";
    case MessageType::LoginResult:
      return "LoginResult";
    case MessageType::Look:
      return "Look";
    case MessageType::PictureBytes:
      return "PictureBytes";
    case MessageType::FileChunk:
      return "FileChunk";
  }
  return "?";
}

Message to_message(const ui::ToPresenter& m) {
  return std::visit([](const auto& x) -> Message { return x; }, m);
}

Message to_message(const ui::FromPresenter& m) {
  return std::visit([](const auto& x) -> Message { return x; }, m);
}

// Login, the connection's own messages and everything a client sends have no presenter form; the
// remaining types pass through as runtime-to-client messages.
std::optional<ui::ToPresenter> to_presenter(const Message& m) {
  return std::visit(
      [](const auto& x) -> std::optional<ui::ToPresenter> {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, Hello> || std::is_same_v<T, ui::UserAction> ||
                      std::is_same_v<T, ui::DialogAnswer> || std::is_same_v<T, Login> ||
                      std::is_same_v<T, LoginResult> || std::is_same_v<T, Look> ||
                      std::is_same_v<T, PictureBytes> || std::is_same_v<T, FileChunk>) {
          return std::nullopt;
        } else {
          return ui::ToPresenter(x);
        }
      },
      m);
}

// Only user actions and dialog answers count as client input that the runtime takes.
std::optional<ui::FromPresenter> from_presenter(const Message& m) {
  if (const auto* a = std::get_if<ui::UserAction>(&m)) return ui::FromPresenter(*a);
  if (const auto* d = std::get_if<ui::DialogAnswer>(&m)) return ui::FromPresenter(*d);
  return std::nullopt;
}

std::string encode(const Message& m) {
  Writer w;
  // Four bytes are reserved for the length and filled in once the body's size is known.
  w.bytes().append(4, '\0');
  w.u8(kProtocolVersion);
  w.u8(static_cast<uint8_t>(type_of(m)));
  std::visit([&w](const auto& x) { put(w, x); }, m);
  std::string& out = w.bytes();
  // The length counts everything after the prefix, version and type byte included: a 10-byte body
  // gives 12, written as 0C 00 00 00.
  uint32_t n = static_cast<uint32_t>(out.size() - 4);
  for (int i = 0; i < 4; ++i) out[static_cast<size_t>(i)] = static_cast<char>(n >> (8 * i));
  return std::move(out);
}

const char* describe(DecodeError error) {
  switch (error) {
    case DecodeError::None:
      return "no error";
    case DecodeError::Truncated:
      return "the frame is cut short";
    case DecodeError::BadLength:
      return "the length prefix does not match the frame";
    case DecodeError::BadVersion:
      return "another protocol version";
    case DecodeError::UnknownType:
      return "unknown message type";
    case DecodeError::BadValue:
      return "a value out of range";
    case DecodeError::TrailingBytes:
      return "bytes left after the message";
    case DecodeError::TooLarge:
      return "the frame is larger than allowed";
  }
  return "?";
}

size_t frame_size(std::string_view stream) {
  // Zero means the prefix is not all there yet; otherwise the result is the whole frame's size,
  // prefix included, so a length of zero gives 4.
  if (stream.size() < 4) return 0;
  uint32_t n = 0;
  for (int i = 0; i < 4; ++i)
    n |= static_cast<uint32_t>(static_cast<uint8_t>(stream[static_cast<size_t>(i)])) << (8 * i);
  return size_t{n} + 4;
}

DecodeError decode(std::string_view frame, Message& out) {
  // frame must hold exactly one frame: extra bytes fail with BadLength, too few with Truncated.
  if (frame.size() < 4) return DecodeError::Truncated;
  size_t size = frame_size(frame);
  if (size > frame.size()) return DecodeError::Truncated;
  if (size < frame.size()) return DecodeError::BadLength;
  Reader r(frame.substr(4));
  // A frame that is only its prefix fails here with Truncated.
  uint8_t version = r.u8();
  if (!r.ok()) return r.error();
  uint8_t type = r.u8();
  if (!r.ok()) return r.error();
  // A Hello is read whatever its version: it says which version its sender speaks.
  if (version != kProtocolVersion && static_cast<MessageType>(type) != MessageType::Hello)
    return DecodeError::BadVersion;
  Message m;
  bool read = false;
  switch (static_cast<MessageType>(type)) {
    case MessageType::Hello:
      read = read_as<Hello>(r, m);
      break;
    case MessageType::WindowOpened:
      read = read_as<ui::WindowOpened>(r, m);
      break;
    case MessageType::WindowChanged:
      read = read_as<ui::WindowChanged>(r, m);
      break;
    case MessageType::ListRows:
      read = read_as<ui::ListRows>(r, m);
      break;
    case MessageType::WindowClosed:
      read = read_as<ui::WindowClosed>(r, m);
      break;
    case MessageType::TopWindow:
      read = read_as<ui::TopWindow>(r, m);
      break;
    case MessageType::DialogRequest:
      read = read_as<ui::DialogRequest>(r, m);
      break;
    case MessageType::ThreadWaiting:
      read = read_as<ui::ThreadWaiting>(r, m);
      break;
    case MessageType::ThreadEnded:
      read = read_as<ui::ThreadEnded>(r, m);
      break;
    case MessageType::ActionRefused:
      read = read_as<ui::ActionRefused>(r, m);
      break;
    case MessageType::UserAction:
      read = read_as<ui::UserAction>(r, m);
      break;
    case MessageType::DialogAnswer:
      read = read_as<ui::DialogAnswer>(r, m);
      break;
    case MessageType::Login:
      read = read_as<Login>(r, m);
      break;
    case MessageType::LoginResult:
      read = read_as<LoginResult>(r, m);
      break;
    case MessageType::Look:
      read = read_as<Look>(r, m);
      break;
    case MessageType::PictureBytes:
      read = read_as<PictureBytes>(r, m);
      break;
    case MessageType::FileChunk:
      read = read_as<FileChunk>(r, m);
      break;
    // A type byte with no case ends here, before any field is read.
    default:
      return DecodeError::UnknownType;
  }
  if (!read) return r.error();
  // The fields must use up the frame exactly.
  if (r.left() != 0) return DecodeError::TrailingBytes;
  out = std::move(m);
  return DecodeError::None;
}

bool FrameReader::append(std::string_view bytes) {
  // Once broken, the reader refuses everything and has already freed its buffer.
  if (broken_) return false;
  buffer_.append(bytes);
  // Every length prefix now in the buffer, before the caller reads on.
  for (size_t pos = 0; buffer_.size() - pos >= 4;) {
    // Walks every complete length prefix from the buffer's start, including those of frames not
    // yet read, so an oversized frame is refused as soon as its four bytes arrive.
    size_t size = frame_size(std::string_view(buffer_).substr(pos));
    if (size > cap_ + 4) {
      broken_ = true;
      buffer_.clear();
      buffer_.shrink_to_fit();
      return false;
    }
    pos += size;
    // The frame at pos is incomplete, so the prefix after it has not arrived yet.
    if (pos > buffer_.size()) break;
  }
  return true;
}

std::optional<DecodeError> FrameReader::next(Message& out) {
  if (broken_) return DecodeError::TooLarge;
  size_t size = frame_size(buffer_);
  // nullopt asks for more bytes: fewer than four are buffered, or the frame is not complete yet.
  if (size == 0) return std::nullopt;
  if (size > cap_ + 4) {
    broken_ = true;
    buffer_.clear();
    buffer_.shrink_to_fit();
    return DecodeError::TooLarge;
  }
  if (buffer_.size() < size) return std::nullopt;
  DecodeError e = decode(std::string_view(buffer_).substr(0, size), out);
  // The frame is removed even when it failed to decode, so the next call starts at the frame after
  // it.
  buffer_.erase(0, size);
  return e;
}

}  // namespace tarnuvo::present
