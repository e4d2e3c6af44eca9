/*
 * Loads and checks report layouts: JSON objects with format "tarnuvo-report" that give the page
 * size, margins, a base font and bands of items. load_layout opens the path without following
 * links, accepts only regular files, reads up to the size cap, hands the bytes to parse_layout,
 * then records the file's folder. parse_layout rejects oversized or over-nested input before Qt
 * parses it, then walks the object with a Reader. The Reader's text, number, flag, font, item and
 * band methods each check one key and keep the first failure message. Absent or null keys keep
 * their defaults, and fonts pass from the layout to each band and on to its items.
 */
#include "platform/report/layout.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace tarnuvo::report {
namespace {

// Deepest nesting of arrays and objects in `json`, counted outside strings; stops early past
// the cap so a hostile file costs one pass.
int nesting(std::string_view json) {
  // depth is the current nesting level; deepest is the highest level reached so far.
  int depth = 0, deepest = 0;
  bool in_string = false, escaped = false;
  for (char c : json) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        // A backslash makes the next character part of the string, so an escaped quote does not
        // end it.
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '{' || c == '[') {
      deepest = std::max(deepest, ++depth);
      // Returns as soon as the cap is passed, so the rest of the input is never scanned.
      if (deepest > kMaxNesting) return deepest;
    } else if (c == '}' || c == ']') {
      // Brackets inside strings never reach here, so "{" inside a text does not count.
      --depth;
    }
  }
  return deepest;
}

// Each check returns false after recording a message through fail, so checks chain with && and the
// first failing key stops the chain.
class Reader {
 public:
  std::string error;

  bool text(const QJsonObject& o, const char* key, std::string& out) {
    const QJsonValue v = o.value(QLatin1String(key));
    // An absent or null key leaves out untouched, keeping whatever default or inherited value it
    // held.
    if (v.isUndefined() || v.isNull()) return true;
    if (!v.isString()) return fail(std::string("\"") + key + "\" is not a text");
    const QByteArray bytes = v.toString().toUtf8();
    // The limit counts UTF-8 bytes, not characters.
    if (static_cast<size_t>(bytes.size()) > kMaxTextBytes)
      return fail(std::string("\"") + key + "\" is too long");
    out.assign(bytes.constData(), static_cast<size_t>(bytes.size()));
    return true;
  }

