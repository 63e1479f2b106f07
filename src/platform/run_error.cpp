#include "platform/run_error.h"

#include <string>

#include "platform/console.h"
#include "platform/dos.h"
#include "platform/front_end.h"

namespace platform {

void RunError(int error, std::string_view place) {
  // Text not yet in place is given up, so that no file is left with part of it.
  dos::AbandonOpenWriters();
  std::string report = "Runtime error " + std::to_string(error) + " at ";
  report.append(place);
  report.push_back('.');
  if (console::CursorColumn() != 1) console::EndLine();
  console::WriteText(report);
  console::EndLine();
  CurrentFrontEnd().ReportError(report);
  // Why a name was refused, where the error number alone does not say (a link not followed).
  if (const std::string& note = dos::RefusalNote(); !note.empty())
    CurrentFrontEnd().ReportError("MIRECFG.EXE: " + note);
  console::EndProgram(error);
}

void CheckIo(int error, std::string_view routine, std::string_view dos_name) {
  if (error == 0) {
    dos::ClearRefusalNote();
    return;
  }
  std::string place(routine);
  place.push_back(' ');
  place.append(dos_name);
  RunError(error, place);
}

}  // namespace platform
