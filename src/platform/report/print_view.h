// The print view: the records of one data file that a report prints, selected by a filter and
// put in order by a list of expressions.
//
// ORDER is a comma-separated list of expressions, each optionally led by "+" (ascending, the
// default) or "-" (descending); records equal in every expression keep the order in which the
// view read them. FILTER is an expression over the bound names; a record is delivered when it is
// true. A record whose evaluation fails is left out, and the first failure is kept for one
// message. When the filter is a condition "<field> = <value>" (alone or joined to others by AND)
// on the first component of one of the file's keys, and the value does not depend on the file's
// own fields, the view reads only that key's range instead of the whole file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/expression.h"
#include "platform/data/file_manager.h"

namespace tarnuvo::report {

class PrintView {
 public:
  // `file` is open; `bindings` names the file's fields over its record buffer (and whatever
  // else the filter and order use). Both must outlive the view.
  PrintView(data::FileManager& file, const Bindings& bindings);

  // Selects and orders the records. Answers the storage error code (0 = ok). An order
  // expression that does not parse is left out (order_error() says which).
  int open(const std::string& order, const std::string& filter);
  // Reads the next record into the file's buffer: 0, or storage::kRecordNotAvailable at the end.
  int next();
  void close();

  // The first filter failure (parse or evaluation); empty when none.
  const std::string& filter_error() const { return filter_error_; }
  const std::string& order_error() const { return order_error_; }
  // Whether the last open read a key range rather than the whole file.
  bool used_key_range() const { return used_key_; }

  // The parts of an ORDER text, split at the commas outside quotes and parentheses.
  struct OrderPart {
    std::string expression;
    bool descending = false;
  };
  static std::vector<OrderPart> split_order(const std::string& order);

 private:
  // The order's expressions that parse, each with its direction.
  struct OrderBy {
    std::vector<Expression> expressions;
    std::vector<bool> descending;
  };
  OrderBy parse_order(const std::string& order);
  // The key whose range the filter selects (its condition in `range_condition`), or -1.
  int key_range(const std::string& filter, Expression& range_condition);
  void sort_images(const OrderBy& by);
  bool accept();
  int read_all(int key, const Expression* range_condition);

  data::FileManager& file_;
  const Bindings& bindings_;
  Expression filter_;
  bool has_filter_ = false;
  std::vector<std::string> images_;
  size_t next_ = 0;
  std::string filter_error_;
  std::string order_error_;
  bool used_key_ = false;
};

}  // namespace tarnuvo::report
