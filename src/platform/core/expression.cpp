// Expressions: the truth and order of values, an Expression's own members, evaluate() once.
// The parts live beside it: the bindings (expression_bindings.cpp), the built-in functions
// (expression_builtins.cpp), the parser (expression_parser.cpp), the evaluator
// (expression_evaluator.cpp) and the compiler (compiled_expression.cpp); expression_impl.h holds
// what they share.
#include "platform/core/expression.h"

#include "platform/core/expression_impl.h"

namespace tarnuvo {

using namespace expression_internal;

// ---------------------------------------------------------------------------------------------
// Values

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
// Expression

Expression::Expression() = default;
Expression::~Expression() = default;
Expression::Expression(const Expression&) = default;
Expression::Expression(Expression&&) noexcept = default;
Expression& Expression::operator=(const Expression&) = default;
Expression& Expression::operator=(Expression&&) noexcept = default;

EvalResult evaluate(std::string_view text, const Bindings& bindings) {
  return Expression::parse(text).evaluate(bindings);
}

}  // namespace tarnuvo
