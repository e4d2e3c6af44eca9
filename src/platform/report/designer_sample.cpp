// The designer's sample preview: the layout printed over three lines of sample values.
#include <cctype>

#include "platform/core/datetime.h"
#include "platform/report/designer.h"
#include "platform/report/runtime_report.h"

namespace tarnuvo::report {
namespace {

// The preview's run: three sample lines.
class SampleReport : public RuntimeReport {
 protected:
  // Builds the designer's preview from a RuntimeReport whose FetchNext sets code 0 for the first
  // three fetches and 1 after that. sample_value picks today's date for a picture starting @d; for
  // @n, @p or @e it picks 1234.5 when the picture has a point and 1001 when it has none; otherwise
  // it uses the row text. sample_pages binds each kind 2 entry to its value, runs PROCESSDATA and
  // returns the preview pages.
  void FetchNext() override { FETCHERRORCODE = fetched_++ < 3 ? 0 : 1; }

 private:
  int fetched_ = 0;
};

}  // namespace

Value sample_value(const DictionaryEntry& e) {
  std::string p = e.picture;
  for (char& c : p) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (p.rfind("@d", 0) == 0) return Value(today());
  if (p.rfind("@n", 0) == 0 || p.rfind("@p", 0) == 0 || p.rfind("@e", 0) == 0) {
    if (p.find('.') != std::string::npos) return Value(Dec::from_double(1234.5, 2));
    return Value(1001);
  }
  return Value(dictionary_row_text(e));
}

Document sample_pages(const Layout& layout, const std::string& level_string) {
  SampleReport sample;
  sample.REPORT = layout;
  for (const DictionaryEntry& e : parse_dictionary(level_string)) {
    if (e.kind != 2) continue;
    const Value v = sample_value(e);
    sample.bindings().bind(e.name, [v] { return v; });
  }
  sample.PROCESSDATA();
  return std::move(sample.PRINTPREVIEWQUEUE);
}

}  // namespace tarnuvo::report
