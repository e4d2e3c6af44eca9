// Compiling an expression: its names resolved once against the bindings of the moment.
#include <algorithm>
#include <functional>

#include "platform/core/casefold.h"
#include "platform/core/expression_impl.h"

namespace tarnuvo {

using namespace expression_internal;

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

}  // namespace tarnuvo