  // The bounds are inclusive, and NaN and infinity are rejected: a font size of 1.5 fails against
  // 2..144, while 2 passes.
  bool number(const QJsonObject& o, const char* key, double low, double high, double& out) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) return true;
    if (!v.isDouble()) return fail(std::string("\"") + key + "\" is not a number");
    const double d = v.toDouble();
    if (!std::isfinite(d) || d < low || d > high)
      return fail(std::string("\"") + key + "\" is out of range");
    out = d;
    return true;
  }

  bool flag(const QJsonObject& o, const char* key, bool& out) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) return true;
    if (!v.isBool()) return fail(std::string("\"") + key + "\" is not true or false");
    out = v.toBool();
    return true;
  }

  // Only the keys present override: a base of Arial 10 with {"bold": true} gives Arial 10 bold.
  bool font(const QJsonObject& o, FontSpec& f) {
    const QJsonValue v = o.value(QLatin1String("font"));
    if (v.isUndefined() || v.isNull()) return true;
    if (!v.isObject()) return fail("\"font\" is not an object");
    const QJsonObject fo = v.toObject();
    return text(fo, "family", f.family) && number(fo, "size", 2, 144, f.size) &&
           flag(fo, "bold", f.bold) && flag(fo, "italic", f.italic) &&
           flag(fo, "underline", f.underline);
  }

  bool item(const QJsonObject& o, const FontSpec& base, Item& it) {
    std::string type;
    if (!text(o, "type", type)) return false;
    static const std::pair<const char*, ItemType> kTypes[] = {
        {"text", ItemType::Text}, {"field", ItemType::Field}, {"expr", ItemType::Expr},
        {"page", ItemType::Page}, {"date", ItemType::Date},   {"line", ItemType::Line},
        {"box", ItemType::Box},   {"image", ItemType::Image}};
    // An empty or missing type matches no entry and is reported as unknown.
    bool known = false;
    for (const auto& [n, t] : kTypes)
      if (type == n) {
        it.type = t;
        known = true;
      }
    if (!known) return fail("an item of the unknown type \"" + type + "\"");
    // The item starts from its band's font, which its own "font" key may then override.
    it.font = base;
    std::string align, valign, fill;
    if (!number(o, "x", -1000, 3000, it.x) || !number(o, "y", -1000, 3000, it.y) ||
        !number(o, "w", -3000, 3000, it.w) || !number(o, "h", -3000, 3000, it.h) ||
        !text(o, "text", it.text) || !text(o, "name", it.name) || !text(o, "expr", it.expr) ||
        !text(o, "picture", it.picture) || !text(o, "hide_if", it.hide_if) || !font(o, it.font) ||
        !text(o, "align", align) || !text(o, "valign", valign) || !flag(o, "wrap", it.wrap) ||
        !flag(o, "grow", it.grow) || !number(o, "pen", 0, 10, it.pen) || !text(o, "fill", fill))
      return false;
    // Line is the only type left out of this list, so only a line may have a negative width or
    // height.
    if (it.type == ItemType::Text || it.type == ItemType::Field || it.type == ItemType::Expr ||
        it.type == ItemType::Page || it.type == ItemType::Date || it.type == ItemType::Box ||
        it.type == ItemType::Image) {
      if (it.w < 0 || it.h < 0) return fail("an item has a negative size");
    }
    // Matching is case-sensitive: "Center" is rejected, while an empty value or "left" keeps the
    // default.
    if (align == "center") {
      it.align = HAlign::Center;
    } else if (align == "right") {
      it.align = HAlign::Right;
    } else if (!align.empty() && align != "left") {
      return fail("\"align\" is not left, center or right");
    }
    if (valign == "center") {
      it.valign = VAlign::Center;
    } else if (valign == "bottom") {
      it.valign = VAlign::Bottom;
    } else if (!valign.empty() && valign != "top") {
      return fail("\"valign\" is not top, center or bottom");
    }
    // "#FF8800" passes; "#ff88" fails on its length and "#gg0000" on its digits.
    if (!fill.empty()) {
      if (fill.size() != 7 || fill[0] != '#' ||
          fill.find_first_not_of("0123456789abcdefABCDEF", 1) != std::string::npos)
        return fail("\"fill\" is not a colour #rrggbb");
      it.fill = fill;
    }
    const QJsonValue border = o.value(QLatin1String("border"));
    // true or false sets all four sides. A string only turns sides on: "tb" gives top and bottom,
    // and repeats such as "ll" are accepted.
    if (border.isBool()) {
      it.border_left = it.border_top = it.border_right = it.border_bottom = border.toBool();
    } else if (border.isString()) {
      const QString b = border.toString();
      // More than four letters fail even when every letter is valid.
      if (b.size() > 4) return fail("\"border\" is not made of the letters l, t, r and b");
      for (QChar c : b) {
        if (c == 'l') {
          it.border_left = true;
        } else if (c == 't') {
          it.border_top = true;
        } else if (c == 'r') {
          it.border_right = true;
        } else if (c == 'b') {
          it.border_bottom = true;
        } else {
          return fail("\"border\" is not made of the letters l, t, r and b");
        }
      }
    } else if (!border.isUndefined() && !border.isNull()) {
      return fail("\"border\" is neither true, false nor letters");
    }
    if (it.type == ItemType::Field && it.name.empty()) return fail("a field item without a name");
    if (it.type == ItemType::Expr && it.expr.empty()) return fail("an expr item without expr");
    // A non-empty "file" key replaces "text" as the image's file name.
    if (it.type == ItemType::Image) {
      std::string file;
      if (!text(o, "file", file)) return false;
      if (!file.empty()) it.text = std::move(file);
      // Only a plain file name beside the layout.
      if (it.text.empty() || it.text.find_first_of("/\\") != std::string::npos || it.text == "." ||
          it.text == "..")
        return fail("an image item must name a file beside the layout");
    }
    return true;
  }

  // total_items carries over across all bands, so the layout-wide cap counts every band's items.
  bool band(const QJsonObject& o, const FontSpec& base, Band& b, size_t& total_items) {
    std::string kind;
    if (!text(o, "kind", kind)) return false;
    static const std::pair<const char*, BandKind> kKinds[] = {
        {"title", BandKind::Title},
        {"page_header", BandKind::PageHeader},
        {"group_header", BandKind::GroupHeader},
        {"detail", BandKind::Detail},
        {"group_footer", BandKind::GroupFooter},
        {"summary", BandKind::Summary},
        {"page_footer", BandKind::PageFooter}};
    bool known = false;
    for (const auto& [n, k] : kKinds)
      if (kind == n) {
        b.kind = k;
        known = true;
      }
    if (!known) return fail("a band of the unknown kind \"" + kind + "\"");
    // The band's font starts from the layout's font; the band's items then inherit the result.
    FontSpec font = base;
    if (!number(o, "height", 0, 2000, b.height) || !text(o, "group", b.group) ||
        !this->font(o, font))
      return false;
    if ((b.kind == BandKind::GroupHeader || b.kind == BandKind::GroupFooter) && b.group.empty())
      return fail("a group band without its \"group\" expression");
    const QJsonValue items = o.value(QLatin1String("items"));
    // A band without items is valid.
    if (items.isUndefined() || items.isNull()) return true;
    if (!items.isArray()) return fail("\"items\" is not a list");
    const QJsonArray a = items.toArray();
    // The per-band cap is checked before the items are added to the running total.
    if (static_cast<size_t>(a.size()) > kMaxItemsPerBand) return fail("a band has too many items");
    total_items += static_cast<size_t>(a.size());
    if (total_items > kMaxItems) return fail("the layout has too many items");
    for (const QJsonValue& v : a) {
      if (!v.isObject()) return fail("an item is not an object");
      Item it;
      if (!item(v.toObject(), font, it)) return false;
      b.items.push_back(std::move(it));
    }
    return true;
  }

  // Only the first message is kept, so error names the earliest problem even after later checks
  // also fail.
  bool fail(std::string why) {
    if (error.empty()) error = std::move(why);
    return false;
  }
};

}  // namespace

