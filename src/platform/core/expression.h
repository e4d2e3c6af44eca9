// Expressions over bound names: the lists' filters and sort orders, the report filters.
//
// An expression is parsed once and evaluated many times; each evaluation reads the current
// values of the names it uses through a Bindings object. There are no process- or thread-wide
// names: every list or report binds its own (its record buffers' fields, its search text, the
// FuzzyMatch function over the program's matcher).
//
// Values are texts or numbers (Value of picture.h; numbers are exact decimals, Dec).
//
// Grammar, loosest first; keywords and names in any letter case:
//
//   expr    := and { OR and }
//   and     := not { AND not }
//   not     := NOT not | compare
//   compare := concat { ("=" | "<>" | "<" | ">" | "<=" | ">=" | "=<" | "=>") concat }
//   concat  := sum { "&" sum }
//   sum     := product { ("+" | "-") product }
//   product := unary { ("*" | "/" | "%") unary }
//   unary   := ("-" | "+") unary | primary
//   primary := number | text | name | name "(" [ expr { "," expr } ] ")" | "(" expr ")"
//
//   number  123, 12.50, .5 (no sign, no exponent; at most 18 decimals)
//   text    'it''s' (single quotes; a doubled quote stands for one)
//   name    a letter or "_", then letters, digits, "_" and ":" ("QUO:Quote_Number",
//           "GLO:PREF:Tax", "FuzzyQuery11")
//
// Meaning:
//   - Arithmetic (+ - * / %) reads texts as numbers ("12.5" is 12.5, a text that is not a number
//     is 0) and is exact; "/" keeps at least 9 decimals (more when an operand has more, up to
//     18), rounded half away from zero; "%" is the remainder with the dividend's sign. Division
//     by zero and results beyond 37 digits are evaluation errors.
//   - "&" joins the texts of both sides; a number enters as its plain text: "12.5", "-3", "0".
//   - Comparisons give 1 or 0. Two numbers compare as numbers. Two texts compare byte by byte
//     (so by code point), case-sensitively, trailing blanks not counting ('ab  ' = 'ab'). A number
//     and a text compare as numbers when the text is a number or blank (blank counts as 0, so a
//     number field of 0 equals ''), and as texts otherwise.
//   - AND, OR and NOT give 1 or 0; a number is true when it is not 0, a text when it is not
//     blank. AND and OR evaluate their right side only when it decides the result.
//
// Functions built in (positions and lengths count characters, not bytes):
//   CLIP(t)                 t without trailing blanks
//   UPPER(t), LOWER(t)      simple Unicode upper / lower case
//   LEN(t)                  number of characters, trailing blanks included
//   SUB(t, start, length)   characters start .. start+length-1 (1 is the first; a negative start
//                           counts from the end, -1 being the last); positions outside the text
//                           are left out
//   INSTRING(sub, t [, step [, start]])
//                           searches sub in t at positions start, start+step, ... (step 1 and
//                           start 1 by default; a negative step searches backwards, from the last
//                           possible position by default); the step number of the first match,
//                           (position-1)/|step|+1 (so the position itself for step 1), or 0
//   FORMAT(value, picture)  value shown by the display picture (picture.h); a literal picture is
//                           parsed once
//   LEFT(t [, n]), RIGHT(t [, n])
//                           t left-justified (leading blanks moved to the end) or right-justified
//                           (trailing blanks moved to the front) in n characters (t's own length
//                           by default); text that does not fit is cut at the far end: LEFT keeps
//                           its first n characters, RIGHT its last n
//   INT(x)                  integer part, toward zero
//   ROUND(x, order)         x rounded to a multiple of order (0.01, 1, 5, ...), half away from
//                           zero
//   ABS(x)
//   CHOOSE(n, v1, ..., vk)  v_n, or vk when n (its integer part) is not 1..k; only the chosen
//                           value is evaluated (CHOOSE(cond, a, b) gives a when cond is 1, else b)
// Functions bound by the caller (Bindings::bind_function) come after the built-in ones, with
// FuzzyMatch(query, text) ready-made over a FuzzyMatcher (bind_fuzzy_match).
//
// Errors: a text that does not parse gives a ParseError with the position (1-based, in bytes)
// and a message. Evaluation never fails hard: an unknown name or function, a wrong number of
// arguments, a division by zero or an overflow gives an EvalResult with an error message.
//
// Compiling: CompiledExpression takes an Expression and the Bindings of the moment and resolves
// every name once: a name bound to a record field (bind_row) reads the field from whichever
// record image evaluate() is given, a name the caller declares stable is read once and kept, and
// every part made of constants only is worked out once. Texts joined with "&" are built into a
// reused buffer, and FuzzyMatch with a constant query prepares the query once. Expressions
// compiled with one Common (a list's order and its filter) build and score the same FuzzyMatch
// text of a record once between them. The results are those of Expression::evaluate over the
// same values, error messages included.
//
// Thread safety: a parsed Expression is immutable; evaluate it from any thread. A Bindings
// object reads the variables it was given and is used by one thread at a time (its owner's). A
// CompiledExpression that is concurrent() may be evaluated by several threads at once, each with
// its own Scratch.
#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/datetime.h"
#include "platform/core/decimal.h"
#include "platform/core/fields.h"
#include "platform/core/fuzzy.h"
#include "platform/core/picture.h"

