#include "platform/core/expression.h"

#include <algorithm>
#include <mutex>

#include "platform/core/casefold.h"

namespace tarnuvo {

// ---------------------------------------------------------------------------------------------
// Values

namespace {

bool is_blank_text(std::string_view t) { return clip(t).empty(); }

// The text's characters (an invalid byte counts as one).
std::u32string chars_of(std::string_view t) {
  std::u32string out;
  out.reserve(t.size());
  for (size_t i = 0; i < t.size();) {
    char32_t c;
    i += decode_utf8(t, i, c);
    out.push_back(c);
  }
  return out;
}

std::string text_of(std::u32string_view chars) {
  std::string out;
  out.reserve(chars.size());
  for (char32_t c : chars) append_utf8(out, c);
  return out;
}

Value number_value(int64_t n) { return Value(Dec::of(n)); }
Value truth(bool b) { return number_value(b ? 1 : 0); }

// A number result, or the overflow error.
EvalResult checked(const Dec& d) {
  if (d.overflowed()) return EvalResult::failure("number too large");
  return EvalResult{Value(d), {}};
}

}  // namespace

bool is_true(const Value& v) {
  if (v.is_text()) return !is_blank_text(v.text());
  return !v.number().is_zero();
}

int compare_values(const Value& a, const Value& b) {
  auto numeric = [](const Value& v) -> std::optional<Dec> {
    if (!v.is_text()) return v.number();
    return Bindings::number_of(v);
  };
  if (!a.is_text() || !b.is_text()) {
    auto x = numeric(a), y = numeric(b);
    if (x && y) {
      auto c = *x <=> *y;
      return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
  }
  std::string ta = a.text(), tb = b.text();
  int c = clip(ta).compare(clip(tb));
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// Built-in functions

namespace {

enum class Builtin : uint8_t {
  none,
  clip,
  upper,
  lower,
  len,
  sub,
  instring,
  format,
  left,
  right,
  int_,
  round,
  abs,
  choose
};

struct BuiltinInfo {
  const char* name;  // folded
  Builtin id;
  size_t min_args;
  size_t max_args;
};

constexpr BuiltinInfo kBuiltins[] = {
    {"clip", Builtin::clip, 1, 1},
    {"upper", Builtin::upper, 1, 1},
    {"lower", Builtin::lower, 1, 1},
    {"len", Builtin::len, 1, 1},
    {"sub", Builtin::sub, 3, 3},
    {"instring", Builtin::instring, 2, 4},
    {"format", Builtin::format, 2, 2},
    {"left", Builtin::left, 1, 2},
    {"right", Builtin::right, 1, 2},
    {"int", Builtin::int_, 1, 1},
    {"round", Builtin::round, 2, 2},
    {"abs", Builtin::abs, 1, 1},
    {"choose", Builtin::choose, 2, SIZE_MAX},
};

const BuiltinInfo* find_builtin(const std::string& folded) {
  for (const auto& b : kBuiltins)
    if (folded == b.name) return &b;
  return nullptr;
}

// A count argument (length, position, step) as an int64, saturated.
int64_t count_of(const Value& v) { return v.number().to_int(); }

std::string sub_text(const std::string& t, int64_t start, int64_t length) {
  std::u32string c = chars_of(t);
  const int64_t n = static_cast<int64_t>(c.size());
  if (start < 0) start = n + start + 1;
  if (length <= 0 || start > n) return {};
  __int128 last = static_cast<__int128>(start) + length - 1;
  int64_t first = std::max<int64_t>(start, 1);
  int64_t stop = static_cast<int64_t>(std::min<__int128>(last, n));
  if (first > stop) return {};
  return text_of(std::u32string_view(c).substr(static_cast<size_t>(first - 1),
                                               static_cast<size_t>(stop - first + 1)));
}

int64_t instring(const std::string& sub, const std::string& text, int64_t step,
                 std::optional<int64_t> start) {
  std::u32string s = chars_of(sub), t = chars_of(text);
  const int64_t m = static_cast<int64_t>(s.size()), n = static_cast<int64_t>(t.size());
  if (m == 0 || step == 0 || m > n) return 0;
  // A step longer than the text tests one position; bounding it keeps p + step in range.
  step = std::clamp<int64_t>(step, -(n + 1), n + 1);
  const int64_t last_pos = n - m + 1;
  const int64_t stride = step > 0 ? step : -step;
  for (int64_t p = start ? *start : (step > 0 ? 1 : last_pos); p >= 1 && p <= last_pos; p += step) {
    if (std::u32string_view(t).substr(static_cast<size_t>(p - 1), static_cast<size_t>(m)) == s)
      return (p - 1) / stride + 1;
  }
  return 0;
}

constexpr int64_t kMaxJustifyWidth = 1 << 20;

bool is_blank_char(char32_t c) { return c == ' ' || c == 0; }

std::string justify(const std::string& t, std::optional<int64_t> width, bool left) {
  std::u32string c = chars_of(t);
  const int64_t n = width ? std::max<int64_t>(*width, 0) : static_cast<int64_t>(c.size());
  size_t b = 0, e = c.size();
  if (left) {
    while (b < e && is_blank_char(c[b])) ++b;
  } else {
    while (e > b && is_blank_char(c[e - 1])) --e;
  }
  std::u32string core = c.substr(b, e - b);
  if (static_cast<int64_t>(core.size()) >= n) {
    size_t keep = static_cast<size_t>(n);
    return text_of(left ? core.substr(0, keep) : core.substr(core.size() - keep));
  }
  std::u32string pad(static_cast<size_t>(n) - core.size(), U' ');
  return text_of(left ? core + pad : pad + core);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Bindings

namespace {

bool is_keyword(std::string_view folded) {
  return folded == "and" || folded == "or" || folded == "not";
}

bool name_start(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool name_char(char c) { return name_start(c) || (c >= '0' && c <= '9') || c == ':'; }

}  // namespace

bool Bindings::valid_name(std::string_view name) {
  if (name.empty() || !name_start(name.front())) return false;
  if (!std::all_of(name.begin(), name.end(), name_char)) return false;
  return !is_keyword(fold_case(name));
}

std::optional<Dec> Bindings::number_of(const Value& v) {
  if (!v.is_text()) return v.number();
  std::string t = v.text();
  if (is_blank_text(t)) return Dec();
  return Dec::parse(t);
}

bool Bindings::fits_text(std::string_view text, size_t bytes) {
  std::string_view t = clip(text);
  return utf8_fit(t, bytes) == t.size();
}

bool Bindings::bind(std::string_view name, Getter get, Setter set) {
  if (!valid_name(name) || !get) return false;
  variables_[fold_case(name)] = Variable{std::move(get), std::move(set), nullptr, {}};
  return true;
}

bool Bindings::bind_row(std::string_view name, const unsigned char* record, RowField field) {
  if (!valid_name(name) || !field.value || !field.append_text) return false;
  auto row = std::make_shared<const RowField>(std::move(field));
  variables_[fold_case(name)] =
      Variable{[row, record] { return row->value(record); }, nullptr, row, {}};
  return true;
}

bool Bindings::bind_function(std::string_view name, size_t min_args, size_t max_args, Function f) {
  if (!valid_name(name) || !f || min_args > max_args) return false;
  std::string folded = fold_case(name);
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
  auto cache = std::make_shared<Cache>();
  return bind_function(name, 2, 2, [&matcher, cache](std::span<const Value> args) {
    std::string query = args[0].text();
    std::string text = args[1].text();
    std::lock_guard lock(cache->mutex);
    const FuzzyOptions& o = matcher.options();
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
  if (!bind(name, std::move(get), std::move(set))) return false;
  variables_[fold_case(name)].append = std::move(append);
  return true;
}

bool Bindings::bind_var(std::string_view name, std::string& v) {
  return bind_text(
      name, [&v] { return Value(v); },
      [&v](const Value& x) {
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
  if (!v->set) return SetStatus::read_only;
  return v->set(value) ? SetStatus::ok : SetStatus::refused;
}

// ---------------------------------------------------------------------------------------------
// Syntax tree

enum class Op : uint8_t {
  literal,
  name,
  call,
  neg,
  plus,
  not_,
  add,
  sub,
  mul,
  div,
  mod,
  concat,
  eq,
  ne,
  lt,
  gt,
  le,
  ge,
  and_,
  or_
};

struct Expression::Node {
  Op op = Op::literal;
  uint32_t pos = 0;  // 1-based position in the text
  uint32_t a = 0, b = 0;
  std::vector<uint32_t> args;
  Value literal;
  std::string name;  // as written, and folded
  std::string folded;
  Builtin builtin = Builtin::none;
  size_t min_args = 0, max_args = 0;
  std::optional<Picture> picture;  // FORMAT with a literal picture
  uint32_t depth = 1;              // levels of the tree from here down
};

Expression::Expression() = default;
Expression::~Expression() = default;
Expression::Expression(const Expression&) = default;
Expression::Expression(Expression&&) noexcept = default;
Expression& Expression::operator=(const Expression&) = default;
Expression& Expression::operator=(Expression&&) noexcept = default;

// ---------------------------------------------------------------------------------------------
// Parser

namespace {

enum class Tok { end, number, text, name, lparen, rparen, comma, op, bad };

struct Token {
  Tok kind = Tok::end;
  size_t pos = 0;  // 0-based byte offset
  std::string_view spelling;
  std::string text;  // text literal's content
  bool unterminated = false;
};

class Lexer {
 public:
  explicit Lexer(std::string_view s) : s_(s) {}

  Token next() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\r' || s_[i_] == '\n'))
      ++i_;
    Token t;
    t.pos = i_;
    if (i_ >= s_.size()) return t;
    char c = s_[i_];
    auto digit = [](char d) { return d >= '0' && d <= '9'; };
    if (digit(c) || (c == '.' && i_ + 1 < s_.size() && digit(s_[i_ + 1]))) {
      size_t b = i_;
      while (i_ < s_.size() && digit(s_[i_])) ++i_;
      if (i_ < s_.size() && s_[i_] == '.') {
        ++i_;
        while (i_ < s_.size() && digit(s_[i_])) ++i_;
      }
      t.kind = Tok::number;
      t.spelling = s_.substr(b, i_ - b);
      return t;
    }
    if (c == '\'') {
      size_t b = i_++;
      t.kind = Tok::text;
      for (;;) {
        if (i_ >= s_.size()) {
          t.unterminated = true;
          break;
        }
        if (s_[i_] == '\'') {
          if (i_ + 1 < s_.size() && s_[i_ + 1] == '\'') {
            t.text.push_back('\'');
            i_ += 2;
            continue;
          }
          ++i_;
          break;
        }
        t.text.push_back(s_[i_++]);
      }
      t.spelling = s_.substr(b, i_ - b);
      return t;
    }
    if (name_start(c)) {
      size_t b = i_;
      while (i_ < s_.size() && name_char(s_[i_])) ++i_;
      t.kind = Tok::name;
      t.spelling = s_.substr(b, i_ - b);
      return t;
    }
    static constexpr std::string_view two[] = {"<>", "<=", ">=", "=<", "=>"};
    for (std::string_view op : two) {
      if (s_.substr(i_, 2) == op) {
        t.kind = Tok::op;
        t.spelling = s_.substr(i_, 2);
        i_ += 2;
        return t;
      }
    }
    t.spelling = s_.substr(i_, 1);
    ++i_;
    switch (c) {
      case '(':
        t.kind = Tok::lparen;
        break;
      case ')':
        t.kind = Tok::rparen;
        break;
      case ',':
        t.kind = Tok::comma;
        break;
      case '+':
      case '-':
      case '*':
      case '/':
      case '%':
      case '&':
      case '=':
      case '<':
      case '>':
        t.kind = Tok::op;
        break;
      default: {
        // Report a whole UTF-8 character, not its first byte.
        char32_t cp;
        size_t n = decode_utf8(s_, t.pos, cp);
        t.spelling = s_.substr(t.pos, n);
        i_ = t.pos + n;
        t.kind = Tok::bad;
      }
    }
    return t;
  }

 private:
  std::string_view s_;
  size_t i_ = 0;
};

constexpr int kMaxDepth = 200;  // parser recursion: nested parentheses and calls
constexpr uint32_t kMaxTreeDepth = 1000;

}  // namespace

class ExpressionParser {
 public:
  explicit ExpressionParser(Expression& e) : e_(e), lex_(e.text_) { advance(); }

  void run() {
    uint32_t root = parse_or(0);
    if (failed_) return;
    if (tok_.kind != Tok::end) {
      fail(tok_.pos, "unexpected " + describe(tok_));
      return;
    }
    e_.root_ = root;
  }

 private:
  using Node = Expression::Node;

  void advance() { tok_ = lex_.next(); }

  static std::string describe(const Token& t) {
    if (t.kind == Tok::end) return "end of expression";
    if (t.kind == Tok::bad) return "character '" + std::string(t.spelling) + "'";
    return "'" + std::string(t.spelling) + "'";
  }

  uint32_t fail(size_t offset, std::string what) {
    if (!failed_) {
      failed_ = true;
      ParseError err;
      err.position = offset + 1;
      err.message = what + " at position " + std::to_string(err.position);
      e_.error_ = std::move(err);
    }
    return 0;
  }

  // Adds a node whose children are in place. Evaluation recurses once per level, so the tree's
  // depth is bounded (a + b + c + ... nests to the left).
  uint32_t add(Node n) {
    if (failed_) return 0;
    uint32_t depth = 0;
    auto below = [&](uint32_t child) { depth = std::max(depth, e_.nodes_[child].depth); };
    switch (n.op) {
      case Op::literal:
      case Op::name:
        break;
      case Op::call:
        for (uint32_t a : n.args) below(a);
        break;
      case Op::neg:
      case Op::plus:
      case Op::not_:
        below(n.a);
        break;
      default:
        below(n.a);
        below(n.b);
    }
    n.depth = depth + 1;
    if (n.depth > kMaxTreeDepth) return fail(n.pos - 1, "expression too long");
    e_.nodes_.push_back(std::move(n));
    return static_cast<uint32_t>(e_.nodes_.size() - 1);
  }

  uint32_t binary(Op op, size_t pos, uint32_t a, uint32_t b) {
    Node n;
    n.op = op;
    n.pos = static_cast<uint32_t>(pos + 1);
    n.a = a;
    n.b = b;
    return add(std::move(n));
  }

  bool keyword(std::string_view word) const {
    return tok_.kind == Tok::name && fold_case(tok_.spelling) == word;
  }
  bool op(std::string_view spelling) const {
    return tok_.kind == Tok::op && tok_.spelling == spelling;
  }

  uint32_t parse_or(int depth) {
    if (depth > kMaxDepth) return fail(tok_.pos, "expression nested too deeply");
    uint32_t left = parse_and(depth);
    while (!failed_ && keyword("or")) {
      size_t pos = tok_.pos;
      advance();
      left = binary(Op::or_, pos, left, parse_and(depth));
    }
    return left;
  }

  uint32_t parse_and(int depth) {
    uint32_t left = parse_not(depth);
    while (!failed_ && keyword("and")) {
      size_t pos = tok_.pos;
      advance();
      left = binary(Op::and_, pos, left, parse_not(depth));
    }
    return left;
  }

  uint32_t parse_not(int depth) {
    if (keyword("not")) {
      if (depth > kMaxDepth) return fail(tok_.pos, "expression nested too deeply");
      size_t pos = tok_.pos;
      advance();
      return binary(Op::not_, pos, parse_not(depth + 1), 0);
    }
    return parse_compare(depth);
  }

  uint32_t parse_compare(int depth) {
    uint32_t left = parse_concat(depth);
    while (!failed_ && tok_.kind == Tok::op) {
      std::string_view s = tok_.spelling;
      Op o;
      if (s == "=")
        o = Op::eq;
      else if (s == "<>")
        o = Op::ne;
      else if (s == "<")
        o = Op::lt;
      else if (s == ">")
        o = Op::gt;
      else if (s == "<=" || s == "=<")
        o = Op::le;
      else if (s == ">=" || s == "=>")
        o = Op::ge;
      else
        break;
      size_t pos = tok_.pos;
      advance();
      left = binary(o, pos, left, parse_concat(depth));
    }
    return left;
  }

  uint32_t parse_concat(int depth) {
    uint32_t left = parse_sum(depth);
    while (!failed_ && op("&")) {
      size_t pos = tok_.pos;
      advance();
      left = binary(Op::concat, pos, left, parse_sum(depth));
    }
    return left;
  }

  uint32_t parse_sum(int depth) {
    uint32_t left = parse_product(depth);
    while (!failed_ && (op("+") || op("-"))) {
      Op o = tok_.spelling == "+" ? Op::add : Op::sub;
      size_t pos = tok_.pos;
      advance();
      left = binary(o, pos, left, parse_product(depth));
    }
    return left;
  }

  uint32_t parse_product(int depth) {
    uint32_t left = parse_unary(depth);
    while (!failed_ && (op("*") || op("/") || op("%"))) {
      Op o = tok_.spelling == "*" ? Op::mul : tok_.spelling == "/" ? Op::div : Op::mod;
      size_t pos = tok_.pos;
      advance();
      left = binary(o, pos, left, parse_unary(depth));
    }
    return left;
  }

  uint32_t parse_unary(int depth) {
    if (op("-") || op("+")) {
      if (depth > kMaxDepth) return fail(tok_.pos, "expression nested too deeply");
      Op o = tok_.spelling == "-" ? Op::neg : Op::plus;
      size_t pos = tok_.pos;
      advance();
      return binary(o, pos, parse_unary(depth + 1), 0);
    }
    return parse_primary(depth);
  }

  uint32_t parse_primary(int depth) {
    if (failed_) return 0;
    const Token t = tok_;
    switch (t.kind) {
      case Tok::number: {
        auto d = Dec::parse(t.spelling);
        if (!d || d->overflowed())
          return fail(t.pos, "number " + std::string(t.spelling) + " out of range");
        advance();
        Node n;
        n.op = Op::literal;
        n.pos = static_cast<uint32_t>(t.pos + 1);
        n.literal = Value(*d);
        return add(std::move(n));
      }
      case Tok::text: {
        if (t.unterminated) return fail(t.pos, "text without its closing quote");
        advance();
        Node n;
        n.op = Op::literal;
        n.pos = static_cast<uint32_t>(t.pos + 1);
        n.literal = Value(t.text);
        return add(std::move(n));
      }
      case Tok::name: {
        std::string folded = fold_case(t.spelling);
        if (is_keyword(folded)) return fail(t.pos, "expected a value before " + describe(t));
        advance();
        if (tok_.kind == Tok::lparen) return parse_call(t, std::move(folded), depth);
        Node n;
        n.op = Op::name;
        n.pos = static_cast<uint32_t>(t.pos + 1);
        n.name = std::string(t.spelling);
        n.folded = std::move(folded);
        return add(std::move(n));
      }
      case Tok::lparen: {
        advance();
        uint32_t inner = parse_or(depth + 1);
        if (failed_) return 0;
        if (tok_.kind != Tok::rparen)
          return fail(tok_.pos, "expected ')' to match '(' at position " +
                                    std::to_string(t.pos + 1) + ", found " + describe(tok_) + ",");
        advance();
        return inner;
      }
      case Tok::bad:
        return fail(t.pos, "unexpected " + describe(t));
      default:
        return fail(t.pos, "expected a value, found " + describe(t) + ",");
    }
  }

  uint32_t parse_call(const Token& name, std::string folded, int depth) {
    advance();  // "("
    Node n;
    n.op = Op::call;
    n.pos = static_cast<uint32_t>(name.pos + 1);
    n.name = std::string(name.spelling);
    if (const BuiltinInfo* b = find_builtin(folded)) {
      n.builtin = b->id;
      n.min_args = b->min_args;
      n.max_args = b->max_args;
    }
    n.folded = std::move(folded);
    if (tok_.kind != Tok::rparen) {
      for (;;) {
        n.args.push_back(parse_or(depth + 1));
        if (failed_) return 0;
        if (tok_.kind == Tok::comma) {
          advance();
          continue;
        }
        if (tok_.kind == Tok::rparen) break;
        return fail(tok_.pos, "expected ',' or ')' in the arguments of " + n.name + ", found " +
                                  describe(tok_) + ",");
      }
    }
    advance();  // ")"
    // A literal display picture is parsed once, here.
    if (n.builtin == Builtin::format && n.args.size() == 2) {
      const Node& p = e_.nodes_[n.args[1]];
      if (p.op == Op::literal && p.literal.is_text()) n.picture = Picture::parse(p.literal.text());
    }
    return add(std::move(n));
  }

  Expression& e_;
  Lexer lex_;
  Token tok_;
  bool failed_ = false;
};

Expression Expression::parse(std::string_view text) {
  Expression e;
  e.text_ = std::string(text);
  ExpressionParser(e).run();
  if (e.error_) e.nodes_.clear();
  return e;
}

// ---------------------------------------------------------------------------------------------
// Evaluator

class ExpressionEvaluator {
 public:
  ExpressionEvaluator(const Expression& e, const Bindings& b) : e_(e), b_(&b) {}
  // Over a compiled form: its slots decide how names, constants and FuzzyMatch are read.
  ExpressionEvaluator(const CompiledExpression& c, const unsigned char* record,
                      CompiledExpression::Scratch& scratch)
      : e_(c.expression_), b_(c.bindings_), c_(&c), record_(record), scratch_(&scratch) {}

  EvalResult eval(uint32_t i) {
    const Expression::Node& n = e_.nodes_[i];
    if (c_) {
      using Kind = CompiledExpression::Slot::Kind;
      const CompiledExpression::Slot& s = c_->slots_[i];
      switch (s.kind) {
        case Kind::constant:
          return EvalResult{s.value, {}};
        case Kind::row:
          return EvalResult{s.row->value(record_), {}};
        case Kind::variable:
          return EvalResult{s.variable->get(), {}};
        case Kind::fuzzy:
          return fuzzy(n, s);
        case Kind::plain:
          break;
      }
      if (n.op == Op::concat) {
        std::string out;
        EvalResult err;
        if (!append(i, out, err)) return err;
        return EvalResult{Value(std::move(out)), {}};
      }
    }
    switch (n.op) {
      case Op::literal:
        return EvalResult{n.literal, {}};
      case Op::name: {
        const Bindings::Variable* v = b_ ? b_->find_variable(n.folded) : nullptr;
        if (!v) return error(n, "unknown name " + n.name);
        return EvalResult{v->get(), {}};
      }
      case Op::call:
        return call(n);
      case Op::and_:
      case Op::or_: {
        EvalResult l = eval(n.a);
        if (!l.ok()) return l;
        bool lt = is_true(l.value);
        if (n.op == Op::and_ ? !lt : lt) return EvalResult{truth(lt), {}};
        EvalResult r = eval(n.b);
        if (!r.ok()) return r;
        return EvalResult{truth(is_true(r.value)), {}};
      }
      case Op::not_:
      case Op::neg:
      case Op::plus: {
        EvalResult x = eval(n.a);
        if (!x.ok()) return x;
        if (n.op == Op::not_) return EvalResult{truth(!is_true(x.value)), {}};
        Dec d = x.value.number();
        return checked(n.op == Op::neg ? -d : d);
      }
      default:
        break;
    }
    EvalResult l = eval(n.a);
    if (!l.ok()) return l;
    EvalResult r = eval(n.b);
    if (!r.ok()) return r;
    const Value& x = l.value;
    const Value& y = r.value;
    switch (n.op) {
      case Op::concat:
        return EvalResult{Value(x.text() + y.text()), {}};
      case Op::eq:
        return EvalResult{truth(compare_values(x, y) == 0), {}};
      case Op::ne:
        return EvalResult{truth(compare_values(x, y) != 0), {}};
      case Op::lt:
        return EvalResult{truth(compare_values(x, y) < 0), {}};
      case Op::gt:
        return EvalResult{truth(compare_values(x, y) > 0), {}};
      case Op::le:
        return EvalResult{truth(compare_values(x, y) <= 0), {}};
      case Op::ge:
        return EvalResult{truth(compare_values(x, y) >= 0), {}};
      default:
        return arithmetic(n, x.number(), y.number());
    }
  }

 private:
  using Node = Expression::Node;

  // Compiled only: appends the text of node i to `out` as eval(i).value.text() would give it,
  // joins without building their parts; false with the error in `err`.
  bool append(uint32_t i, std::string& out, EvalResult& err) {
    using Kind = CompiledExpression::Slot::Kind;
    const CompiledExpression::Slot& s = c_->slots_[i];
    if (s.kind == Kind::constant) {
      out += s.text;
      return true;
    }
    if (s.kind == Kind::row) {
      s.row->append_text(record_, out);
      return true;
    }
    if (s.kind == Kind::variable && s.variable->append) {
      s.variable->append(out);
      return true;
    }
    const Node& n = e_.nodes_[i];
    if (s.kind == Kind::plain && n.op == Op::concat) {
      if (s.pieces.empty()) return append(n.a, out, err) && append(n.b, out, err);
      for (uint32_t p : s.pieces) {
        const CompiledExpression::Slot& piece = c_->slots_[p];
        if (piece.kind == Kind::constant)
          out += piece.text;
        else if (piece.kind == Kind::row)
          piece.row->append_text(record_, out);
        else if (piece.kind == Kind::variable && piece.variable->append)
          piece.variable->append(out);
        else if (!append(p, out, err))
          return false;
      }
      return true;
    }
    EvalResult r = eval(i);
    if (!r.ok()) {
      err = std::move(r);
      return false;
    }
    if (r.value.is_text())
      out += r.value.text();
    else
      r.value.number().append_plain(out);
    return true;
  }

  // Compiled only: FuzzyMatch(query, text) scored with the compile's matcher.
  EvalResult fuzzy(const Node& n, const CompiledExpression::Slot& s) {
    CompiledExpression::Scratch& sc = *scratch_;
    if (s.call >= 0 && sc.record != 0) {
      // Scored over this record already, by this expression or another of the Common.
      const auto call = static_cast<size_t>(s.call);
      if (sc.scores.size() <= call) sc.scores.resize(call + 1, {0, 0});
      if (sc.scores[call].first == sc.record) return EvalResult{number_value(sc.scores[call].second), {}};
      const size_t mark = sc.text.size();
      EvalResult err;
      if (!append(n.args[1], sc.text, err)) {
        sc.text.resize(mark);
        return err;
      }
      const int score = s.query->score(std::string_view(sc.text).substr(mark));
      sc.text.resize(mark);
      sc.scores[call] = {sc.record, score};
      return EvalResult{number_value(score), {}};
    }
    const FuzzyQuery* q = s.query;
    if (!q) {
      EvalResult r = eval(n.args[0]);
      if (!r.ok()) return r;
      std::string text = r.value.text();
      if (!sc.query || sc.query->text() != text) {
        sc.query = c_->options_fuzzy_->prepare(text);
        sc.memo_query = nullptr;
      }
      q = &*sc.query;
    }
    const size_t mark = sc.text.size();
    EvalResult err;
    if (!append(n.args[1], sc.text, err)) {
      sc.text.resize(mark);
      return err;
    }
    const std::string_view t = std::string_view(sc.text).substr(mark);
    if (sc.memo_query != q || sc.memo_text != t) {
      sc.memo_score = q->score(t);
      sc.memo_text.assign(t);
      sc.memo_query = q;
    }
    sc.text.resize(mark);
    return EvalResult{number_value(sc.memo_score), {}};
  }

  static EvalResult error(const Node& n, const std::string& what) {
    return EvalResult::failure(what + " at position " + std::to_string(n.pos));
  }

  EvalResult arithmetic(const Node& n, const Dec& a, const Dec& b) {
    switch (n.op) {
      case Op::add:
        return checked(a + b);
      case Op::sub:
        return checked(a - b);
      case Op::mul:
        return checked(a * b);
      case Op::div: {
        if (b.is_zero()) return error(n, "division by zero");
        int scale = std::min(Dec::kMaxScale, std::max({9, a.scale(), b.scale()}));
        auto q = a.divided_by(b, scale);
        if (!q) return error(n, "division by zero");
        return checked(*q);
      }
      case Op::mod: {
        if (b.is_zero()) return error(n, "division by zero");
        int s = std::max(a.scale(), b.scale());
        Dec x = a.rounded(s), y = b.rounded(s);
        if (x.overflowed() || y.overflowed()) return error(n, "number too large");
        return checked(Dec::scaled(x.mantissa() % y.mantissa(), s));
      }
      default:
        return error(n, "unknown operator");
    }
  }

  EvalResult call(const Node& n) {
    const size_t argc = n.args.size();
    const Bindings::BoundFunction* bound = nullptr;
    size_t min_args = n.min_args, max_args = n.max_args;
    if (n.builtin == Builtin::none) {
      bound = b_ ? b_->find_function(n.folded) : nullptr;
      if (!bound) return error(n, "unknown function " + n.name);
      min_args = bound->min_args;
      max_args = bound->max_args;
    }
    if (argc < min_args || argc > max_args) {
      std::string expected = min_args == max_args ? std::to_string(min_args)
                             : max_args == SIZE_MAX
                                 ? std::to_string(min_args) + " or more"
                                 : std::to_string(min_args) + " to " + std::to_string(max_args);
      return error(n, n.name + " takes " + expected + " arguments, not " + std::to_string(argc));
    }
    if (n.builtin == Builtin::choose) {
      EvalResult sel = eval(n.args[0]);
      if (!sel.ok()) return sel;
      int64_t k = count_of(sel.value);
      size_t pick = (k >= 1 && static_cast<uint64_t>(k) < argc) ? static_cast<size_t>(k) : argc - 1;
      return eval(n.args[pick]);
    }
    std::vector<Value> args;
    args.reserve(argc);
    for (uint32_t a : n.args) {
      EvalResult r = eval(a);
      if (!r.ok()) return r;
      args.push_back(std::move(r.value));
    }
    if (bound) {
      EvalResult r = bound->call(args);
      if (!r.ok()) r.error = n.name + ": " + r.error;
      return r;
    }
    return builtin(n, args);
  }

  EvalResult builtin(const Node& n, const std::vector<Value>& a) {
    auto text = [](std::string s) { return EvalResult{Value(std::move(s)), {}}; };
    auto opt = [&](size_t i) -> std::optional<int64_t> {
      if (i < a.size()) return count_of(a[i]);
      return std::nullopt;
    };
    switch (n.builtin) {
      case Builtin::clip:
        return text(std::string(clip(a[0].text())));
      case Builtin::upper:
        return text(to_upper(a[0].text()));
      case Builtin::lower:
        return text(to_lower(a[0].text()));
      case Builtin::len:
        return EvalResult{number_value(static_cast<int64_t>(chars_of(a[0].text()).size())), {}};
      case Builtin::sub:
        return text(sub_text(a[0].text(), count_of(a[1]), count_of(a[2])));
      case Builtin::instring: {
        int64_t step = a.size() > 2 ? count_of(a[2]) : 1;
        return EvalResult{number_value(instring(a[0].text(), a[1].text(), step, opt(3))), {}};
      }
      case Builtin::format:
        if (n.picture) return text(format(*n.picture, a[0]));
        return text(format_picture(a[1].text(), a[0]));
      case Builtin::left:
      case Builtin::right:
        if (opt(1) && *opt(1) > kMaxJustifyWidth) return error(n, n.name + " width too large");
        return text(justify(a[0].text(), opt(1), n.builtin == Builtin::left));
      case Builtin::int_:
        return checked(a[0].number().truncated(0));
      case Builtin::abs: {
        Dec d = a[0].number();
        return checked(d.is_negative() ? -d : d);
      }
      case Builtin::round: {
        Dec x = a[0].number(), order = a[1].number();
        if (order.is_zero()) return error(n, "ROUND to a multiple of 0");
        auto q = x.divided_by(order, 0);
        if (!q) return error(n, "ROUND to a multiple of 0");
        return checked(*q * order);
      }
      default:
        return error(n, "unknown function " + n.name);
    }
  }

  const Expression& e_;
  const Bindings* b_ = nullptr;
  const CompiledExpression* c_ = nullptr;
  const unsigned char* record_ = nullptr;
  CompiledExpression::Scratch* scratch_ = nullptr;
};

EvalResult Expression::evaluate(const Bindings& bindings) const {
  if (error_) return EvalResult::failure(error_->message);
  return ExpressionEvaluator(*this, bindings).eval(root_);
}

// ---------------------------------------------------------------------------------------------
// Compiling

CompiledExpression CompiledExpression::compile(const Expression& e, const Bindings& bindings,
                                               const Options& options) {
  using Kind = Slot::Kind;
  CompiledExpression c;
  c.expression_ = e;
  c.options_fuzzy_ = options.fuzzy;
  c.bindings_ = &bindings;
  if (!e.ok()) return c;
  const std::vector<Expression::Node>& nodes = c.expression_.nodes_;
  c.slots_.resize(nodes.size());
  std::vector<std::string> stable;
  for (const std::string& name : options.stable) stable.push_back(fold_case(name));
  const std::string fuzzy_name = fold_case(options.fuzzy_name);
  CompiledExpression::Scratch scratch;
  auto constant = [&](uint32_t i) { return c.slots_[i].kind == Kind::constant; };
  auto record_only = [&](uint32_t i) { return c.slots_[i].record_only; };
  // The parts node i is made of, as its evaluation reads them.
  auto parts = [&](const Expression::Node& n) -> std::vector<uint32_t> {
    switch (n.op) {
      case Op::literal:
      case Op::name:
        return {};
      case Op::call:
        return n.args;
      case Op::neg:
      case Op::plus:
      case Op::not_:
        return {n.a};
      default:
        return {n.a, n.b};
    }
  };
  // The written form of a part made of the record and constants alone: equal forms give equal
  // values over the same record.
  std::function<void(uint32_t, std::string&)> form = [&](uint32_t i, std::string& out) {
    const Slot& s = c.slots_[i];
    const Expression::Node& n = nodes[i];
    auto piece = [&out](char tag, std::string_view text) {
      out += tag;
      out += std::to_string(text.size());
      out += ':';
      out += text;
    };
    if (s.kind == Kind::constant) {
      piece(s.value.is_text() ? 't' : 'n', s.text);
      return;
    }
    if (s.kind == Kind::row) {
      piece('r', n.folded);
      return;
    }
    piece('o', std::to_string(static_cast<int>(n.op)) + "/" + n.folded);
    out += '(';
    for (uint32_t p : parts(n)) form(p, out);
    out += ')';
  };
  auto fold = [&](uint32_t i) {
    // Every part is a constant: work it out now; an error is left to each evaluation.
    EvalResult r = ExpressionEvaluator(c, nullptr, scratch).eval(i);
    if (!r.ok()) return;
    Slot& s = c.slots_[i];
    s.kind = Kind::constant;
    s.text = r.value.text();
    s.value = std::move(r.value);
    s.record_only = true;
  };
  // Children come before their parents in the node list.
  for (uint32_t i = 0; i < nodes.size(); ++i) {
    const Expression::Node& n = nodes[i];
    Slot& s = c.slots_[i];
    switch (n.op) {
      case Op::literal:
        s.kind = Kind::constant;
        s.value = n.literal;
        s.text = n.literal.text();
        s.record_only = true;
        break;
      case Op::name: {
        const Bindings::Variable* v = bindings.find_variable(n.folded);
        if (!v) break;  // unknown: each evaluation says so
        if (v->row) {
          s.kind = Kind::row;
          s.row = v->row.get();
          s.record_only = true;
          c.rows_.push_back(v->row);
        } else if (std::find(stable.begin(), stable.end(), n.folded) != stable.end()) {
          s.kind = Kind::constant;
          s.value = v->get();
          s.text = s.value.text();
          s.record_only = true;
        } else {
          s.kind = Kind::variable;
          s.variable = v;
          c.concurrent_ = false;
        }
        break;
      }
      case Op::call: {
        const bool all_constant = std::all_of(n.args.begin(), n.args.end(), constant);
        if (n.builtin != Builtin::none) {
          s.record_only = std::all_of(n.args.begin(), n.args.end(), record_only);
          if (all_constant) fold(i);
          break;
        }
        if (options.fuzzy && n.folded == fuzzy_name && n.args.size() == 2 &&
            bindings.find_function(n.folded)) {
          s.kind = Kind::fuzzy;
          if (constant(n.args[0])) {
            s.query = c.prepare(c.slots_[n.args[0]].text, *options.fuzzy, options.common);
            s.record_only = record_only(n.args[1]);
            if (options.common && s.record_only) {
              std::string text_form;
              form(n.args[1], text_form);
              s.call = options.common->call(s.query, std::move(text_form));
            }
          }
          break;
        }
        // Another bound function may read anything: it runs on the owner's thread only.
        if (bindings.find_function(n.folded)) c.concurrent_ = false;
        break;
      }
      case Op::neg:
      case Op::plus:
      case Op::not_:
        s.record_only = record_only(n.a);
        if (constant(n.a)) fold(i);
        break;
      default:
        s.record_only = record_only(n.a) && record_only(n.b);
        if (constant(n.a) && constant(n.b)) fold(i);
    }
  }
  // Each outermost join of several parts lists them, so that building its text walks no tree.
  auto joins = [&](uint32_t i) {
    return c.slots_[i].kind == Kind::plain && nodes[i].op == Op::concat;
  };
  std::vector<char> inner(nodes.size(), 0);
  for (uint32_t i = 0; i < nodes.size(); ++i)
    if (joins(i)) inner[nodes[i].a] = inner[nodes[i].b] = 1;
  for (uint32_t i = 0; i < nodes.size(); ++i) {
    if (!joins(i) || inner[i]) continue;
    std::vector<uint32_t> stack{i};
    while (!stack.empty()) {
      const uint32_t j = stack.back();
      stack.pop_back();
      if (joins(j)) {
        stack.push_back(nodes[j].b);
        stack.push_back(nodes[j].a);
      } else {
        c.slots_[i].pieces.push_back(j);
      }
    }
  }
  return c;
}

const FuzzyQuery* CompiledExpression::prepare(const std::string& query, const FuzzyMatcher& matcher,
                                              Common* common) {
  if (common) {
    for (const auto& q : common->queries_) {
      if (q->text() == query && q->options().ignore_case == matcher.options().ignore_case &&
          q->options().whole_words == matcher.options().whole_words) {
        queries_.push_back(q);
        return q.get();
      }
    }
  }
  auto q = std::make_shared<const FuzzyQuery>(matcher.prepare(query));
  if (common) common->queries_.push_back(q);
  queries_.push_back(q);
  return q.get();
}

int CompiledExpression::Common::call(const FuzzyQuery* query, std::string text_form) {
  for (size_t i = 0; i < calls_.size(); ++i)
    if (calls_[i].first == query && calls_[i].second == text_form) return static_cast<int>(i);
  calls_.emplace_back(query, std::move(text_form));
  return static_cast<int>(calls_.size()) - 1;
}

EvalResult CompiledExpression::evaluate(const unsigned char* record, Scratch& scratch) const {
  if (!ok()) return EvalResult::failure(expression_.error().message);
  return ExpressionEvaluator(*this, record, scratch).eval(expression_.root_);
}

EvalResult evaluate(std::string_view text, const Bindings& bindings) {
  return Expression::parse(text).evaluate(bindings);
}

}  // namespace tarnuvo
