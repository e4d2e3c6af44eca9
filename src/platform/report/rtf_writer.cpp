#include "platform/report/rtf_writer.h"

#include <unistd.h>

#include <QBuffer>
#include <QByteArray>
#include <QString>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <vector>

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

// One thing of a page in the text flow: a text, a picture or a horizontal rule.
struct Piece {
  const DrawOp* op;
  double top, bottom;
};

// Pieces whose tops lie closer than this (millimetres) share a line of the flow.
constexpr double kSameLine = 2.0;
constexpr double kMmPerPoint = 25.4 / 72.0;

bool is_rule(const DrawOp& op) {
  return op.kind == DrawOp::Line && std::abs(op.rect.height()) < 0.01 &&
         std::abs(op.rect.width()) > 0.01;
}

// Whether a text takes more than one line on the page (a wrapped text that grew).
bool multi_line(const DrawOp& op) {
  return op.kind == DrawOp::Text && op.wrap &&
         op.rect.height() > op.font.size * kMmPerPoint * 1.2 * 1.6;
}

class RtfBuilder {
 public:
  explicit RtfBuilder(const Document& doc) : doc_(doc) {
    font_index(FontSpec{}.family);
    body_width_ = std::max(10.0, doc.width - doc.margin_left - doc.margin_right);
  }

  std::string build() {
    bool title_page = false;
    const Page* first = doc_.pages.empty() ? nullptr : &doc_.pages.front();
    if (first != nullptr) header_height_ = header_height_of(*first);
    std::string body;
    for (size_t i = 0; i < doc_.pages.size(); ++i) {
      if (i > 0) body += "\\page\n";
      const Page& page = doc_.pages[i];
      // The running header shows from the second page on when the first page has texts above it
      // (a title): there it is part of the first page's text.
      bool header_in_body = false;
      if (i == 0) {
        double header_top = 1e9, body_top = 1e9;
        for (const DrawOp& op : page.ops) {
          if (op.region == DrawOp::PageHeader) header_top = std::min(header_top, op.rect.top());
          if (op.region == DrawOp::Body) body_top = std::min(body_top, op.rect.top());
        }
        header_in_body = title_page = header_top < 1e9 && body_top < header_top;
      }
      body += flow(
          page,
          [header_in_body](const DrawOp& op) {
            return op.region == DrawOp::Body || (header_in_body && op.region == DrawOp::PageHeader);
          },
          doc_.margin_top + (header_in_body ? 0 : header_height_));
    }
    std::string parts;
    if (first != nullptr) {
      auto header_op = [](const DrawOp& op) { return op.region == DrawOp::PageHeader; };
      auto footer_op = [](const DrawOp& op) { return op.region == DrawOp::PageFooter; };
      const std::string header = flow(*first, header_op, top_of(*first, header_op));
      const std::string footer = flow(*first, footer_op, top_of(*first, footer_op));
      if (!header.empty()) parts += "{\\header " + header + "}\n";
      if (title_page) parts += "{\\headerf \\pard\\plain\\sl-20\\slmult0\\fs2\\par}\n";
      if (!footer.empty()) {
        parts += "{\\footer " + footer + "}\n";
        if (title_page) parts += "{\\footerf " + footer + "}\n";
      }
    }
    std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl" + fonts_table_ +
                      "}\n{\\colortbl;" + colors_table_ + "}\n";
    // The running header starts at the top margin and pushes the body below it; the footer
    // sits above the bottom margin.
    const double top = doc_.margin_top;
    out += "\\paperw" + std::to_string(tw(doc_.width)) + "\\paperh" +
           std::to_string(tw(doc_.height)) + "\\margl" + std::to_string(tw(doc_.margin_left)) +
           "\\margr" + std::to_string(tw(doc_.margin_right)) + "\\margt" + std::to_string(tw(top)) +
           "\\margb" + std::to_string(tw(doc_.margin_bottom + doc_.footer_height)) + "\\headery" +
           std::to_string(tw(doc_.margin_top)) + "\\footery" +
           std::to_string(tw(doc_.margin_bottom));
    if (doc_.landscape) out += "\\landscape";
    out += "\n\\sectd";
    if (title_page) out += "\\titlepg";
    out += "\\headery" + std::to_string(tw(doc_.margin_top)) + "\\footery" +
           std::to_string(tw(doc_.margin_bottom)) + "\n" + parts + body + "}\n";
    return out;
  }