std::optional<Layout> parse_layout(std::string_view json, std::string& error) {
  error.clear();
  // The size check comes before any scan, bounding the work of every later step.
  if (json.size() > kMaxLayoutBytes) {
    error = "the layout file is too large";
    return std::nullopt;
  }
  // Nesting is checked before Qt's parser sees the input.
  if (nesting(json) > kMaxNesting) {
    error = "the layout is nested too deeply";
    return std::nullopt;
  }
  QJsonParseError pe;
  const QJsonDocument doc =
      QJsonDocument::fromJson(QByteArray(json.data(), static_cast<qsizetype>(json.size())), &pe);
  // The top level must be an object; an array or a bare value fails with "no object".
  if (pe.error != QJsonParseError::NoError || !doc.isObject()) {
    error = "the layout is not a report layout (" +
            (pe.error != QJsonParseError::NoError ? pe.errorString().toStdString()
                                                  : std::string("no object")) +
            ")";
    return std::nullopt;
  }
  const QJsonObject o = doc.object();
  Reader r;
  Layout l;
  std::string format;
  if (!r.text(o, "format", format)) {
    error = r.error;
    return std::nullopt;
  }
  // A missing "format" leaves the text empty, so it fails here as well.
  if (format != "tarnuvo-report") {
    error = "the file is not a report layout";
    return std::nullopt;
  }
  // The top-level font is read before the bands, because every band inherits it.
  bool ok = r.text(o, "name", l.name) && r.text(o, "type", l.type) &&
            r.text(o, "filter", l.filter) && r.text(o, "order", l.order) &&
            r.text(o, "printer", l.printer) && r.font(o, l.font);
  const QJsonValue page = o.value(QLatin1String("page"));
  if (ok && page.isObject()) {
    const QJsonObject p = page.toObject();
    ok = r.number(p, "width", 20, 2000, l.page_width) &&
         r.number(p, "height", 20, 2000, l.page_height) &&
         r.number(p, "left", 0, 500, l.margin_left) && r.number(p, "top", 0, 500, l.margin_top) &&
         r.number(p, "right", 0, 500, l.margin_right) &&
         r.number(p, "bottom", 0, 500, l.margin_bottom) && r.flag(p, "landscape", l.landscape);
    // Each direction must leave more than 5 mm: a 210 mm width with margins of 100 and 105 gives
    // 205, which is not below 205, so it fails.
    if (ok && (l.margin_left + l.margin_right >= l.page_width - 5 ||
               l.margin_top + l.margin_bottom >= l.page_height - 5))
      ok = r.fail("the margins leave no room on the page");
  } else if (ok && !page.isUndefined() && !page.isNull()) {
    ok = r.fail("\"page\" is not an object");
  }
  const QJsonValue bands = o.value(QLatin1String("bands"));
  if (ok && !bands.isUndefined() && !bands.isNull()) {
    if (!bands.isArray()) {
      ok = r.fail("\"bands\" is not a list");
    } else if (static_cast<size_t>(bands.toArray().size()) > kMaxBands) {
      ok = r.fail("the layout has too many bands");
    } else {
      size_t total = 0;
      for (const QJsonValue& v : bands.toArray()) {
        if (!v.isObject()) {
          ok = r.fail("a band is not an object");
          break;
        }
        Band b;
        // On the first bad band the loop stops, and the bands already read are discarded with l.
        if (!r.band(v.toObject(), l.font, b, total)) {
          ok = false;
          break;
        }
        l.bands.push_back(std::move(b));
      }
    }
  }
  if (!ok) {
    error = r.error;
    return std::nullopt;
  }
  return l;
}

