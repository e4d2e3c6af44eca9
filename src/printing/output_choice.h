// The output choice of a print: the printer, an RTF file, a PDF file or the document view, with
// whether to preview first and whether to open the written file. One OutputSelector per run of a
// print procedure; the choice is remembered in the procedure's section of the settings file
// ("Target:Selected": 1 the printer, then the targets in the order added; "Target:OpenFileOption").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarnuvo {
class IniFile;
}

namespace tarnuvo::printing {

// One output target offered beside the printer.
struct OutputTarget {
  std::string name;  // "RTF", "PDF", "DOC"
  std::string icon;  // "~EXP_RTF.ICO"
};

// The standard targets in their order: RTF, PDF, DOC.
std::vector<OutputTarget> standard_targets();

struct OutputSelector {
  uint8_t HORIZONTAL = 6;  // most choices in one row
  uint8_t STRETCH = 1;     // 1: fit the row length to the number of choices
  uint8_t WITHPRINTER = 0;
  uint8_t PRINTSELECTED = 0;
  int PLUGINSELECTED = 0;             // the chosen target: 1-based position in QPLUGIN, 0 none
  std::vector<OutputTarget> QPLUGIN;  // offered targets, in the order added
  uint8_t OPENFILE = 0;
  std::string OUTPUTFILENAME;
  IniFile* INIMANAGER = nullptr;  // the settings file; none: nothing read or written
  std::string SECTION;            // the procedure's section ("Print_Invoice")
};

// How many choices stand in one row of the window for `choices` choices.
int output_columns(int horizontal, bool stretch, int choices);

// Shows "Please select an Output" and answers 1 (OK) or 0 (cancelled). Without a window when the
// printer is the only choice, or when there is no printer and exactly one target. On OK sets the
// selector's choice and FRB.SKIPPREVIEW and writes the two settings; on cancel changes nothing.
int ChooseOutput(OutputSelector& selector, bool with_printer);

}  // namespace tarnuvo::printing
