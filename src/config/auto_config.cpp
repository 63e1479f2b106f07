// Automatic configuration on a first run: LORD.EXE is searched for along PATH, \LORD and the
// module directory's ancestors, the module's program must lie in the program's own directory, and
// three questions give the names.
#include "config/auto_config.h"

#include <cstddef>
#include <string>

#include "config/igm_config.h"
#include "console/coded_output.h"
#include "console/keys.h"
#include "console/text_utils.h"
#include "files/file_locks.h"
#include "platform/dos/dos.h"
#include "platform/pc/console.h"
#include "state/program_state.h"

namespace console = platform::console;
namespace dos = platform::dos;

namespace {

// The trailing backslash is needed: LordPath is joined directly to file names, as in LordPath +
// "LORD.EXE".
const char* const kDefaultLordPath = "C:\\INTERNET\\LORD\\";

// Writes the prompt and reads the answer: one space empties the value, an empty line keeps it,
// anything else is taken in upper case.
Text255 Ask(bool blank_line_first, Text255 prompt, Text255 current) {
  if (blank_line_first) WriteBlankLine();
  WriteCodedLn(prompt);
  const Text255 answer = console::ReadLine();
  // Only an answer of exactly one space clears the value, since a bare Enter already means keep
  // it.
  if (answer == " ") return Text255();
  if (answer.empty()) return current;
  return UpperCaseOf(answer);
}

// The warning when the module's program is not beside this one; the program then ends.
[[noreturn]] void CancelForMissingModule() {
  WriteCodedLn("  `@MIREFEN.EXE `!was NOT found, defaulting to`#: ");
  WriteCodedLn("    `$C:\\INTERNET\\LORD\\MIREFEN\\ `!for IGM location.");
  WriteBlankLine();
  WriteCodedLn("          `@WARNING NOTICE: ");
  WriteCodedLn("  `!============================================================ ");
  WriteCodedLn("  `6The IGM Setup process will `%NOT `6work properly unless you have ");
  WriteCodedLn("  `%BOTH `0MIREFEN.EXE `6and `0MIRECFG.EXE `6in the current directory.  ");
  WriteBlankLine();
  WriteCodedLn("  `6  Fix this situation, and then re-run `0MIRECFG.EXE `6again.");
  WriteCodedLn("  `!  Both of the EXE files are inside the `$MRFNWORK.ZIP `!archive.");
  WriteBlankLine();
  WriteCodedLn("  `!Cancelling execution of `0MIRECFG.EXE.");
  console::EndProgram(0);
}

}  // namespace

Text255 LordSearchList(Text255 igm_path) {
  Text255 list;
  for (std::size_t i = 0; i < igm_path.size(); ++i) {
    if (igm_path[i] != '\\') continue;
    list += ';';
    list += igm_path.view().substr(0, i + 1);
  }
  return list;
}

Text255 LordSearchString(Text255 path_variable, Text255 search_list) {
  Text255 search = path_variable;
  search += ";\\LORD;";
  search += search_list;
  return search;
}

void AutoConfigure() {
  console::MoveCursor(1, 19);
  WriteBlankLine();
  WriteCoded("  ");
  WriteCodedLn("  `@**  `!AtTempting Auto-Config `@**");
  WriteBlankLine();
  WriteCodedLn("  `@**  `!Looking for the `@LORD.EXE `!file now. `@**");
  WriteBlankLine();

  const Text255 search = LordSearchString(dos::DosPathVariable(), LordSearchList(IgmPath));
  const Text79 found = dos::FileSearch("LORD.EXE", search);
  if (found.empty()) {
    WriteCodedAt(0, 0, 0, "  `@LORD.EXE `!was not found, defaulting to`#: `$C:\\INTERNET\\LORD\\");
    LordPath = kDefaultLordPath;
  } else {
    // The match may come from an entry without a drive, such as \LORD, so the name is made full
    // before its folder is kept in LordPath.
    const Text79 full = dos::FullPath(found);
    const Text67 directory = dos::SplitPath(full).directory;
    LordPath = directory.view();
    WriteCodedAt(0, 0, 0, "  `@LORD.EXE `!was found in`#: `$" + LordPath);
  }
  WriteBlankLine();

  const Text79 module_directory = StartDir;
  // Checked before the questions and before WriteConfig, so a cancelled run has set LordPath in
  // memory but saved nothing here.
  if (!FileExists(module_directory + "Mirefen.exe")) CancelForMissingModule();
  WriteCodedLn("  `@MIREFEN.EXE `!was found in`#:  `$" + module_directory);

  WriteBlankLine();
  WriteCoded("  ");
  // Each current value goes in as the one to keep on Enter. All three answers must be in their
  // globals before WriteConfig, which is passed nothing.
  BoardName = AskBoardName(BoardName);
  SysopName = AskSysopName(SysopName);
  SysopHandle = AskSysopHandle(SysopHandle);

  WriteConfig();

  // The configuration is written by now whatever this finds. If LORD.EXE is missing, as it can be
  // with the default folder, IsConfigured keeps its earlier value rather than being cleared.
  if (FileExists(LordPath + "LORD.EXE") && FileExists(IgmPath + "MIREFEN.EXE") &&
      FileExists(IgmPath + "MIRECFG.EXE")) {
    IsConfigured = 1;
  }

  WriteBlankLine();
  PausePrompt();
  MenuChoice = 0;
}

// Asks for no blank line first because AutoConfigure has just written one; the other two questions
// bring their own.
Text255 AskBoardName(Text255 current) {
  return Ask(false, "  `$What is your `0BBS Name `%or `0Web-Site Name? `@", current);
}

Text255 AskSysopName(Text255 current) {
  return Ask(true, "  `$What is your `0Sysop Name? `@", current);
}

Text255 AskSysopHandle(Text255 current) {
  return Ask(true, "  `$What is your `0Sysop Handle? `@", current);
}
