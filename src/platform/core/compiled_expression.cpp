// Compiling an expression: its names resolved once against the bindings of the moment.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/core/casefold.h"
#include "platform/core/expression_impl.h"

namespace tarnuvo {

using namespace expression_internal;

namespace {

// The parts node `n` is made of, as its evaluation reads them.
std::vector<uint32_t> parts_of(const Expression::Node& n) {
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
}

}  // namespace

// Fills a compiled form's slots from its expression's nodes: children come before their parents
// in the node list, so each node is resolved knowing what its parts became.
class ExpressionCompiler {
 public:
  ExpressionCompiler(CompiledExpression& c, const Bindings& bindings,
                     const CompiledExpression::Options& options)
      : c_(c),
        nodes_(c.expression_.nodes_),
        bindings_(bindings),
        options_(options),
        fuzzy_name_(fold_case(options.fuzzy_name)) {
    for (const std::string& name : options.stable) stable_.push_back(fold_case(name));
  }

  void resolve_nodes() {
    c_.slots_.resize(nodes_.size());
    for (uint32_t i = 0; i < nodes_.size(); ++i) resolve(i);
  }

  // Each outermost join of several parts lists them, so that building its text walks no tree.
  void list_join_pieces() {
    auto joins = [&](uint32_t i) {
      return c_.slots_[i].kind == Kind::plain && nodes_[i].op == Op::concat;
    };
    std::vector<char> inner(nodes_.size(), 0);
    for (uint32_t i = 0; i < nodes_.size(); ++i)
      if (joins(i)) inner[nodes_[i].a] = inner[nodes_[i].b] = 1;
    for (uint32_t i = 0; i < nodes_.size(); ++i) {
      if (!joins(i) || inner[i]) continue;
      std::vector<uint32_t> stack{i};
      while (!stack.empty()) {
        const uint32_t j = stack.back();
        stack.pop_back();
        if (joins(j)) {
          stack.push_back(nodes_[j].b);
          stack.push_back(nodes_[j].a);
        } else {
          c_.slots_[i].pieces.push_back(j);
        }
      }
    }
  }

 private:
  using Kind = CompiledExpression::Slot::Kind;
  using Slot = CompiledExpression::Slot;

  bool constant(uint32_t i) const { return c_.slots_[i].kind == Kind::constant; }
  bool record_only(uint32_t i) const { return c_.slots_[i].record_only; }

  void resolve(uint32_t i) {
    const Expression::Node& n = nodes_[i];
    Slot& s = c_.slots_[i];
    switch (n.op) {
      case Op::literal:
        s.kind = Kind::constant;
        s.value = n.literal;
        s.text = n.literal.text();
        s.record_only = true;
        break;
      case Op::name:
        resolve_name(n, s);
        break;
      case Op::call:
        resolve_call(i);
        break;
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

  void resolve_name(const Expression::Node& n, Slot& s) {
    const Bindings::Variable* v = bindings_.find_variable(n.folded);
    if (!v) return;  // unknown: each evaluation says so
    if (v->row) {
      s.kind = Kind::row;
      s.row = v->row.get();
      s.record_only = true;
      c_.rows_.push_back(v->row);
    } else if (std::find(stable_.begin(), stable_.end(), n.folded) != stable_.end()) {
      s.kind = Kind::constant;
      s.value = v->get();
      s.text = s.value.text();
      s.record_only = true;
    } else {
      s.kind = Kind::variable;
      s.variable = v;
      c_.concurrent_ = false;
    }
  }

  void resolve_call(uint32_t i) {
    const Expression::Node& n = nodes_[i];
    Slot& s = c_.slots_[i];
    const bool all_constant =
        std::all_of(n.args.begin(), n.args.end(), [&](uint32_t a) { return constant(a); });
    if (n.builtin != Builtin::none) {
      s.record_only =
          std::all_of(n.args.begin(), n.args.end(), [&](uint32_t a) { return record_only(a); });
      if (all_constant) fold(i);
      return;
    }
    if (options_.fuzzy && n.folded == fuzzy_name_ && n.args.size() == 2 &&
        bindings_.find_function(n.folded)) {
      resolve_fuzzy(n, s);
      return;
    }
    // Another bound function may read anything: it runs on the owner's thread only.
    if (bindings_.find_function(n.folded)) c_.concurrent_ = false;
  }

  // FuzzyMatch scored with the compile's matcher; a constant query prepared once, and shared
  // through the Common with the text it scores when that text is the record's.
  void resolve_fuzzy(const Expression::Node& n, Slot& s) {
    s.kind = Kind::fuzzy;
    if (!constant(n.args[0])) return;
    s.query = c_.prepare(c_.slots_[n.args[0]].text, *options_.fuzzy, options_.common);
    s.record_only = record_only(n.args[1]);
    if (options_.common && s.record_only) {
      std::string text_form;
      form(n.args[1], text_form);
      s.call = options_.common->call(s.query, std::move(text_form));
    }
  }

  // Every part is a constant: works it out now; an error is left to each evaluation.
  void fold(uint32_t i) {
    EvalResult r = ExpressionEvaluator(c_, nullptr, scratch_).eval(i);
    if (!r.ok()) return;
    Slot& s = c_.slots_[i];
    s.kind = Kind::constant;
    s.text = r.value.text();
    s.value = std::move(r.value);
    s.record_only = true;
  }

  // The written form of a part made of the record and constants alone: equal forms give equal
  // values over the same record.
  void form(uint32_t i, std::string& out) const {
    const Slot& s = c_.slots_[i];
    const Expression::Node& n = nodes_[i];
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
    for (uint32_t p : parts_of(n)) form(p, out);
    out += ')';
  }

  CompiledExpression& c_;
  const std::vector<Expression::Node>& nodes_;
  const Bindings& bindings_;
  const CompiledExpression::Options& options_;
  std::vector<std::string> stable_;      // folded
  const std::string fuzzy_name_;         // folded
  CompiledExpression::Scratch scratch_;  // for working out constant parts
};

CompiledExpression CompiledExpression::compile(const Expression& e, const Bindings& bindings,
                                               const Options& options) {
  CompiledExpression c;
  c.expression_ = e;
  c.options_fuzzy_ = options.fuzzy;
  c.bindings_ = &bindings;
  if (!e.ok()) return c;
  ExpressionCompiler compiler(c, bindings, options);
  compiler.resolve_nodes();
  compiler.list_join_pieces();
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
