#include "lord/add_on_list.h"

#include <cstdint>
#include <string>
#include <utility>

#include "config/igm_config.h"
#include "console/coded_output.h"
#include "console/prompts.h"
#include "console/text_utils.h"
#include "files/file_locks.h"
#include "platform/dos/dos.h"
#include "platform/run_error.h"
#include "state/program_state.h"

namespace dos = platform::dos;

namespace {

constexpr std::string_view kProgramName = "MIREFEN *";

// The comment header of a new list, as LORD ships it.
constexpr std::string_view kHeader[] = {
    ";-=-=-=-= LORD'S INTERNAL 3RD PARTY SOFTWARE OPTION =-=-=-",
    ";EXAMPLE OF CORRECT USAGE:",
    ";C:\\LORD\\3RD\\PROGRAM.EXE <PARMS>  ---  WILL HAVE LORD.EXE INTERJECT NODE #)",
    ";`9NAME `3AS `3IT `2APPEARS `%TO `2USERS",
    ";(YES, TWO LINES ARE NEEDED FOR EACH APP)",
};

bool IsProgramLineOf(std::string_view line, std::string_view directory) {
  return line.size() == directory.size() + kProgramName.size() && line.starts_with(directory) &&
         line.ends_with(kProgramName);
}

}  // namespace

bool IsIgmProgramLine(std::string_view line) {
  return IsProgramLineOf(line, IgmPath.view()) || IsProgramLineOf(line, StartDir.view());
}

bool IsEntryLine(std::string_view line) {
  return !line.empty() && line.front() != ';';
}

ListLineRole ListPairing::RoleOf(std::string_view line) {
  if (!IsEntryLine(line)) return ListLineRole::kOutsideEntries;
  expect_program_line_ = !expect_program_line_;
  return expect_program_line_ ? ListLineRole::kNameLine : ListLineRole::kProgramLine;
}

void CreateThirdPartyFile() {
  ThirdPartyFile = LordPath + "3RDPARTY.DAT";
  LockFile(ThirdPartyFile);
  WriteCodedLn("`0    Creating new `@3rdparty.dat `0file in your `@LORD `0directory.");
  dos::TextWriter list;
  // Made only where the list is missing: one that is there after all is never written over.
  platform::CheckIo(list.CreateNew(ThirdPartyFile), "CreateThirdPartyFile", ThirdPartyFile);
  for (std::string_view line : kHeader)
    platform::CheckIo(list.WriteLine(line), "CreateThirdPartyFile", ThirdPartyFile);
  platform::CheckIo(list.Close(), "CreateThirdPartyFile", ThirdPartyFile);
  UnlockFile(ThirdPartyFile);
  WriteCodedLn("      `!File used:  `$" + ThirdPartyFile);
  WriteBlankLine();
  WriteCodedLn("      `%Finished creation of a new `$3rdparty.dat `@LORD `%data file.");
  WriteCodedLn("    `0========================================================= ");
}

bool FindIgmEntry() {
  bool found = false;
  ListPairing pairing;
  std::int16_t count = 0;

  WriteCodedLn("  `%Examining 3RDPARTY.DAT file ...");
  WriteBlankLine();
  WriteCodedLn("  `!Searching for IGM entry:  `$" + IgmPath);
  WriteBlankLine();

  ThirdPartyFile = LordPath + "3RDPARTY.DAT";
  if (!FileExists(ThirdPartyFile)) {
    WriteCodedLn("  `@ERROR:  `!Could not find your `%3RDPARTY.DAT `!file.");
    WriteBlankLine();
    CreateThirdPartyFile();
    PausePrompt();
  }

  LockFile(ThirdPartyFile);
  dos::TextReader list;
  platform::CheckIo(list.Open(ThirdPartyFile), "FindIgmEntry", ThirdPartyFile);
  std::string line;
  Text255 shown;
  while (!list.AtEnd()) {
    list.ReadLine(line, kListLineLength);
    platform::CheckIo(list.error(), "FindIgmEntry", ThirdPartyFile);
    switch (pairing.RoleOf(line)) {
      case ListLineRole::kOutsideEntries:
        break;
      case ListLineRole::kProgramLine:
        if (IsIgmProgramLine(line)) found = true;
        break;
      case ListLineRole::kNameLine:
        count = static_cast<std::int16_t>(count + 1);
        // Put together in place: a list may hold millions of entries.
        shown = "  `#(`%";
        shown += NumberText(count).view();
        shown += "`#)`2 ";
        shown += line;
        WriteCodedAt(1, 0, 0, std::move(shown));
        break;
    }
  }
  platform::CheckIo(list.Close(), "FindIgmEntry", ThirdPartyFile);
  UnlockFile(ThirdPartyFile);
  return found;
}
