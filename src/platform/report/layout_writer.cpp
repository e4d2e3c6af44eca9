/*
 * Serializes a report Layout into indented JSON text and saves that text to a file. layout_json
 * builds one top-level object: the identity strings, a "page" object with size, margins and
 * orientation, the default font, and a "bands" array whose entries hold their items as objects
 * from item_json. The enum helpers supply the text names for item types and band kinds.
 * save_layout serializes the whole layout first and only then writes it through QSaveFile, so
 * nothing reaches the target until the text is complete.
 */
#include "platform/report/layout_writer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace tarnuvo::report {
namespace {

// Converts through QString::fromStdString, which reads the bytes as UTF-8.
QString q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

QJsonObject font_json(const FontSpec& f) {
  QJsonObject o;
  o["family"] = q(f.family);
  o["size"] = f.size;
  o["bold"] = f.bold;
  o["italic"] = f.italic;
  o["underline"] = f.underline;
  return o;
}

const char* item_type_name(ItemType t) {
  switch (t) {
    case ItemType::Text:
      return "text";
    case ItemType::Field:
      return "field";
    case ItemType::Expr:
      return "expr";
    case ItemType::Page:
      return "page";
    case ItemType::Date:
      return "date";
    case ItemType::Line:
      return "line";
    case ItemType::Box:
      return "box";
    case ItemType::Image:
      return "image";
  }
  // Reached only by a value that matches no case; such a value is written as "text".
  return "text";
}

const char* band_kind_name(BandKind k) {
  switch (k) {
    case BandKind::Title:
      return "title";
    case BandKind::PageHeader:
      return "page_header";
    case BandKind::GroupHeader:
      return "group_header";
    case BandKind::Detail:
      return "detail";
    case BandKind::GroupFooter:
      return "group_footer";
    case BandKind::Summary:
      return "summary";
    case BandKind::PageFooter:
      return "page_footer";
  }
  // Likewise, a band kind that matches no case is written as "detail".
  return "detail";
}

namespace {

QJsonObject item_json(const Item& it) {
  QJsonObject o;
  o["type"] = item_type_name(it.type);
  o["x"] = it.x;
  o["y"] = it.y;
  o["w"] = it.w;
  o["h"] = it.h;
  // Optional strings get a key only when they are non-empty, so an empty string and an absent key
  // produce the same file.
  if (!it.text.empty()) o["text"] = q(it.text);
  if (!it.name.empty()) o["name"] = q(it.name);
  if (!it.expr.empty()) o["expr"] = q(it.expr);
  if (!it.picture.empty()) o["picture"] = q(it.picture);
  if (!it.hide_if.empty()) o["hide_if"] = q(it.hide_if);
  o["font"] = font_json(it.font);
  // Any value other than Center or Right is written as "left", and the vertical alignment falls
  // back to "top" in the same way.
  o["align"] = it.align == HAlign::Center ? "center" : it.align == HAlign::Right ? "right" : "left";
  o["valign"] = it.valign == VAlign::Center   ? "center"
                : it.valign == VAlign::Bottom ? "bottom"
                                              : "top";
  // The sides are written as letters in the fixed order l, t, r, b; left and bottom give "lb", and
  // an item with no side gets no "border" key.
  QString border;
  if (it.border_left) border += 'l';
  if (it.border_top) border += 't';
  if (it.border_right) border += 'r';
  if (it.border_bottom) border += 'b';
  if (!border.isEmpty()) o["border"] = border;
  o["wrap"] = it.wrap;
  o["grow"] = it.grow;
  o["pen"] = it.pen;
  if (!it.fill.empty()) o["fill"] = q(it.fill);
  return o;
}

}  // namespace

std::string layout_json(const Layout& l) {
  QJsonObject o;
  // A fixed marker that identifies the file's format.
  o["format"] = "tarnuvo-report";
  o["name"] = q(l.name);
  o["type"] = q(l.type);
  o["filter"] = q(l.filter);
  o["order"] = q(l.order);
  QJsonObject page;
  page["width"] = l.page_width;
  page["height"] = l.page_height;
  page["left"] = l.margin_left;
  page["top"] = l.margin_top;
  page["right"] = l.margin_right;
  page["bottom"] = l.margin_bottom;
  page["landscape"] = l.landscape;
  o["page"] = page;
  o["font"] = font_json(l.font);
  QJsonArray bands;
  for (const Band& b : l.bands) {
    QJsonObject bo;
    bo["kind"] = band_kind_name(b.kind);
    bo["height"] = b.height;
    if (!b.group.empty()) bo["group"] = q(b.group);
    QJsonArray items;
    // Items keep their order within the band, and bands keep their order in the layout.
    for (const Item& it : b.items) items.append(item_json(it));
    bo["items"] = items;
    bands.append(bo);
  }
  o["bands"] = bands;
  // Qt writes the document as UTF-8 with indentation, and those bytes become the returned string.
  return QJsonDocument(o).toJson(QJsonDocument::Indented).toStdString();
}

bool save_layout(const Layout& layout, const std::string& path, std::string& error) {
  const std::string text = layout_json(layout);
  // QSaveFile writes to a temporary file and renames it over the target on commit, so a failure
  // before commit leaves the existing file unchanged.
  QSaveFile f(q(path));
  if (!f.open(QIODevice::WriteOnly)) {
    error = "the layout cannot be written (" + f.errorString().toStdString() + ")";
    return false;
  }
  // A short write and a failed commit report the same way; without a commit, QSaveFile discards
  // its temporary file when it is destroyed.
  if (f.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()) ||
      !f.commit()) {
    error = "the layout cannot be written (" + f.errorString().toStdString() + ")";
    return false;
  }
  return true;
}

}  // namespace tarnuvo::report