namespace tarnuvo {

// The outcome of an evaluation: a value, or an error message (and then the value is empty).
struct EvalResult {
  Value value;
  std::string error;

  bool ok() const { return error.empty(); }
  static EvalResult failure(std::string message) { return EvalResult{Value(), std::move(message)}; }
};

// A value's truth: a number other than 0, or a text that is not blank.
bool is_true(const Value& v);
// <0, 0 or >0 as `a` is below, equal to or above `b` by the comparison rules above.
int compare_values(const Value& a, const Value& b);

enum class SetStatus { ok, unknown_name, read_only, refused };

// A name that stands for a field of a record image: how to read it from any image of the layout.
struct RowField {
  std::function<Value(const unsigned char* record)> value;
  // Appends value(record).text() to `out`, without building the Value.
  std::function<void(const unsigned char* record, std::string& out)> append_text;
};

// The names an expression may use, each bound to a getter (and maybe a setter), and the
// functions it may call. The variables given to the bind_* helpers must outlive the Bindings.
class Bindings {
 public:
  using Getter = std::function<Value()>;
  // Stores a value; false when the value does not fit (nothing is stored then).
  using Setter = std::function<bool(const Value&)>;
  using Function = std::function<EvalResult(std::span<const Value> args)>;

  Bindings() = default;
  Bindings(const Bindings&) = delete;
  Bindings& operator=(const Bindings&) = delete;

  // Binds `name`, replacing an earlier binding of it. False for a name the grammar cannot
  // write, a keyword, or an empty getter.
  bool bind(std::string_view name, Getter get, Setter set = nullptr);
  // Binds `name` read-only to a field of the record image at `record` (which must outlive the
  // binding): plain evaluation reads `record`, a compiled expression the image it is given.
  bool bind_row(std::string_view name, const unsigned char* record, RowField field);
  // Binds a function taking min_args..max_args arguments; it may not replace a built-in one.
  bool bind_function(std::string_view name, size_t min_args, size_t max_args, Function f);
  // FuzzyMatch(query, text): `matcher`'s score of text against query. The prepared query is
  // kept between calls while the query text stays the same. `matcher` must outlive the binding.
  bool bind_fuzzy_match(const FuzzyMatcher& matcher, std::string_view name = "FuzzyMatch");