std::optional<Layout> load_layout(const std::string& path, std::string& error) {
  // Its name comes from data: never through a link (which could lead out of the folder), and its
  // type checked before anything is read (a named pipe would block).
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    // errno is saved before close can change it.
    const int e = errno;
    if (fd >= 0) ::close(fd);
    // For example, a link at the path opens with ELOOP and gives the symbolic-link message; a
    // folder opens but fails S_ISREG.
    error = fd < 0 && e == ENOENT  ? "the file does not exist"
            : fd < 0 && e == ELOOP ? "the file is a symbolic link, not a report layout"
            : fd < 0 ? "the file cannot be read (" + std::string(std::strerror(e)) + ")"
                     : "the file is not a regular file";
    return std::nullopt;
  }
  QFile f;
  // With AutoCloseHandle, the QFile closes fd once it is open; on failure the descriptor is still
  // closed by hand.
  if (!f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    error = "the file cannot be read (" + f.errorString().toStdString() + ")";
    return std::nullopt;
  }
  // The size is checked again on the opened file itself, before anything is read.
  if (f.size() > static_cast<qint64>(kMaxLayoutBytes)) {
    error = "the layout file is too large";
    return std::nullopt;
  }
  // Reads one byte more than the cap, so a file that grew after the size check still fails
  // parse_layout's size check.
  const QByteArray bytes = f.read(static_cast<qint64>(kMaxLayoutBytes) + 1);
  auto layout =
      parse_layout(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())), error);
  // The absolute folder is recorded because image items must name a file beside the layout.
  if (layout) layout->folder = QFileInfo(QString::fromStdString(path)).absolutePath().toStdString();
  return layout;
}

}  // namespace tarnuvo::report
