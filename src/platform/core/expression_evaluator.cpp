// The evaluator: a syntax tree's value over the bindings of the moment, or over a compiled form
// and a record image.
#include <algorithm>

#include "platform/core/expression_impl.h"

namespace tarnuvo {

using namespace expression_internal;

// Computes a node's value by recursing over its children's indices, in one of two modes. Over an
// Expression with Bindings, names and non-built-in functions are looked up by folded name at each
// evaluation. Over a CompiledExpression, per-node slots let constants, fields read from record_
// and variables return directly; concatenations are flattened by append into one string, and
// FuzzyMatch goes through fuzzy, which caches scores in the shared Scratch. Calls check argument
// counts, then either evaluate one CHOOSE argument or evaluate all arguments before a bound
// function or call_builtin. The first child error propagates unchanged.
EvalResult ExpressionEvaluator::eval(uint32_t i) {
  const Expression::Node& n = e_.nodes_[i];
  // Slots are indexed like nodes; a plain slot falls through to the ordinary evaluation below.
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
    // A chain such as a & b & c is written into one string instead of building a text at each
    // level.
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
      // Without bindings, every name is unknown.
      const Bindings::Variable* v = b_ ? b_->find_variable(n.folded) : nullptr;
      if (!v) return error_at(n, "unknown name " + n.name);
      return EvalResult{v->get(), {}};
    }
    case Op::call:
      return call(n);
    case Op::and_:
    case Op::or_: {
      EvalResult l = eval(n.a);
      if (!l.ok()) return l;
      bool lt = is_true(l.value);
      // Short-circuit: AND with a false left side, or OR with a true one, returns without
      // evaluating the right side. Results are always 1 or 0.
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
  // Both operands are evaluated, left first, and the first error is returned.
  EvalResult l = eval(n.a);
  if (!l.ok()) return l;
  EvalResult r = eval(n.b);
  if (!r.ok()) return r;
  const Value& x = l.value;
  const Value& y = r.value;
  switch (n.op) {
    // Reached only without a compiled form, since compiled concatenations were handled above.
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
      // Every remaining operator is arithmetic on the operands' numbers.
      return arithmetic(n, x.number(), y.number());
  }
}

// Compiled only: appends the text of node i to `out` as eval(i).value.text() would give it,
// joins without building their parts; false with the error in `err`.
bool ExpressionEvaluator::append(uint32_t i, std::string& out, EvalResult& err) {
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
    // Without a flattened pieces list, the two children are appended in turn. With one, each
    // operand of the chain is handled here, recursing only for kinds that need evaluation.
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
  // Any other node is evaluated in full and its value written as text, with numbers in plain form.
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
EvalResult ExpressionEvaluator::fuzzy(const Node& n, const CompiledExpression::Slot& s) {
  CompiledExpression::Scratch& sc = *scratch_;
  // This is a per-record cache: scores[call] pairs the record the score was computed for with that
  // score. New entries are {0, 0} and record 0 is never looked up, so an unfilled entry cannot
  // appear current.
  if (s.call >= 0 && sc.record != 0) {
    // Scored over this record already, by this expression or another of the Common.
    const auto call = static_cast<size_t>(s.call);
    if (sc.scores.size() <= call) sc.scores.resize(call + 1, {0, 0});
    if (sc.scores[call].first == sc.record)
      return EvalResult{number_value(sc.scores[call].second), {}};
    // The text argument is appended at the end of the shared buffer and cut back to mark
    // afterwards, on error too, so whatever the buffer held before is preserved.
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
  // A null slot query means the query argument is not fixed; it is evaluated on every call and
  // prepared again only when its text changes.
  const FuzzyQuery* q = s.query;
  if (!q) {
    EvalResult r = eval(n.args[0]);
    if (!r.ok()) return r;
    std::string text = r.value.text();
    if (!sc.query || sc.query->text() != text) {
      sc.query = c_->options_fuzzy_->prepare(text);
      // The new query may occupy the old one's address, so the memo is cleared rather than trusted
      // by pointer.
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
  // This is a one-entry memo: the same query over the same text reuses the last score.
  if (sc.memo_query != q || sc.memo_text != t) {
    sc.memo_score = q->score(t);
    sc.memo_text.assign(t);
    sc.memo_query = q;
  }
  sc.text.resize(mark);
  return EvalResult{number_value(sc.memo_score), {}};
}

EvalResult ExpressionEvaluator::arithmetic(const Node& n, const Dec& a, const Dec& b) {
  switch (n.op) {
    case Op::add:
      return checked(a + b);
    case Op::sub:
      return checked(a - b);
    case Op::mul:
      return checked(a * b);
    case Op::div: {
      if (b.is_zero()) return error_at(n, "division by zero");
      // Quotients keep at least 9 decimals, more if an operand has more, up to kMaxScale; 1 / 3 is
      // computed to 9 places.
      int scale = std::min(Dec::kMaxScale, std::max({9, a.scale(), b.scale()}));
      auto q = a.divided_by(b, scale);
      if (!q) return error_at(n, "division by zero");
      return checked(*q);
    }
    case Op::mod: {
      if (b.is_zero()) return error_at(n, "division by zero");
      // Both operands are brought to the larger scale so their mantissas are comparable integers:
      // 7.5 % 2 becomes 75 % 20 = 15 at scale 1, that is 1.5.
      int s = std::max(a.scale(), b.scale());
      Dec x = a.rounded(s), y = b.rounded(s);
      if (x.overflowed() || y.overflowed()) return error_at(n, "number too large");
      return checked(Dec::scaled(x.mantissa() % y.mantissa(), s));
    }
    default:
      return error_at(n, "unknown operator");
  }
}

EvalResult ExpressionEvaluator::call(const Node& n) {
  const size_t argc = n.args.size();
  const Bindings::BoundFunction* bound = nullptr;
  size_t min_args = n.min_args, max_args = n.max_args;
  // A name missing from the built-in table is looked up among the bindings' functions, which
  // supply their own argument bounds.
  if (n.builtin == Builtin::none) {
    bound = b_ ? b_->find_function(n.folded) : nullptr;
    if (!bound) return error_at(n, "unknown function " + n.name);
    min_args = bound->min_args;
    max_args = bound->max_args;
  }
  if (argc < min_args || argc > max_args) {
    // For example, SUB with two arguments reads "takes 3 arguments, not 2", CHOOSE reads "2 or
    // more" and INSTRING reads "2 to 4".
    std::string expected = min_args == max_args ? std::to_string(min_args)
                           : max_args == SIZE_MAX
                               ? std::to_string(min_args) + " or more"
                               : std::to_string(min_args) + " to " + std::to_string(max_args);
    return error_at(n, n.name + " takes " + expected + " arguments, not " + std::to_string(argc));
  }
  if (n.builtin == Builtin::choose) {
    EvalResult sel = eval(n.args[0]);
    if (!sel.ok()) return sel;
    int64_t k = count_of(sel.value);
    // Only the selector and the chosen argument are evaluated. CHOOSE(2, 'a', 'b', 'c') gives 'b',
    // while a selector below 1 or past the last argument, such as 9, picks the last one, 'c'.
    size_t pick = (k >= 1 && static_cast<uint64_t>(k) < argc) ? static_cast<size_t>(k) : argc - 1;
    return eval(n.args[pick]);
  }
  std::vector<Value> args;
  args.reserve(argc);
  // Arguments are evaluated in order, and the first error stops the call.
  for (uint32_t a : n.args) {
    EvalResult r = eval(a);
    if (!r.ok()) return r;
    args.push_back(std::move(r.value));
  }
  if (bound) {
    EvalResult r = bound->call(args);
    // Errors from bound functions are prefixed with the function's name as written.
    if (!r.ok()) r.error = n.name + ": " + r.error;
    return r;
  }
  return call_builtin(n, args);
}

EvalResult Expression::evaluate(const Bindings& bindings) const {
  // A text that failed to parse has no tree, so its parse message is returned instead.
  if (error_) return EvalResult::failure(error_->message);
  return ExpressionEvaluator(*this, bindings).eval(root_);
}

}  // namespace tarnuvo