  // Variables read and written in place. Texts: Str<N> reads with its padding (trailing
  // blanks do not count in comparisons) and refuses a text that does not fit; CStr<N> reads up
  // to its zero. Numbers: decimal fields, integers (a decimal value is cut toward zero when
  // stored; out of range is refused), dates as day numbers and times as time numbers.
  bool bind_var(std::string_view name, std::string& v);
  bool bind_var(std::string_view name, Dec& v);
  bool bind_var(std::string_view name, DateField& f);
  bool bind_var(std::string_view name, TimeField& f);
  template <size_t N>
  bool bind_var(std::string_view name, Str<N>& f) {
    return bind_text(
        name, [&f] { return Value(std::string_view(f.bytes, N)); },
        [&f](const Value& v) {
          std::string t = v.text();
          if (!fits_text(t, N)) return false;
          f.set(t);
          return true;
        },
        [&f](std::string& out) { out.append(f.bytes, N); });
  }
  template <size_t N>
  bool bind_var(std::string_view name, CStr<N>& f) {
    return bind_text(
        name, [&f] { return Value(f.raw()); },
        [&f](const Value& v) {
          std::string t = v.text();
          if (!fits_text(t, N - 1)) return false;
          f.set(t);
          return true;
        },
        [&f](std::string& out) { out += f.raw(); });
  }
  template <int P, int S>
  bool bind_var(std::string_view name, DecimalField<P, S>& f) {
    return bind(
        name, [&f] { return Value(load_decimal(f)); },
        [&f](const Value& v) {
          auto d = number_of(v);
          return d && store_decimal(f, *d);
        });
  }
  template <std::integral I>
  bool bind_var(std::string_view name, I& var) {
    return bind(
        name, [&var] { return Value(Dec::of(static_cast<int64_t>(var))); },
        [&var](const Value& v) {
          auto d = number_of(v);
          if (!d || d->overflowed()) return false;
          __int128 whole = d->truncated(0).mantissa();
          if (whole < std::numeric_limits<I>::min() || whole > std::numeric_limits<I>::max())
            return false;
          var = static_cast<I>(whole);
          return true;
        });
  }

  bool unbind(std::string_view name);
  bool contains(std::string_view name) const;

  // The value of a bound name; an error result when it is not bound.
  EvalResult get(std::string_view name) const;
  SetStatus set(std::string_view name, const Value& value);

  // --- Used by Expression ---------------------------------------------------------------------
  struct Variable {
    Getter get;
    Setter set;
    std::shared_ptr<const RowField> row;  // set by bind_row
    // Text variables: appends get().text() to `out` without building the Value.
    std::function<void(std::string& out)> append;
  };
  struct BoundFunction {
    size_t min_args;
    size_t max_args;
    Function call;
  };
  // Lookups by folded name (fold_case of the name as written).
  const Variable* find_variable(const std::string& folded) const;
  const BoundFunction* find_function(const std::string& folded) const;

  // Whether `name` is a name the grammar can write (and no keyword).
  static bool valid_name(std::string_view name);
  // The number a value stands for when stored into a number: a number, or a text that is one
  // (blank text is 0); nullopt for other text.
  static std::optional<Dec> number_of(const Value& v);
  // Whether `text`, without its trailing blanks, fits in `bytes` bytes.
  static bool fits_text(std::string_view text, size_t bytes);

 private:
  bool bind_text(std::string_view name, Getter get, Setter set,
                 std::function<void(std::string& out)> append);
  std::map<std::string, Variable, std::less<>> variables_;
  std::map<std::string, BoundFunction, std::less<>> functions_;
};

struct ParseError {
  size_t position = 0;  // 1-based byte position in the expression text
  std::string message;  // "expected ')' at position 12"
};

class Expression {
 public:
  // Parses `text`; check ok() (or error()) before evaluating.
  static Expression parse(std::string_view text);

  bool ok() const { return !error_; }
  // The parse error; only when !ok().
  const ParseError& error() const { return *error_; }
  const std::string& text() const { return text_; }

  // Evaluates with the current values of `bindings`; an expression that did not parse gives
  // its parse message as the error.
  EvalResult evaluate(const Bindings& bindings) const;

  struct Node;
  Expression();
  ~Expression();
  Expression(const Expression&);
  Expression(Expression&&) noexcept;
  Expression& operator=(const Expression&);
  Expression& operator=(Expression&&) noexcept;

 private:
  friend class ExpressionParser;
  friend class ExpressionEvaluator;
  friend class CompiledExpression;
  friend class ExpressionCompiler;
  std::string text_;
  std::optional<ParseError> error_;
  std::vector<Node> nodes_;
  uint32_t root_ = 0;
};

// An Expression with its names resolved against a Bindings object, for evaluating it over many
// records (see the top of this file). Compile it again whenever the bindings or a stable value
// change; it keeps pointers into the Bindings, which must outlive it.
class CompiledExpression {
 public:
  // What expressions compiled for the same records share (a list's order and its filter): each
  // FuzzyMatch query prepared once, and each FuzzyMatch call whose query is constant and whose
  // text is made of the record and constants alone numbered by that query and text, so that
  // evaluating them over one record (the same nonzero Scratch::record) builds and scores that
  // text once. Fill it by compiling; it is read-only afterwards.
  class Common {
   public:
    Common() = default;
    Common(const Common&) = delete;
    Common& operator=(const Common&) = delete;