 private:
  // The top of the ops `take` chooses on `page` (the page's top when none).
  template <typename Take>
  static double top_of(const Page& page, Take take) {
    double top = 1e9;
    for (const DrawOp& op : page.ops)
      if (take(op)) top = std::min(top, op.rect.top());
    return top < 1e9 ? top : 0;
  }

  static double header_height_of(const Page& page) {
    double top = 1e9, bottom = -1e9;
    for (const DrawOp& op : page.ops)
      if (op.region == DrawOp::PageHeader) {
        top = std::min(top, op.rect.top());
        bottom = std::max(bottom, op.rect.bottom());
      }
    return bottom > top ? bottom - top : 0;
  }

  size_t font_index(const std::string& family) {
    auto [it, added] = fonts_.emplace(font_name(family), fonts_.size());
    if (added)
      fonts_table_ += "{\\f" + std::to_string(it->second) + "\\fnil\\fcharset0 " + it->first + ";}";
    return it->second;
  }

  // The colour table's index of "#rrggbb" (0, automatic, for anything else).
  size_t color_index(const std::string& fill) {
    const QString name = QString::fromStdString(fill);
    bool ok = name.size() == 7 && name[0] == '#';
    const unsigned v = ok ? name.mid(1).toUInt(&ok, 16) : 0;
    if (!ok) return 0;
    auto [it, added] = colors_.emplace(v, colors_.size() + 1);
    if (added)
      colors_table_ += "\\red" + std::to_string((v >> 16) & 0xFF) + "\\green" +
                       std::to_string((v >> 8) & 0xFF) + "\\blue" + std::to_string(v & 0xFF) + ";";
    return it->second;
  }

  // Millimetres from the left margin, in twips.
  long x_tw(double page_x) const { return tw(std::max(0.0, page_x - doc_.margin_left)); }

  std::string run(const DrawOp& op) {
    if (op.kind == DrawOp::Image) return picture(op);
    const FontSpec& f = op.font;
    std::string s = "{\\f" + std::to_string(font_index(f.family)) + "\\fs" +
                    std::to_string(std::lround(f.size * 2));
    if (f.bold) s += "\\b";
    if (f.italic) s += "\\i";
    if (f.underline) s += "\\ul";
    s += ' ';
    if (op.numbering.empty()) {
      // Blanks that pad a value to its picture's width only push it about in a flowing line.
      std::string t = op.text;
      t.erase(t.find_last_not_of(' ') + 1);
      if (op.align != HAlign::Left) t.erase(0, std::min(t.size(), t.find_first_not_of(' ')));
      s += rtf_text(t);
    } else {
      // The page number and count as the word processor's own fields.
      const std::string& t = op.numbering;
      for (size_t i = 0; i < t.size();) {
        if (t.compare(i, 3, "{n}") == 0 || t.compare(i, 3, "{m}") == 0) {
          // The result a reader without fields shows: the first page, the page count.
          const bool page = t[i + 1] == 'n';
          s += std::string("{\\field{\\*\\fldinst ") + (page ? "PAGE" : "NUMPAGES") +
               "}{\\fldrslt " + (page ? std::string("1") : std::to_string(doc_.pages.size())) +
               "}}";
          i += 3;
        } else {
          const size_t next = std::min(t.find("{n}", i), t.find("{m}", i));
          s += rtf_text(t.substr(i, next == std::string::npos ? std::string::npos : next - i));
          i = next == std::string::npos ? t.size() : next;
        }
      }
    }
    return s + "}";
  }

