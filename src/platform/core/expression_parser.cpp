// The parser: an expression's text into its syntax tree, or a parse error with its position.
#include "platform/core/casefold.h"
#include "platform/core/expression_impl.h"

namespace tarnuvo {

using namespace expression_internal;

namespace {

// Turns expression text into a flat list of nodes by recursive descent over tokens that the Lexer
// yields one at a time. Precedence rises from OR through AND, NOT, comparisons, & concatenation, +
// and -, then *, / and %, to unary signs and primaries. Each binary level loops, so operators
// chain to the left. Every node goes through add, which appends it after its children and records
// its depth. The first error is stored in the expression and sets failed_; from then on each step
// returns the dummy index 0, and parse discards the nodes.
enum class Tok { end, number, text, name, lparen, rparen, comma, op, bad };

struct Token {
  Tok kind = Tok::end;
  size_t pos = 0;  // 0-based byte offset
  std::string_view spelling;
  std::string text;  // text literal's content
  // Set instead of failing in the lexer, so that the parser reports the error at the position
  // where the text began.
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
    // This reads digits with an optional fraction. A leading '.' needs a digit after it, while
    // "5." is taken as one number token with an empty fraction.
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
    // Single-quoted text, where '' stands for one quote: 'it''s' holds it's.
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
    // Names may continue with digits and ':', as name_char allows.
    if (name_start(c)) {
      size_t b = i_;
      while (i_ < s_.size() && name_char(s_[i_])) ++i_;
      t.kind = Tok::name;
      t.spelling = s_.substr(b, i_ - b);
      return t;
    }
    // Two-character operators are tried first so that "<=" is not split into two tokens. "=<" and
    // "=>" are accepted as other spellings of <= and >=.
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

// Bounds the parser's own recursion, which each parenthesis, call argument, NOT or sign prefix
// increases.
constexpr int kMaxDepth = 200;  // parser recursion: nested parentheses and calls
// Bounds the built tree, which the evaluator walks recursively. A chain like 1 + 1 + ... + 1 stays
// shallow in the parser but grows the tree by one level per operator.
constexpr uint32_t kMaxTreeDepth = 1000;

}  // namespace

class ExpressionParser {
 public:
  explicit ExpressionParser(Expression& e) : e_(e), lex_(e.text_) { advance(); }

  // Text left after a complete expression is an error: "1 2" gives "unexpected '2' at position 3".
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

  // Only the first error is kept, and later failures while unwinding are ignored. It returns 0 so
  // callers can pass it on as a node index.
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
    // A leaf has depth 1; a + b has 2, and (a + b) + c has 3.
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
    // pos is 1-based, so subtracting 1 gives the offset that fail expects.
    if (n.depth > kMaxTreeDepth) return fail(n.pos - 1, "expression too long");
    e_.nodes_.push_back(std::move(n));
    // Children were added earlier, so a node's index always exceeds its children's indices.
    return static_cast<uint32_t>(e_.nodes_.size() - 1);
  }

  // Also builds unary nodes, with b left at 0.
  uint32_t binary(Op op, size_t pos, uint32_t a, uint32_t b) {
    Node n;
    n.op = op;
    n.pos = static_cast<uint32_t>(pos + 1);
    n.a = a;
    n.b = b;
    return add(std::move(n));
  }

  bool keyword(std::string_view word) const {
    // Keywords match regardless of case.
    return tok_.kind == Tok::name && fold_case(tok_.spelling) == word;
  }
  bool op(std::string_view spelling) const {
    return tok_.kind == Tok::op && tok_.spelling == spelling;
  }

  uint32_t parse_or(int depth) {
    // parse_or is entered at the top, inside parentheses and for each call argument, so this check
    // covers every one of those nestings.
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
      // NOT binds looser than comparisons: not a = b negates a = b.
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
      // Comparisons chain to the left: a < b < c compares the 1 or 0 of a < b with c.
      left = binary(o, pos, left, parse_concat(depth));
    }
    return left;
  }

  uint32_t parse_concat(int depth) {
    uint32_t left = parse_sum(depth);
    while (!failed_ && op("&")) {
      size_t pos = tok_.pos;
      advance();
      // & binds looser than + and -, so 'n' & 1 + 2 concatenates 'n' with the sum 3.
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
      // Signs bind tighter than *, so -2 * 3 is (-2) * 3, and each nested sign deepens the
      // recursion.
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
        // Digits that Dec cannot parse, or that overflow it, fail at the number's position.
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
        // AND, OR or NOT where a value belongs, as in "1 + or", is reported here.
        if (is_keyword(folded)) return fail(t.pos, "expected a value before " + describe(t));
        advance();
        // A name followed directly by '(' is a call.
        if (tok_.kind == Tok::lparen) return parse_call(t, std::move(folded), depth);
        Node n;
        n.op = Op::name;
        n.pos = static_cast<uint32_t>(t.pos + 1);
        n.name = std::string(t.spelling);
        n.folded = std::move(folded);
        return add(std::move(n));
      }
      case Tok::lparen: {
        // Parentheses add no node of their own, so they do not deepen the tree.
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
    // Unknown names stay Builtin::none and are resolved against the bindings at evaluation, where
    // argument counts are also checked.
    if (const BuiltinInfo* b = find_builtin(folded)) {
      n.builtin = b->id;
      n.min_args = b->min_args;
      n.max_args = b->max_args;
    }
    n.folded = std::move(folded);
    // An immediate ')', as in f(), leaves the call with no arguments.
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
  // The nodes of a failed parse are dropped; evaluate checks error_ before touching the tree.
  if (e.error_) e.nodes_.clear();
  return e;
}

}  // namespace tarnuvo