   private:
    friend class CompiledExpression;
    friend class ExpressionCompiler;
    // The number of the call of `query` over the text of that form, given one if new.
    int call(const FuzzyQuery* query, std::string text_form);
    std::vector<std::shared_ptr<const FuzzyQuery>> queries_;
    std::vector<std::pair<const FuzzyQuery*, std::string>> calls_;  // the query, the text's form
  };
  struct Options {
    // Names whose values stay the same until the next compile (a list's search text): read once.
    std::vector<std::string> stable;
    // When set, calls of `fuzzy_name` with two arguments score with this matcher directly (a
    // pure function, so they may run on any thread); the matcher must outlive the compiled form.
    const FuzzyMatcher* fuzzy = nullptr;
    std::string fuzzy_name = "FuzzyMatch";
    // When set, the queries and calls shared with the other expressions compiled with it (it
    // must outlive them).
    Common* common = nullptr;
  };
  // What one evaluating thread reuses from row to row.
  struct Scratch {
    std::string text;                        // texts being built
    std::optional<FuzzyQuery> query;         // a query that is not constant, as last prepared
    const FuzzyQuery* memo_query = nullptr;  // the last text scored, and its score: a filter
    std::string memo_text;                   // and an order scoring the same text score it once
    int memo_score = 0;
    // The caller's number for the record being evaluated, 0 for none: expressions compiled with
    // one Common and evaluated with the same number over the same record share their scores.
    uint64_t record = 0;
    std::vector<std::pair<uint64_t, int>> scores;  // per shared call: its record, its score
  };

  CompiledExpression() = default;
  static CompiledExpression compile(const Expression& e, const Bindings& bindings,
                                    const Options& options);

  bool ok() const { return expression_.ok(); }
  const Expression& expression() const { return expression_; }
  // True when evaluate() reads only the record image, constants and pure functions, so that
  // several threads may evaluate at once (each with its own Scratch).
  bool concurrent() const { return concurrent_; }
  // Evaluates over `record`, an image of the layout the bound row fields read.
  EvalResult evaluate(const unsigned char* record, Scratch& scratch) const;

  // How one node of the tree is evaluated once compiled.
  struct Slot {
    enum class Kind : uint8_t { plain, constant, row, variable, fuzzy } kind = Kind::plain;
    Value value;                                   // constant: the value
    std::string text;                              // constant: its text
    const RowField* row = nullptr;                 // row: the field
    const Bindings::Variable* variable = nullptr;  // variable: read at each evaluation
    const FuzzyQuery* query = nullptr;             // fuzzy: the prepared query when constant
    int call = -1;                                 // fuzzy: its number in the Common, if shared
    bool record_only = false;      // reads only the record image and constants, calls nothing bound
    std::vector<uint32_t> pieces;  // a join not within another: the parts it joins, in order
  };

 private:
  friend class ExpressionEvaluator;
  friend class ExpressionCompiler;
  // `query` prepared by `matcher`, or the one `common` holds already; kept while compiled.
  const FuzzyQuery* prepare(const std::string& query, const FuzzyMatcher& matcher, Common* common);
  Expression expression_;
  std::vector<Slot> slots_;  // one per node of expression_
  std::vector<std::shared_ptr<const FuzzyQuery>> queries_;
  std::vector<std::shared_ptr<const RowField>> rows_;  // kept alive while compiled
  const FuzzyMatcher* options_fuzzy_ = nullptr;
  const Bindings* bindings_ = nullptr;
  bool concurrent_ = true;
};

// Parses and evaluates `text` once; a parse error becomes the error of the result.
EvalResult evaluate(std::string_view text, const Bindings& bindings);

}  // namespace tarnuvo