  static std::string picture(const DrawOp& op) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (op.image.isNull() || !op.image.save(&buffer, "PNG")) return {};
    static const char kHex[] = "0123456789abcdef";
    std::string s = "{\\pict\\pngblip\\picw" + std::to_string(op.image.width()) + "\\pich" +
                    std::to_string(op.image.height()) + "\\picwgoal" +
                    std::to_string(tw(op.rect.width())) + "\\pichgoal" +
                    std::to_string(tw(op.rect.height())) + "\n";
    s.reserve(s.size() + static_cast<size_t>(png.size()) * 2 + png.size() / 64 + 4);
    for (qsizetype i = 0; i < png.size(); ++i) {
      const auto b = static_cast<unsigned char>(png[i]);
      s += kHex[b >> 4];
      s += kHex[b & 15];
      if (i % 64 == 63) s += '\n';
    }
    return s + "}";
  }

  static const char* alignment(HAlign a) {
    return a == HAlign::Center ? "\\qc" : a == HAlign::Right ? "\\qr" : "\\ql";
  }

  // Paragraph shading from a filled box behind the line, if any.
  std::string shading(const std::vector<const DrawOp*>& boxes, double top, double bottom) {
    const double middle = (top + bottom) / 2;
    for (const DrawOp* b : boxes)
      if (middle >= b->rect.top() && middle <= b->rect.bottom()) {
        const size_t c = color_index(b->fill);
        if (c != 0)
          return "\\cbpat" + std::to_string(c) + "\\cfpat" + std::to_string(c) + "\\shading10000";
      }
    return {};
  }
  std::string cell_shading(const std::vector<const DrawOp*>& boxes, double top, double bottom) {
    const double middle = (top + bottom) / 2;
    for (const DrawOp* b : boxes)
      if (middle >= b->rect.top() && middle <= b->rect.bottom()) {
        const size_t c = color_index(b->fill);
        if (c != 0)
          return "\\clcbpat" + std::to_string(c) + "\\clshdng10000\\clcfpat" + std::to_string(c);
      }
    return {};
  }

  // The pieces of `page` that `take` chooses, as paragraphs and table rows from `start` (the
  // page position, in millimetres, where the flow begins) down.
  template <typename Take>
  std::string flow(const Page& page, Take take, double start) {
    std::vector<Piece> pieces;
    std::vector<const DrawOp*> boxes;
    for (const DrawOp& op : page.ops) {
      if (!take(op)) continue;
      if (op.kind == DrawOp::Box) {
        if (!op.fill.empty()) boxes.push_back(&op);
      } else if ((op.kind == DrawOp::Text && !op.text.empty()) ||
                 (op.kind == DrawOp::Image && !op.image.isNull()) || is_rule(op)) {
        pieces.push_back(
            {&op, op.rect.top(), op.kind == DrawOp::Line ? op.rect.top() : op.rect.bottom()});
      }
    }
    std::stable_sort(pieces.begin(), pieces.end(),
                     [](const Piece& a, const Piece& b) { return a.top < b.top; });
    std::string out;
    double y = start;
    for (size_t i = 0; i < pieces.size();) {
      // A rule stands alone; other pieces share a line while their tops are close.
      size_t j = i + 1;
      if (pieces[i].op->kind != DrawOp::Line)
        while (j < pieces.size() && pieces[j].op->kind != DrawOp::Line &&
               pieces[j].top - pieces[i].top < kSameLine)
          ++j;
      std::vector<const Piece*> line;
      double top = 1e9, bottom = -1e9;
      for (size_t k = i; k < j; ++k) {
        line.push_back(&pieces[k]);
        top = std::min(top, pieces[k].top);
        bottom = std::max(bottom, pieces[k].bottom);
      }
      std::stable_sort(line.begin(), line.end(), [](const Piece* a, const Piece* b) {
        return a->op->rect.left() < b->op->rect.left();
      });
      const long before = tw(std::max(0.0, top - y));
      out += line.front()->op->kind == DrawOp::Line ? rule(*line.front()->op, before)
                                                    : paragraph(line, boxes, top, bottom, before);
      y = std::max(y, bottom);
      i = j;
    }
    return out;
  }

  // A horizontal rule: an empty paragraph with a bottom border over the rule's width.
  std::string rule(const DrawOp& op, long before) {
    const double left = std::min(op.rect.left(), op.rect.right());
    const double right = std::max(op.rect.left(), op.rect.right());
    return "\\pard\\plain\\sb" + std::to_string(before) + "\\li" + std::to_string(x_tw(left)) +
           "\\ri" + std::to_string(std::max(0L, tw(body_width_) - x_tw(right))) +
           "\\sl-20\\slmult0\\brdrb\\brdrs\\brdrw" + std::to_string(std::max(1L, tw(op.pen))) +
           "\\brsp0\\fs2\\par\n";
  }

  std::string paragraph(const std::vector<const Piece*>& line,
                        const std::vector<const DrawOp*>& boxes, double top, double bottom,
                        long before) {
    bool wraps = false;
    for (const Piece* p : line) wraps = wraps || multi_line(*p->op);
    if (line.size() > 1 && wraps) return row(line, boxes, top, bottom, before);
    const std::string shade = shading(boxes, top, bottom);
    std::string s = "\\pard\\plain\\sb" + std::to_string(before) + shade;
    if (!wraps) {
      // One line as tall as on the page (a little less, so the word processor's own spacing
      // around the header never pushes a full page's last line over), never below its font.
      double font = 0;
      for (const Piece* p : line) font = std::max(font, p->op->font.size);
      const double height = std::max((bottom - top) * 0.97, font * kMmPerPoint * 1.25);
      s += "\\sl-" + std::to_string(tw(height)) + "\\slmult0";
    }
    if (line.size() == 1) {
      // One piece: placed by indents and aligned in its own width, wrapping there.
      const DrawOp& op = *line.front()->op;
      const long left = x_tw(op.rect.left());
      const long right = std::max(0L, tw(body_width_) - x_tw(op.rect.right()));
      if (!shade.empty() && op.rect.left() - doc_.margin_left > 0.5)  // shading spans the body:
        return s + "\\ql" + tab_stop(op) + " \\tab" + run(op) + "\\par\n";  // placed by a tab
      if (shade.empty()) s += "\\li" + std::to_string(left) + "\\ri" + std::to_string(right);
      return s + alignment(op.align) + ' ' + run(op) + "\\par\n";
    }
    // Several pieces: one tab stop each, right-aligned pieces on right tabs.
    std::string stops, text;
    for (size_t k = 0; k < line.size(); ++k) {
      const DrawOp& op = *line[k]->op;
      if (k == 0 && op.align == HAlign::Left && op.rect.left() - doc_.margin_left < 0.5) {
        text += run(op);
        continue;
      }
      stops += tab_stop(op);
      text += "\\tab" + run(op);
    }
    return s + "\\ql" + stops + ' ' + text + "\\par\n";
  }

  std::string tab_stop(const DrawOp& op) const {
    switch (op.align) {
      case HAlign::Right:
        return "\\tqr\\tx" + std::to_string(x_tw(op.rect.right()));
      case HAlign::Center:
        return "\\tqc\\tx" + std::to_string(x_tw(op.rect.center().x()));
      case HAlign::Left:
        break;
    }
    return "\\tx" + std::to_string(x_tw(op.rect.left()));
  }

  // A table row: one cell per piece, from the end of the one before to its own right edge.
  std::string row(const std::vector<const Piece*>& line, const std::vector<const DrawOp*>& boxes,
                  double top, double bottom, long before) {
    std::string s;
    if (before > 0) s += "\\pard\\plain\\sl-" + std::to_string(before) + "\\slmult0\\fs2\\par\n";
    s += "\\trowd\\trgaph0\\trleft0";
    const std::string shade = cell_shading(boxes, top, bottom);
    std::string cells;
    long edge = 0;
    for (size_t k = 0; k < line.size(); ++k) {
      const DrawOp& op = *line[k]->op;
      const long start = edge;
      edge = std::max(edge + 20, x_tw(op.rect.right()));
      s += shade + "\\clvertalt\\cellx" + std::to_string(edge);
      const long indent = op.align == HAlign::Left ? std::max(0L, x_tw(op.rect.left()) - start) : 0;
      cells += "\\pard\\plain\\intbl" + std::string(alignment(op.align)) + "\\li" +
               std::to_string(indent) + ' ' + run(op) + "\\cell\n";
    }
    return s + "\n" + cells + "\\row\n\\pard\\plain\n";
  }

  const Document& doc_;
  double body_width_ = 0;
  double header_height_ = 0;
  std::map<std::string, size_t> fonts_;
  std::string fonts_table_;
  std::map<unsigned, size_t> colors_;
  std::string colors_table_;
};

}  // namespace

std::string rtf_document(const Document& doc) { return RtfBuilder(doc).build(); }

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
