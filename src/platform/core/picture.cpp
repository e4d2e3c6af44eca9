// Display pictures: a picture's text parsed, and format() and deformat() handed to the workings
// of its kind (picture_codec.h).
#include "platform/core/picture.h"

#include <string>

#include "platform/core/fields.h"
#include "platform/core/picture_codec.h"

namespace tarnuvo {

using namespace picture_internal;

namespace {

// The text shown when a value does not fit its picture: one "#" per unit of the picture's size.
std::string hashes(int size) { return std::string(static_cast<size_t>(size), '#'); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Value

Dec Value::number() const {
  if (const Dec* d = std::get_if<Dec>(&v_)) return *d;
  // A text that Dec::parse cannot read is the number 0.
  auto parsed = Dec::parse(std::get<std::string>(v_));
  return parsed ? *parsed : Dec();
}

std::string Value::text() const {
  if (const std::string* s = std::get_if<std::string>(&v_)) return *s;
  return std::get<Dec>(v_).to_plain_string();
}

bool operator==(const Value& a, const Value& b) {
  // A text never equals a number, so "5" and 5 differ.
  if (a.is_text() != b.is_text()) return false;
  return a.is_text() ? std::get<std::string>(a.v_) == std::get<std::string>(b.v_)
                     : std::get<Dec>(a.v_) == std::get<Dec>(b.v_);
}

// ---------------------------------------------------------------------------------------------
// Picture

std::optional<Picture> Picture::parse(std::string_view text, std::string* error) {
  std::string_view t = clip(text);
  // Only one leading "@" is dropped, and text_ always gets exactly one back, so "n$10.2" and
  // "@n$10.2" store the same text.
  if (!t.empty() && t.front() == '@') t.remove_prefix(1);
  Picture p;
  p.text_ = "@" + std::string(t);
  bool ok = false;
  if (!t.empty()) {
    std::string_view r = t.substr(1);
    // r is everything after the kind letter; to_upper makes "@s50" and "@S50" the same kind.
    switch (to_upper(t[0])) {
      case 'S': {
        // The size is all a text picture says; what else is written is not read.
        size_t i = r.find_first_of("0123456789");
        // The first run of digits after the letter is the size: "s50" gives 50, "sx" gives -1 and
        // is refused, and so is a run of seven or more digits.
        int size = i == std::string_view::npos ? -1 : read_number(r, i);
        p.kind_ = Kind::Text;
        p.size_ = size;
        ok = size >= 1;
        break;
      }
      case 'N':
        p.kind_ = Kind::Number;
        ok = PictureCodec::parse_number(r, p);
        break;
      case 'E':
        p.kind_ = Kind::Scientific;
        ok = PictureCodec::parse_scientific(r, p);
        break;
      case 'D':
        p.kind_ = Kind::Date;
        // The last argument is the highest form number allowed: 18 for dates, 8 for times.
        ok = PictureCodec::parse_form(r, p, 18);
        break;
      case 'T':
        p.kind_ = Kind::Time;
        ok = PictureCodec::parse_form(r, p, 8);
        break;
      case 'P':
        p.kind_ = Kind::Pattern;
        ok = PictureCodec::parse_pattern(r, 'P', p);
        break;
      case 'K':
        p.kind_ = Kind::KeyIn;
        ok = PictureCodec::parse_pattern(r, 'K', p);
        break;
      default:
        break;
    }
  }
  // An empty text, an unknown letter and every failed kind all end here; the message quotes the
  // text as it was passed, before trimming.
  if (!ok) {
    if (error) *error = "\"" + std::string(text) + "\" is not a valid picture.";
    return std::nullopt;
  }
  return p;
}

std::string format(const Picture& p, const Value& value) {
  using Kind = Picture::Kind;
  switch (p.kind()) {
    case Kind::Text: {
      std::string t = value.text();
      // A text is cut to the length utf8_fit answers for the picture's size in bytes.
      return t.substr(0, utf8_fit(t, static_cast<size_t>(p.size())));
    }
    case Kind::Number:
      return PictureCodec::number_text(p, value.number()).value_or(hashes(p.size()));
    case Kind::Scientific:
      return PictureCodec::scientific_text(p, value.number()).value_or(hashes(p.size()));
    case Kind::Date:
      // Dates and times use only the integer part of the value's number.
      return PictureCodec::date_text(p, value.integer());
    case Kind::Time:
      return PictureCodec::time_text(p, value.integer());
    case Kind::Pattern:
      return PictureCodec::pattern_text(p, value.number()).value_or(hashes(p.size()));
    case Kind::KeyIn:
      return PictureCodec::keyin_text(p, value.text()).value_or(hashes(p.size()));
  }
  // Reached only for a Kind value outside the enum.
  return std::string();
}

bool deformat(const Picture& p, std::string_view typed, Value& out, std::string& error) {
  using Kind = Picture::Kind;
  switch (p.kind()) {
    case Kind::Text:
      // Text input is cut like format() cuts and is always accepted.
      out = Value(typed.substr(0, utf8_fit(typed, static_cast<size_t>(p.size()))));
      return true;
    case Kind::Number:
      return PictureCodec::read_number_text(p, typed, out, error);
    case Kind::Scientific:
      return PictureCodec::read_scientific(typed, out, error);
    case Kind::Date:
      return PictureCodec::read_date(p, typed, out, error);
    case Kind::Time:
      // Scientific and time input are read without the picture's settings.
      return PictureCodec::read_time(typed, out, error);
    case Kind::Pattern:
      return PictureCodec::read_pattern(p, typed, out, error);
    case Kind::KeyIn:
      return PictureCodec::read_keyin(p, typed, out, error);
  }
  return false;
}

std::string format_picture(std::string_view picture, const Value& value) {
  auto p = Picture::parse(picture);
  // The picture is parsed again on each call; one that does not parse shows the value's plain
  // text.
  return p ? format(*p, value) : value.text();
}

}  // namespace tarnuvo
