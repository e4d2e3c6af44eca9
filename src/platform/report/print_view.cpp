/*
 * Loads the records of one data file that pass a filter into memory as raw record images, orders
 * them, and hands them back one at a time through the file's record buffer. open parses the filter
 * and tries to find a key-range condition in it. It then calls read_all, which tests each record
 * with accept, and sorts the result with sort_images when an order is given. The record buffer is
 * shared state: key_range, read_all, sort_images and next all overwrite it. The filter and order
 * expressions read the current record's fields from it through the bindings.
 */
#include "platform/report/print_view.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <numeric>

#include "platform/core/casefold.h"
#include "platform/data/record_text.h"
#include "platform/storage/isam.h"

namespace tarnuvo::report {
namespace {

// Bytes at or above 0x80 count as name characters, so UTF-8 letters stay inside a name.
bool name_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == ':' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// Splits `text` at the top-level separators found by `at` (which answers the separator's length
// at a position, 0 when there is none), outside quotes and parentheses.
template <typename At>
std::vector<std::string> split_top(const std::string& text, At at) {
  std::vector<std::string> parts;
  std::string cur;
  int depth = 0;
  bool quoted = false;
  // Quotes and parentheses are tracked only to find top-level separators; every character other
  // than a separator is kept in the current part.
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '\'') quoted = false;  // a doubled quote reopens at once
      cur += c;
      continue;
    }
    if (c == '\'') {
      quoted = true;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      --depth;
    } else if (depth == 0) {
      // The separator's length n skips it: in "a AND b", the match at index 2 gives parts "a " and
      // " b", because i += n - 1 plus the loop's ++i lands after "AND".
      if (size_t n = at(text, i); n > 0) {
        parts.push_back(cur);
        cur.clear();
        i += n - 1;
        continue;
      }
    }
    cur += c;
  }
  // The last part is always pushed, so an empty text gives one empty part.
  parts.push_back(cur);
  return parts;
}

std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  // Text made only of whitespace trims to an empty string.
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// A conjunct "<name> = <value>": the name and the value's text; false for anything else.
bool equality(const std::string& conjunct, std::string& name, std::string& value) {
  const std::string t = trim(conjunct);
  size_t i = 0;
  // The name must start with a letter or "_"; after that it runs over name characters, including
  // ":".
  if (t.empty() || !(std::isalpha(static_cast<unsigned char>(t[0])) || t[0] == '_')) return false;
  while (i < t.size() && name_char(t[i])) ++i;
  name = t.substr(0, i);
  while (i < t.size() && t[i] == ' ') ++i;
  if (i >= t.size() || t[i] != '=') return false;
  // Rejects "=<" and "=>", so "A =< 5" does not count as an equality with the value "< 5".
  if (i + 1 < t.size() && (t[i + 1] == '<' || t[i + 1] == '>')) return false;
  value = trim(t.substr(i + 1));
  return !value.empty();
}

}  // namespace

PrintView::PrintView(data::FileManager& file, const Bindings& bindings)
    : file_(file), bindings_(bindings) {}

std::vector<PrintView::OrderPart> PrintView::split_order(const std::string& order) {
  std::vector<OrderPart> out;
  for (const std::string& raw :
       split_top(order, [](const std::string&t, size_t i) { return t[i] == ',' ? 1 : 0; })) {
    std::string p = trim(raw);
    if (p.empty()) continue;
    OrderPart part;
    // "-CUS:Name" gives a descending part with the expression "CUS:Name", while a lone "+" or "-"
    // is skipped.
    if (p[0] == '+' || p[0] == '-') {
      part.descending = p[0] == '-';
      p = trim(p.substr(1));
    }
    if (p.empty()) continue;
    part.expression = p;
    out.push_back(std::move(part));
  }
  return out;
}

bool PrintView::accept() {
  if (!has_filter_) return true;
  const EvalResult r = filter_.evaluate(bindings_);
  // A record whose filter evaluation fails is rejected, and only the first failure message is
  // kept.
  if (!r.ok()) {
    if (filter_error_.empty()) filter_error_ = r.error;
    return false;
  }
  return is_true(r.value);
}

int PrintView::open(const std::string& order, const std::string& filter) {
  // Closing first makes a reopen start with no records.
  close();
  filter_error_.clear();
  order_error_.clear();
  used_key_ = false;
  has_filter_ = !trim(filter).empty();
  if (has_filter_) {
    filter_ = Expression::parse(filter);
    // With a filter that does not parse, open returns 0 and holds no records, so the first next
    // reports the end.
    if (!filter_.ok()) {
      // No record can pass a filter that does not read.
      filter_error_ = filter_.error().message;
      return 0;
    }
  }
  const OrderBy by = parse_order(order);
  Expression range_condition;
  // A key range is only looked for when there is a filter; otherwise the whole file is read.
  const int range_key = has_filter_ ? key_range(filter, range_condition) : -1;
  int rc = read_all(range_key, range_key >= 0 ? &range_condition : nullptr);
  if (rc != 0) return rc;
  // This is set only after a read that succeeded.
  used_key_ = range_key >= 0;
  // Sorting is skipped for zero or one record, and when no order expression parsed.
  if (!by.expressions.empty() && images_.size() > 1) sort_images(by);
  next_ = 0;
  return 0;
}

