#include "platform/report/rtf_writer.h"

#include <unistd.h>

#include <QString>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>

namespace tarnuvo::report {
namespace {

// Twips (1/1440 inch) of millimetres.
long tw(double mm) { return std::lround(mm * 1440.0 / 25.4); }

// `s` (UTF-8) as RTF text: "{", "}" and "\" escaped, line ends as \line, tabs as \tab, other
// control characters dropped, and every UTF-16 unit outside ASCII as \uN with a fallback ("?",
// or the Windows-1252 byte for Latin-1 letters, which matches the document's code page).
std::string rtf_text(const std::string& s) {
  std::string out;
  const QString q = QString::fromStdString(s);
  for (QChar qc : q) {
    const char16_t c = qc.unicode();
    if (c == '\\' || c == '{' || c == '}') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\line ";
    } else if (c == '\t') {
      out += "\\tab ";
    } else if (c < 0x20 || c == 0x7F) {
      continue;
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += "\\u" + std::to_string(static_cast<int16_t>(c));
      if (c >= 0xA0 && c <= 0xFF) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\'%02x", static_cast<unsigned>(c));
        out += hex;
      } else {
        out += '?';
      }
    }
  }
  return out;
}

// A font name as the font table may hold it (no ";" ends it early, no braces or backslashes).
std::string font_name(const std::string& family) {
  std::string out;
  for (char c : family)
    if (c != ';' && c != '{' && c != '}' && c != '\\' && static_cast<unsigned char>(c) >= 0x20)
      out += c;
  return out.empty() ? std::string("Helvetica") : out;
}

std::string color_words(const std::string& fill, const char* r, const char* g, const char* b) {
  const QString name = QString::fromStdString(fill);
  bool ok = name.size() == 7 && name[0] == '#';
  const unsigned v = ok ? name.mid(1).toUInt(&ok, 16) : 0;
  if (!ok) return {};
  return std::string(r) + std::to_string((v >> 16) & 0xFF) + g + std::to_string((v >> 8) & 0xFF) +
         b + std::to_string(v & 0xFF);
}

// A drawing object placed on the page: a line or a rectangle.
std::string drawing(const DrawOp& op) {
  const QRectF& r = op.rect;
  std::string s = "{\\*\\do\\dobxpage\\dobypage\\dodhgt0";
  if (op.kind == DrawOp::Line) {
    const double x0 = std::min(r.left(), r.right()), y0 = std::min(r.top(), r.bottom());
    s += "\\dpline\\dpptx" + std::to_string(tw(r.left() - x0)) + "\\dppty" +
         std::to_string(tw(r.top() - y0)) + "\\dpptx" + std::to_string(tw(r.right() - x0)) +
         "\\dppty" + std::to_string(tw(r.bottom() - y0));
    s += "\\dpx" + std::to_string(tw(x0)) + "\\dpy" + std::to_string(tw(y0)) + "\\dpxsize" +
         std::to_string(tw(std::abs(r.width()))) + "\\dpysize" +
         std::to_string(tw(std::abs(r.height())));
  } else {
    s += "\\dprect\\dpx" + std::to_string(tw(r.x())) + "\\dpy" + std::to_string(tw(r.y())) +
         "\\dpxsize" + std::to_string(tw(r.width())) + "\\dpysize" + std::to_string(tw(r.height()));
    const std::string fill = color_words(op.fill, "\\dpfillfgcr", "\\dpfillfgcg", "\\dpfillfgcb");
    s += fill.empty() ? "\\dpfillpat0" : fill + "\\dpfillpat1";
  }
  if (op.kind == DrawOp::Box && op.pen <= 0) {
    s += "\\dplinehollow";
  } else {
    s += "\\dplinew" + std::to_string(std::max(1L, tw(op.pen))) +
         "\\dplinecor0\\dplinecog0\\dplinecob0\\dplinesolid";
  }
  return s + "}\n";
}

}  // namespace

std::string rtf_document(const Document& doc) {
  // The font table: one entry per family, in the order of first use.
  std::map<std::string, size_t> fonts;
  std::string table;
  auto font_index = [&](const std::string& family) {
    auto [it, added] = fonts.emplace(font_name(family), fonts.size());
    if (added)
      table += "{\\f" + std::to_string(it->second) + "\\fnil\\fcharset0 " + it->first + ";}";
    return it->second;
  };
  font_index(FontSpec{}.family);
  std::string body;
  for (size_t i = 0; i < doc.pages.size(); ++i) {
    if (i > 0) body += "\\page\n";
    for (const DrawOp& op : doc.pages[i].ops) {
      if (op.kind == DrawOp::Line || op.kind == DrawOp::Box) {
        body += drawing(op);
        continue;
      }
      if (op.kind != DrawOp::Text) continue;  // images are left out
      const FontSpec& f = op.font;
      body += "{\\pard\\plain\\pvpg\\phpg\\posx" + std::to_string(tw(op.rect.x())) + "\\posy" +
              std::to_string(tw(op.rect.y())) + "\\absw" +
              std::to_string(std::max(1L, tw(op.rect.width()))) + "\\absh" +
              std::to_string(tw(op.rect.height())) + "\\dxfrtext0\\dfrmtxtx0\\dfrmtxty0";
      body += op.align == HAlign::Center  ? "\\qc"
              : op.align == HAlign::Right ? "\\qr"
                                          : "\\ql";
      body += "\\f" + std::to_string(font_index(f.family)) + "\\fs" +
              std::to_string(std::lround(f.size * 2));
      if (f.bold) body += "\\b";
      if (f.italic) body += "\\i";
      if (f.underline) body += "\\ul";
      body += ' ' + rtf_text(op.text) + "\\par}\n";
    }
  }
  std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl" + table + "}\n";
  out += "\\paperw" + std::to_string(tw(doc.width)) + "\\paperh" + std::to_string(tw(doc.height)) +
         "\\margl0\\margr0\\margt0\\margb0";
  if (doc.landscape) out += "\\landscape";
  out += "\n" + body + "}\n";
  return out;
}

bool write_rtf(const Document& doc, const std::string& path, std::string& error) {
  const std::string text = rtf_document(doc);
  auto fail = [&](const std::string& why) {
    error = "Cannot create the file " + path + " (" + why + ")";
    return false;
  };
  PartFile part;
  std::string why;
  if (!part.create(path, why)) return fail(why);
  for (size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(part.fd(), text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail("error " + std::to_string(errno) + ": " + std::strerror(errno));
    done += static_cast<size_t>(n);
  }
  return part.commit(why) || fail(why);
}

std::string rtf_file_name(std::string_view name) {
  const size_t slash = name.find_last_of('/');
  const std::string_view own = slash == std::string_view::npos ? name : name.substr(slash + 1);
  std::string out(name);
  if (own.find('.') == std::string_view::npos) out += ".RTF";
  return out;
}

}  // namespace tarnuvo::report
