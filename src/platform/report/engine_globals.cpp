/*
 * Defines the single process-wide FRB instance, with its fixed-size text fields starting empty.
 */
#include "platform/report/engine_globals.h"

namespace tarnuvo::report {

EngineGlobals::EngineGlobals() {
  REPORTFILENAME.clear();
  REPORTSEARCHPATH.clear();
  USERNAME.clear();
  COMPANYNAME.clear();
  LIBLANGUAGE.clear();
}

EngineGlobals FRB;

}  // namespace tarnuvo::report