PrintView::OrderBy PrintView::parse_order(const std::string& order) {
  OrderBy by;
  for (const OrderPart& p : split_order(order)) {
    Expression e = Expression::parse(p.expression);
    if (!e.ok()) {
      // Only the first bad expression is reported; the others still take part in the order.
      if (order_error_.empty()) order_error_ = p.expression + ": " + e.error().message;
      continue;
    }
    by.expressions.push_back(std::move(e));
    by.descending.push_back(p.descending);
  }
  return by;
}

// A key range when the filter fixes the first component of a key to a value of its own.
int PrintView::key_range(const std::string& filter, Expression& range_condition) {
  const storage::FileDef& def = file_.def();
  int range_key = -1;
  // A value that mentions the file's own prefix, such as "CUS:", depends on the current record and
  // so cannot fix a range; the comparison folds case on both sides.
  const std::string prefix = fold_case(def.prefix + ":");
  // "and" matches in any case, but only as a whole word, so "BRAND" or "AND_X" do not split the
  // filter.
  auto at_and = [](const std::string& t, size_t i) -> size_t {
    if (i + 3 > t.size()) return 0;
    if (fold_case(t.substr(i, 3)) != "and") return 0;
    if (i > 0 && name_char(t[i - 1])) return 0;
    if (i + 3 < t.size() && name_char(t[i + 3])) return 0;
    return 3;
  };
  for (const std::string& conjunct : split_top(filter, at_and)) {
    std::string name, value;
    if (!equality(conjunct, name, value)) continue;
    if (fold_case(value).find(prefix) != std::string::npos) continue;
    const int field = def.field_index(name);
    // Only fields that are integers are used for a key range.
    if (field < 0 || !data::is_integer_field(def.fields[static_cast<size_t>(field)])) continue;
    const EvalResult v = tarnuvo::evaluate(value, bindings_);
    if (!v.ok() || v.value.integer() == 0) continue;  // 0 has no entry in an optional key
    for (size_t k = 0; k < def.keys.size(); ++k) {
      const storage::KeyDef& key = def.keys[k];
      if (key.components.empty() || key.components[0].field != field) continue;
      // Leaves the buffer empty except for this field's value; read_all then calls set_at on this
      // key with that buffer.
      data::clear_record(def, file_.buffer());
      if (!data::set_field_integer(def.fields[static_cast<size_t>(field)], file_.buffer(),
                                   v.value.integer()))
        break;
      // The conjunct itself becomes the condition that ends the range, and the key counts only if
      // it parses.
      range_condition = Expression::parse(trim(conjunct));
      if (range_condition.ok()) range_key = static_cast<int>(k);
      break;
    }
    // The first conjunct that yields a key is the one used.
    if (range_key >= 0) break;
  }
  return range_key;
}

// Each record's order values, then a stable sort of the records by them.
void PrintView::sort_images(const OrderBy& by) {
  std::vector<std::vector<Value>> keys(images_.size());
  for (size_t i = 0; i < images_.size(); ++i) {
    // Each image is copied into the buffer so the order expressions read its fields; a failed
    // evaluation contributes a default Value.
    std::memcpy(file_.buffer(), images_[i].data(), images_[i].size());
    for (const Expression& e : by.expressions) {
      EvalResult r = e.evaluate(bindings_);
      keys[i].push_back(r.ok() ? r.value : Value());
    }
  }
  std::vector<size_t> idx(images_.size());
  std::iota(idx.begin(), idx.end(), 0);
  // Sorting indices with stable_sort keeps the read order among equal records, and each
  // expression's direction flips only its own comparison.
  std::stable_sort(idx.begin(), idx.end(), [&](size_t a, size_t b) {
    for (size_t j = 0; j < by.expressions.size(); ++j) {
      const int c = compare_values(keys[a][j], keys[b][j]);
      if (c != 0) return by.descending[j] ? c > 0 : c < 0;
    }
    return false;
  });
  std::vector<std::string> sorted;
  sorted.reserve(images_.size());
  // Moves the images into their sorted order without copying them.
  for (size_t i : idx) sorted.push_back(std::move(images_[i]));
  images_ = std::move(sorted);
}

int PrintView::read_all(int key, const Expression* range_condition) {
  storage::File& f = file_.file();
  const size_t size = file_.def().record_size;
  // With a key range, the read is set at that key; otherwise set(-1) reads the whole file.
  int rc = key >= 0 ? f.set_at(key) : f.set(-1);
  if (rc != storage::kNoError) return rc;
  for (;;) {
    rc = f.next();
    // The end of the records is the normal way out of the loop.
    if (rc == storage::kRecordNotAvailable) break;
    if (rc != storage::kNoError) return rc;
    if (range_condition != nullptr) {
      const EvalResult r = range_condition->evaluate(bindings_);
      // The range condition is tested before the filter, so records inside the range still have to
      // pass the whole filter.
      if (!r.ok() || !is_true(r.value)) break;  // past the key's range
    }
    // Copies exactly record_size bytes of the buffer for each accepted record.
    if (accept()) images_.emplace_back(reinterpret_cast<const char*>(file_.buffer()), size);
  }
  return 0;
}

int PrintView::next() {
  // Once the end is reached, every further call answers the same code.
  if (next_ >= images_.size()) return storage::kRecordNotAvailable;
  const std::string& img = images_[next_++];
  std::memcpy(file_.buffer(), img.data(), img.size());
  return 0;
}

void PrintView::close() {
  // Resets the read position so that next reports the end until the next open.
  images_.clear();
  next_ = 0;
}

}  // namespace tarnuvo::report
