// The wire encoding: every message survives encode and decode; nothing malformed decodes.
#include "platform/present/protocol.h"

#include <gtest/gtest.h>

#include <limits>

namespace tarnuvo::present {
namespace {

// A list control with nearly every field a list can carry set away from its default: two columns,
// one with a non-ASCII header, cells with and without colours and icons, a row with no cells, and
// hidden, read-only and flagged all true. A field that the encoder drops or writes in the wrong
// order then shows up as a mismatch after decoding.
ui::ControlState list_control() {
  ui::ControlState c;
  c.id = 7;
  c.parent = 3;
  c.type = ui::ControlType::List;
  c.equate = "?BROWSE:1";
  c.tooltip = "Browsing the Units file";
  c.columns = {ui::Column{"Unit", 80, ui::Align::Left, "@s34"},
               ui::Column{"Währung", 36, ui::Align::Center, "@s7"}};
  ui::Cell a{"kg", 0x0000FF, ui::kDefaultColor, "~tick.ico"};
  ui::Cell b{"Stück", ui::kDefaultColor, 0xC4FFFF, ""};
  c.rows = {ui::Row{{a, b}}, ui::Row{{b}, 2, ui::RowState::Closed},
            ui::Row{{}, 1, ui::RowState::Open}};
  c.choice = 2;
  c.scroll = 100;
  c.hidden = true;
  c.read_only = true;
  c.flagged = true;
  return c;
}

// An entry control built to exercise the integer and string limits of the encoding: low and high
// at the int64 extremes, color and background at the int32 extremes, a negative step and progress,
// and an empty string in the middle of its items.
ui::ControlState entry_control() {
  ui::ControlState c;
  c.id = 1;
  c.type = ui::ControlType::Spin;
  c.equate = "?GLO:PREF:TAX";
  c.text = "    16.00%";
  c.picture = "@n-10.2~%~";
  c.low = std::numeric_limits<int64_t>::min();
  c.high = std::numeric_limits<int64_t>::max();
  c.step = -5;
  c.progress = -1;
  c.lines = 3;
  c.items = {"kg", "", "pcs"};
  c.checked = c.disabled = c.required = c.bold = true;
  c.color = std::numeric_limits<int32_t>::min();
  c.background = std::numeric_limits<int32_t>::max();
  c.value = "CASH";
  c.icon = "velmarind.ico";
  c.across = 4;  // as an option box's radios per row
  return c;
}

// A canvas: a band and an item over it, negative and extreme points kept.
ui::ControlState canvas_control() {
  ui::ControlState c;
  c.id = 3;
  c.type = ui::ControlType::Canvas;
  c.equate = "?CANVAS";
  // The second shape has a negative coordinate and INT_MAX, so the int fields of a shape are
  // checked for sign and for their widest value.
  c.shapes = {{1, "band", 0, 0, 18000, 3500, "title"},
              {2, "field", -150, 2850, std::numeric_limits<int>::max(), 500, "Contact", "Arial", 10,
               true, false, ui::Align::Right, true, 0x0000FF, ui::kWindowColor}};
  return c;
}

// Holds at least one sample of each message type, and it is shared by every test below. The
// round-trip test fails if a type has no sample here. The frame-reader test compares its decoded
// stream with this list in order, so the list must come out the same on every call.
std::vector<Message> samples() {
  ui::WindowState w;
  w.id = 42;
  w.thread = 3;
  w.procedure = "Update_Units";
  w.title = "Record Will Be Added";
  w.icon = "velmarind.ico";
  w.modal_over = 41;
  w.focus = 1;
  w.controls = {entry_control(), list_control()};
  ui::WindowState frame;
  frame.id = 1;
  frame.title = "Tarnuvo";
  frame.frame = true;
  frame.wallpaper = "Wallpaper.jpg";
  frame.maximized = true;

  ui::DialogRequest d;
  d.id = 9;
  d.thread = 3;
  d.window = 42;
  d.kind = ui::DialogKind::File;
  d.text = "Quote.pdf";
  d.caption = "Save As";
  d.icon = 2;
  d.buttons = 0x7F;
  d.default_button = 8;
  d.mask = "PDF|*.pdf|All files|*.*";
  d.save = true;
  d.date = -1;

  // A question with buttons of its own texts (UTF-8 and mnemonics kept).
  ui::DialogRequest ask;
  ask.id = 11;
  ask.thread = 3;
  ask.window = 42;
  ask.text = "What kind of discount would you likt to apply?";
  ask.caption = "Discount";
  ask.icon = 2;
  ask.default_button = 3;
  ask.button_texts = "&General|&Individual|&None|Ü&bernehmen";

  ui::DialogRequest clipboard;
  clipboard.id = 10;
  clipboard.thread = 3;
  clipboard.kind = ui::DialogKind::Clipboard;
  clipboard.text = "a\r\nb";

  // The printer dialog: the printers offered and the one proposed.
  ui::DialogRequest printer;
  printer.id = 12;
  printer.thread = 4;
  printer.window = 1;
  printer.kind = ui::DialogKind::Printer;
  printer.caption = "Print Setup";
  printer.text = "Office Laser|Tarnuvo Test Printer";
  printer.default_button = 2;

  // The rows are taken from a fresh list_control(), so they match the rows inside the window
  // samples.
  ui::ListRows rows{42, 7, list_control().rows, 3, 50};
  return {
      Hello{kProtocolVersion, "headless"},
      ui::WindowOpened{w},
      ui::WindowOpened{frame},
      ui::WindowChanged{42, "Units", "", 7, {list_control(), entry_control()}, false, {13, 584}},
      ui::WindowChanged{42, "", "", 0, {}, true, {}},
      ui::WindowChanged{42, "Report Designer - invoice.rpt", "", 3, {canvas_control()}, true, {}},
      rows,
      ui::WindowClosed{std::numeric_limits<ui::WindowId>::max()},
      ui::TopWindow{3, 0},
      d,
      ask,
      clipboard,
      printer,
      ui::ThreadWaiting{3, std::numeric_limits<uint64_t>::max()},
      ui::ThreadEnded{1, 0},
      ui::ActionRefused{17, "window \"Units\" takes no input"},
      ui::UserAction{18, 42, 7, ui::ActionKind::Key, "é", -3, 584},
      ui::UserAction{19, 42, 0, ui::ActionKind::RightClick, "", 0, 0},
      ui::UserAction{23, 42, 3, ui::ActionKind::Drag, "", 0, 0x100, -10, 2850, 11100,
                     std::numeric_limits<int>::min()},
      ui::UserAction{24, 42, 3, ui::ActionKind::Drop, "", 4, 2, 10000, 4400},
      ui::DialogAnswer{20, 9, false, 4, 3, "C:/data/x.csv", 80000},
      ui::DialogAnswer{21, 9, true, 0, 0, "", 0},
      ui::DialogAnswer{22, 12, false, 0, 0, "Tarnuvo Test Printer", 0},
      Login{"anna", "pässword"},
      LoginResult{false, "wrong user or password"},
      Look{2, {1, -1, 0xDADADA, 0xDADADA, 0xFFFFFF, 0x808080, 0, 0xDADADA, 0}},
      PictureBytes{".\\Wallpaper.jpg", std::string("\xff\xd8\0\x01", 4)},
      FileChunk{3, "Quotation # 1 Prepared for - Acme.pdf", 5000000, 1048576,
                std::string(300, '\0'), false, false},
      FileChunk{4, "gone.pdf", 0, 0, "", true, true},
  };
}

TEST(Protocol, EveryMessageSurvivesTheWire) {
  std::vector<Message> all = samples();
  // Slots are indexed by the MessageType value, so every type checked here must have a value below
  // 32.
  std::vector<bool> seen(32, false);
  for (const Message& m : all) {
    std::string bytes = encode(m);
    // frame_size must report the whole encoded frame, prefix included, or a reader relying on it
    // would split the stream in the wrong place.
    EXPECT_EQ(frame_size(bytes), bytes.size());
    Message back;
    ASSERT_EQ(decode(bytes, back), DecodeError::None) << message_name(type_of(m));
    EXPECT_EQ(back, m) << message_name(type_of(m));
    seen[static_cast<size_t>(type_of(m))] = true;
  }
  // A new message type needs an entry here and a sample in samples(), or it goes untested.
  for (MessageType t :
       {MessageType::Hello, MessageType::WindowOpened, MessageType::WindowChanged,
        MessageType::ListRows, MessageType::WindowClosed, MessageType::TopWindow,
        MessageType::DialogRequest, MessageType::ThreadWaiting, MessageType::ThreadEnded,
        MessageType::ActionRefused, MessageType::UserAction, MessageType::DialogAnswer,
        MessageType::Login, MessageType::LoginResult, MessageType::Look, MessageType::PictureBytes,
        MessageType::FileChunk}) {
    EXPECT_TRUE(seen[static_cast<size_t>(t)]) << "no sample of " << message_name(t);
  }
}

// Checks three groups of messages: runtime-to-presenter messages map through to_presenter, and
// UserAction and DialogAnswer map through from_presenter. Connection-level messages map through
// neither. Any mapped value must turn back into the identical Message through to_message.
TEST(Protocol, RuntimeMessagesMapBothWays) {
  for (const Message& m : samples()) {
    auto to = to_presenter(m);
    auto from = from_presenter(m);
    MessageType t = type_of(m);
    bool inbound = t == MessageType::UserAction || t == MessageType::DialogAnswer;
    bool connection = t == MessageType::Hello || t == MessageType::Login ||
                      t == MessageType::LoginResult || t == MessageType::Look ||
                      t == MessageType::PictureBytes || t == MessageType::FileChunk;
    EXPECT_EQ(to.has_value(), !inbound && !connection) << message_name(t);
    EXPECT_EQ(from.has_value(), inbound) << message_name(t);
    if (to) {
      EXPECT_EQ(to_message(*to), m);
    }
    if (from) {
      EXPECT_EQ(to_message(*from), m);
    }
  }
}

// Every proper prefix of a frame is tried, down to zero bytes, and each must give Truncated. `out`
// starts as a Hello{} so that any write by a failed decode is detected.
TEST(Protocol, TruncatedFrameIsRefusedAtEveryLength) {
  for (const Message& m : samples()) {
    std::string bytes = encode(m);
    for (size_t n = 0; n < bytes.size(); ++n) {
      Message out = Hello{};
      DecodeError e = decode(std::string_view(bytes).substr(0, n), out);
      EXPECT_EQ(e, DecodeError::Truncated) << message_name(type_of(m)) << " cut at " << n;
      EXPECT_EQ(out, Message(Hello{})) << "a refused frame leaves the output alone";
    }
  }
}

// A frame whose length prefix is made to match after its body was edited.
std::string reframed(std::string body) {
  // The prefix is little-endian, low byte first. For example, a 300-byte body gives the bytes
  // 0x2C, 0x01, 0, 0.
  uint32_t n = static_cast<uint32_t>(body.size());
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i) out[static_cast<size_t>(i)] = static_cast<char>(n >> (8 * i));
  return out + body;
}

TEST(Protocol, ShortFieldsInsideAConsistentFrameAreRefused) {
  // The body cut short but the prefix telling its new length: the fields run out.
  for (const Message& m : samples()) {
    std::string body = encode(m).substr(4);
    // Cuts start at 2 bytes so that the version and type bytes stay whole and only the fields run
    // short. Any error is accepted here, not only Truncated.
    for (size_t n = 2; n < body.size(); ++n) {
      Message out;
      EXPECT_NE(decode(reframed(body.substr(0, n)), out), DecodeError::None)
          << message_name(type_of(m)) << " with " << n << " body bytes";
    }
  }
}

TEST(Protocol, MalformedFramesAreRefused) {
  std::string good = encode(ui::TopWindow{3, 42});
  Message out;

  std::string version = good;
  version[4] = static_cast<char>(kProtocolVersion + 1);
  EXPECT_EQ(decode(version, out), DecodeError::BadVersion);
  // Only the exact kProtocolVersion is accepted for a non-Hello message, so a lower version is
  // refused just like a higher one.
  version[4] = static_cast<char>(kProtocolVersion - 1);  // a peer without the newer fields
  EXPECT_EQ(decode(version, out), DecodeError::BadVersion);

  std::string type = good;
  // Byte 5 of the frame is the type, after the 4-byte prefix and the version byte.
  type[5] = 99;
  EXPECT_EQ(decode(type, out), DecodeError::UnknownType);

  // A byte added without updating the prefix gives BadLength, because the prefix and the size
  // disagree. When the prefix is updated to match, the extra byte is found after the fields
  // instead, which gives TrailingBytes.
  EXPECT_EQ(decode(good + "x", out), DecodeError::BadLength);
  EXPECT_EQ(decode(reframed(good.substr(4) + "x"), out), DecodeError::TrailingBytes);

  // An enum and a boolean out of range.
  std::string action = encode(ui::UserAction{1, 2, 3, ui::ActionKind::Press, "", 0, 0});
  std::string body = action.substr(4);
  // Body index 5 is the kind only because seq, window and control are small enough to take one
  // byte each. Larger sample values would move the kind to a later byte.
  body[5] = 77;  // version, type, seq, window, control, then the kind
  EXPECT_EQ(decode(reframed(body), out), DecodeError::BadValue);
  std::string answer = encode(ui::DialogAnswer{1, 2, false, 0, 0, "", 0}).substr(4);
  // 2 is neither false nor true, so the boolean is rejected rather than read as true.
  answer[4] = 2;  // version, type, seq, dialog, then `cancelled`
  EXPECT_EQ(decode(reframed(answer), out), DecodeError::BadValue);
  ui::DialogRequest last_kind;
  last_kind.kind = ui::DialogKind::Status;
  std::string dialog = encode(last_kind).substr(4);
  // This assertion guards the index before the byte is edited. Status + 1 is taken to lie outside
  // the enum, so a dialog kind added after Status would turn this check into a valid value.
  ASSERT_EQ(dialog[5], static_cast<char>(ui::DialogKind::Status));  // after id, thread, window
  dialog[5] = static_cast<char>(static_cast<uint8_t>(ui::DialogKind::Status) + 1);
  EXPECT_EQ(decode(reframed(dialog), out), DecodeError::BadValue);

  // A varint that never ends, and a list longer than the bytes left.
  const std::string version_byte(1, static_cast<char>(kProtocolVersion));
  // The frame ends inside the varint, yet BadValue is expected rather than Truncated. The decoder
  // therefore has to reject an overlong varint before it notices that the bytes have run out.
  EXPECT_EQ(decode(reframed(version_byte + "\x05" + std::string(11, '\xFF')), out),
            DecodeError::BadValue);
  // A list whose stated count exceeds the bytes remaining must be refused as Truncated, not read
  // past the end of the frame.
  EXPECT_EQ(decode(reframed(version_byte + std::string("\x03\x01\x00\x00\x00\x7F", 6)), out),
            DecodeError::Truncated);
}

TEST(Protocol, IntegersOutOfTheFieldsRangeAreRefused) {
  // ThreadEnded's thread is an int: a value wider than 32 bits must not wrap.
  std::string body = encode(ui::ThreadEnded{1, 0}).substr(4);
  // Keeps the version and type bytes, replaces the single byte at body index 2 with the wide
  // encoding, and keeps everything after it. The replaced field must therefore encode in one byte
  // in the original.
  std::string wide = body.substr(0, 2) + std::string("\xFE\xFF\xFF\xFF\x1F", 5) + body.substr(3);
  Message out;
  EXPECT_EQ(decode(reframed(wide), out), DecodeError::BadValue);
}

// A peer of another version must still learn which version it met: the Hello is read whatever
// version its frame says, every other message of another version is refused.
TEST(Protocol, HelloOfAnyVersionIsReadOtherMessagesAreNot) {
  // The versions cover the lowest, one in between, the one just past the current version, and the
  // largest a byte can hold.
  for (uint8_t version : {uint8_t{1}, uint8_t{5}, uint8_t{kProtocolVersion + 1}, uint8_t{255}}) {
    std::string hello = encode(Hello{version, "qt"});
    // Both the Hello's own version field and the frame's version byte carry the odd version, and
    // the decoded Hello must keep that version unchanged.
    hello[4] = static_cast<char>(version);
    Message out;
    ASSERT_EQ(decode(hello, out), DecodeError::None) << int(version);
    EXPECT_EQ(out, Message(Hello{version, "qt"}));
    std::string login = encode(Login{"anna", "x"});
    login[4] = static_cast<char>(version);
    EXPECT_EQ(decode(login, out), DecodeError::BadVersion) << int(version);
  }
}

// A length prefix beyond the cap is refused from its four bytes: nothing of the frame is kept.
TEST(Protocol, FrameReaderRefusesALengthBeyondTheCapBeforeReadingIt) {
  struct Case {
    const char* name;
    size_t cap;
    uint32_t length;
    bool refused;
  };
  // The last two cases pin the boundary: a length equal to the cap is accepted and one more is
  // refused.
  const Case cases[] = {
      {"1 GiB before login", kMaxFrameBeforeLogin, 1u << 30, true},
      {"4 GiB - 1 from the client", kMaxFrameFromClient, 0xFFFFFFFFu, true},
      {"one past the login cap", kMaxFrameBeforeLogin, kMaxFrameBeforeLogin + 1, true},
      {"the login cap itself", kMaxFrameBeforeLogin, kMaxFrameBeforeLogin, false},
  };
  for (const Case& c : cases) {
    FrameReader reader(c.cap);
    std::string prefix(4, '\0');
    for (int i = 0; i < 4; ++i)
      prefix[static_cast<size_t>(i)] = static_cast<char>(c.length >> (8 * i));
    // A refused prefix makes append return false and leaves the reader broken with nothing
    // buffered. The next call to next then reports TooLarge rather than nothing.
    EXPECT_EQ(reader.append(prefix), !c.refused) << c.name;
    EXPECT_EQ(reader.broken(), c.refused) << c.name;
    if (c.refused) {
      EXPECT_EQ(reader.buffered(), 0u) << c.name;
      Message out;
      EXPECT_EQ(reader.next(out), std::optional(DecodeError::TooLarge)) << c.name;
    }
  }
  // A good frame followed by a huge prefix in the same read: the second is caught too.
  FrameReader reader(kMaxFrameBeforeLogin);
  // A whole Hello frame followed by an oversized prefix in one append must still fail. The reader
  // checks each prefix in the data it is given, not only the first one.
  std::string two = encode(Hello{}) + std::string("\xFF\xFF\xFF\x7F", 4);
  EXPECT_FALSE(reader.append(two));
}

TEST(Protocol, FrameReaderCutsAStreamIntoFramesWhateverTheReads) {
  std::string stream;
  for (const Message& m : samples()) stream += encode(m);
  // A chunk size of 1 splits even the 4-byte prefixes, and a chunk of 3 makes most reads straddle
  // a frame boundary. Feeding the whole stream at once puts every frame into a single read.
  for (size_t chunk : {size_t{1}, size_t{3}, size_t{64}, stream.size()}) {
    FrameReader reader(kMaxFrameToClient);
    std::vector<Message> got;
    for (size_t pos = 0; pos < stream.size(); pos += chunk) {
      ASSERT_TRUE(reader.append(std::string_view(stream).substr(pos, chunk)));
      Message m;
      // Frames are drained after each append until next returns nothing, which means no complete
      // frame is buffered. A frame split across reads must therefore wait for its remaining bytes.
      while (auto e = reader.next(m)) {
        ASSERT_EQ(*e, DecodeError::None);
        got.push_back(m);
      }
    }
    EXPECT_EQ(got, samples()) << "chunks of " << chunk;
    // Nothing is left buffered once the last frame has been read, so no partial frame was kept
    // back.
    EXPECT_EQ(reader.buffered(), 0u);
  }
}

}  // namespace
}  // namespace tarnuvo::present
