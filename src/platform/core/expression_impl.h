// The inside of an expression, shared by its parts: the syntax tree the parser builds
// (expression_parser.cpp), the built-in functions (expression_builtins.cpp), the evaluator over
// bindings or a compiled form (expression_evaluator.cpp) and the compiler
// (compiled_expression.cpp). Internal to core.
//
// The tree is a list of nodes, children before their parents; a node names its children by their
// places in the list. Evaluation recurses once per level, so the parser bounds the tree's depth.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/expression.h"

namespace tarnuvo {

namespace expression_internal {

inline bool is_blank_text(std::string_view t) { return clip(t).empty(); }

inline Value number_value(int64_t n) { return Value(Dec::of(n)); }
inline Value truth(bool b) { return number_value(b ? 1 : 0); }

// A number result, or the overflow error.
inline EvalResult checked(const Dec& d) {
  if (d.overflowed()) return EvalResult::failure("number too large");
  return EvalResult{Value(d), {}};
}

// A count argument (length, position, step) as an int64, saturated.
inline int64_t count_of(const Value& v) { return v.number().to_int(); }

// Names and keywords as the grammar writes them.
inline bool is_keyword(std::string_view folded) {
  return folded == "and" || folded == "or" || folded == "not";
}
inline bool name_start(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
inline bool name_char(char c) { return name_start(c) || (c >= '0' && c <= '9') || c == ':'; }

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

// The built-in function of that folded name; null for none.
const BuiltinInfo* find_builtin(const std::string& folded);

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

}  // namespace expression_internal

struct Expression::Node {
  using Op = expression_internal::Op;
  using Builtin = expression_internal::Builtin;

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

namespace expression_internal {

// An evaluation error of node `n`, with its position.
inline EvalResult error_at(const Expression::Node& n, const std::string& what) {
  return EvalResult::failure(what + " at position " + std::to_string(n.pos));
}

// The built-in function of call node `n` over its evaluated arguments (their number checked).
// CHOOSE is the evaluator's: it evaluates only the argument it picks.
EvalResult call_builtin(const Expression::Node& n, const std::vector<Value>& args);

}  // namespace expression_internal

// Evaluates the nodes of an expression's tree.
class ExpressionEvaluator {
 public:
  ExpressionEvaluator(const Expression& e, const Bindings& b) : e_(e), b_(&b) {}
  // Over a compiled form: its slots decide how names, constants and FuzzyMatch are read.
  ExpressionEvaluator(const CompiledExpression& c, const unsigned char* record,
                      CompiledExpression::Scratch& scratch)
      : e_(c.expression_), b_(c.bindings_), c_(&c), record_(record), scratch_(&scratch) {}

  EvalResult eval(uint32_t i);

 private:
  using Node = Expression::Node;

  bool append(uint32_t i, std::string& out, EvalResult& err);
  EvalResult fuzzy(const Node& n, const CompiledExpression::Slot& s);
  EvalResult arithmetic(const Node& n, const Dec& a, const Dec& b);
  EvalResult call(const Node& n);

  const Expression& e_;
  const Bindings* b_ = nullptr;
  const CompiledExpression* c_ = nullptr;
  const unsigned char* record_ = nullptr;
  CompiledExpression::Scratch* scratch_ = nullptr;
};

}  // namespace tarnuvo
