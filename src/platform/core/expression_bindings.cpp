// Bindings: the names an expression may use and the functions it may call.
#include <algorithm>
#include <mutex>

#include "platform/core/casefold.h"
#include "platform/core/expression.h"
#include "platform/core/expression_impl.h"

namespace tarnuvo {

using namespace expression_internal;

// Checks the first character against the grammar's start rule and every character against the name
// rule, then refuses keywords by their folded form, so "and", "Or" and "NOT" are all rejected.
bool Bindings::valid_name(std::string_view name) {
  if (name.empty() || !name_start(name.front())) return false;
  if (!std::all_of(name.begin(), name.end(), name_char)) return false;
  return !is_keyword(fold_case(name));
}

// Blank text yields Dec(), zero, so clearing a text stores 0 into a number; other text must read
// as a whole number under Dec::parse, so " 12.5 " gives 12.5 while "12a" gives nullopt.
std::optional<Dec> Bindings::number_of(const Value& v) {
  if (!v.is_text()) return v.number();
  std::string t = v.text();
  if (is_blank_text(t)) return Dec();
  return Dec::parse(t);
}

// Trailing blanks are clipped first, so padding never counts toward the limit; the text fits only
// when utf8_fit accepts every byte of the clipped text.
bool Bindings::fits_text(std::string_view text, size_t bytes) {
  std::string_view t = clip(text);
  return utf8_fit(t, bytes) == t.size();
}

bool Bindings::bind(std::string_view name, Getter get, Setter set) {
  if (!valid_name(name) || !get) return false;
  // Keyed by the folded name, so binding "Total" after "TOTAL" replaces it; the new Variable has
  // no row and no append, which is why bind_text adds append afterwards.
  variables_[fold_case(name)] = Variable{std::move(get), std::move(set), nullptr, {}};
  return true;
}

bool Bindings::bind_row(std::string_view name, const unsigned char* record, RowField field) {
  if (!valid_name(name) || !field.value || !field.append_text) return false;
  auto row = std::make_shared<const RowField>(std::move(field));
  // The getter reads the fixed `record` for plain evaluation, while the shared RowField kept in
  // `row` lets a compiled expression read any other image; there is no setter, so set() reports
  // read_only.
  variables_[fold_case(name)] =
      Variable{[row, record] { return row->value(record); }, nullptr, row, {}};
  return true;
}

bool Bindings::bind_function(std::string_view name, size_t min_args, size_t max_args, Function f) {
  if (!valid_name(name) || !f || min_args > max_args) return false;
  std::string folded = fold_case(name);
  // Built-in names cannot be shadowed, but an earlier bound function of the same name is replaced.
  if (find_builtin(folded)) return false;
  functions_[folded] = BoundFunction{min_args, max_args, std::move(f)};
  return true;
}

bool Bindings::bind_fuzzy_match(const FuzzyMatcher& matcher, std::string_view name) {
  // The query of a list's search box is the same for every row: prepare it once.
  struct Cache {
    std::mutex mutex;
    bool ready = false;
    FuzzyQuery query;
  };
  // The cache is held by shared_ptr, so every copy of the bound function shares one prepared
  // query; the mutex makes those copies take turns over it.
  auto cache = std::make_shared<Cache>();
  return bind_function(name, 2, 2, [&matcher, cache](std::span<const Value> args) {
    std::string query = args[0].text();
    std::string text = args[1].text();
    std::lock_guard lock(cache->mutex);
    const FuzzyOptions& o = matcher.options();
    // The query is prepared again when its text changes or when the matcher's ignore_case or
    // whole_words option differs from the one it was prepared with, so an option changed later
    // still takes effect.
    if (!cache->ready || cache->query.text() != query ||
        cache->query.options().ignore_case != o.ignore_case ||
        cache->query.options().whole_words != o.whole_words) {
      cache->query = matcher.prepare(query);
      cache->ready = true;
    }
    return EvalResult{number_value(cache->query.score(text)), {}};
  });
}

bool Bindings::bind_text(std::string_view name, Getter get, Setter set,
                         std::function<void(std::string& out)> append) {
  // Binding first and setting append second keeps the order right, since bind() overwrites the
  // whole Variable.
  if (!bind(name, std::move(get), std::move(set))) return false;
  variables_[fold_case(name)].append = std::move(append);
  return true;
}

bool Bindings::bind_var(std::string_view name, std::string& v) {
  return bind_text(
      name, [&v] { return Value(v); },
      [&v](const Value& x) {
        // Any text is accepted, so this setter never refuses.
        v = x.text();
        return true;
      },
      [&v](std::string& out) { out += v; });
}

bool Bindings::bind_var(std::string_view name, Dec& v) {
  return bind(
      name, [&v] { return Value(v); },
      [&v](const Value& x) {
        auto d = number_of(x);
        // An overflowed number is refused rather than stored, so its mark does not travel into the
        // variable.
        if (!d || d->overflowed()) return false;
        v = *d;
        return true;
      });
}

bool Bindings::bind_var(std::string_view name, DateField& f) {
  return bind(
      name, [&f] { return number_value(load_date(f)); },
      [&f](const Value& x) {
        auto d = number_of(x);
        if (!d || d->overflowed()) return false;
        // to_int cuts toward zero, so 45000.9 stores day 45000; negative days and days beyond
        // int32 are refused before the narrowing cast.
        int64_t day = d->to_int();
        if (day < 0 || day > std::numeric_limits<int32_t>::max()) return false;
        store_date(f, static_cast<int32_t>(day));
        return true;
      });
}

bool Bindings::bind_var(std::string_view name, TimeField& f) {
  return bind(
      name, [&f] { return number_value(load_time(f)); },
      [&f](const Value& x) {
        auto d = number_of(x);
        if (!d || d->overflowed()) return false;
        int64_t t = d->to_int();
        if (t < 0 || t > std::numeric_limits<int32_t>::max()) return false;
        store_time(f, static_cast<int32_t>(t));
        return true;
      });
}

bool Bindings::unbind(std::string_view name) {
  std::string folded = fold_case(name);
  // A name may be both a variable and a function; both are removed, and the result is true when
  // either was.
  return variables_.erase(folded) + functions_.erase(folded) > 0;
}

bool Bindings::contains(std::string_view name) const {
  std::string folded = fold_case(name);
  return variables_.count(folded) || functions_.count(folded);
}

const Bindings::Variable* Bindings::find_variable(const std::string& folded) const {
  auto it = variables_.find(folded);
  return it == variables_.end() ? nullptr : &it->second;
}

const Bindings::BoundFunction* Bindings::find_function(const std::string& folded) const {
  auto it = functions_.find(folded);
  return it == functions_.end() ? nullptr : &it->second;
}

EvalResult Bindings::get(std::string_view name) const {
  const Variable* v = find_variable(fold_case(name));
  if (!v) return EvalResult::failure("unknown name " + std::string(name));
  return EvalResult{v->get(), {}};
}

SetStatus Bindings::set(std::string_view name, const Value& value) {
  const Variable* v = find_variable(fold_case(name));
  if (!v) return SetStatus::unknown_name;
  // Row bindings, and binds made without a setter, land here; a setter that refuses the value
  // gives refused.
  if (!v->set) return SetStatus::read_only;
  return v->set(value) ? SetStatus::ok : SetStatus::refused;
}

}  // namespace tarnuvo
