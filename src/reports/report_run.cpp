// The report action: the reports written, then shown page by page, and the program's end.
#include "reports/report_run.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "config/igm_config.h"
#include "console/coded_output.h"
#include "console/keys.h"
#include "console/text_utils.h"
#include "files/file_locks.h"
#include "platform/dos/dos.h"
#include "platform/pc/console.h"
#include "platform/run_error.h"
#include "reports/usage_report.h"
#include "reports/version_banner.h"
#include "state/program_state.h"

namespace console = platform::console;

namespace {

// File lines on a screen before the pager stops for a key.
constexpr std::uint8_t kLinesPerScreen = 22;

// Tells why no report can be made without the player database.
void ExplainMissingDatabase() {
  WriteBlankLine();
  WriteCodedLn("  `@ERROR: `!Could not locate `%MirePlay.dat `!IGM player database file.");
  WriteCodedLn("    `!Please make sure you have one before using this menu option.");
  WriteBlankLine();
  WriteCodedLn("    `@NOTE: `!Someone `%MUST `!use the `#Mirefen `!IGM ");
  WriteCodedLn("    `!in a `@LORD `!game so that the `%mireplay.dat `!file is created.");
  WriteBlankLine();
  WriteCodedLn("  `!Since you don't have the file, menu option 1 will not work. ");
  WriteBlankLine();
  WriteCodedLn("    `!So, `$MIRECFG.EXE `!is exiting now.  Goodbye.");
  WriteBlankLine();
}

// One file line without its colour codes, all of it in light cyan, then white for what follows.
// Written in three pieces so that a line near the 255-character limit keeps its last characters.
// `kept` holds the line without its codes: its storage is used again from line to line.
void WriteFileLine(std::string_view line, std::string& kept) {
  // A line without a backtick, as nearly every line of a report is, has no code to take out:
  // it is written as it stands, in the colours the three pieces give it.
  if (line.find('`') == std::string_view::npos) {
    console::SetTextColour(11);
    console::WriteText(line);
    console::SetTextColour(15);
    console::EndLine();
    return;
  }
  WriteCoded("`!");
  StripCodes(line, kept);
  WriteCoded(kept);
  WriteCodedLn("`%");
}

}  // namespace

void RunUsageReports() {
  WriteBlankLine();
  WriteBlankLine();
  WriteBlankLine();
  WriteCodedLn("  `0Clearing Screen in `#5 `0seconds.");
  console::Wait(5000);
  console::ClearScreen();
  WriteBlankLine();

  const Text255 report_file = IgmPath + "MF-Usage.txt";
  if (FileExists(report_file))
    WriteCodedLn("  `$Rewriting the `0Visitors Info Reports `$file `!- `%MF-Usage.txt.");
  else
    WriteCodedLn("  `$Creating the `0Visitors Info Reports `$file `!- `%MF-Usage.txt `%- now.");

  if (!FileExists(IgmPath + "MirePlay.dat")) {
    ExplainMissingDatabase();
    console::EndProgram(0);
  }

  WriteUsageReports();
  WriteBlankLine();
  WriteCodedLn("  `$Finished writing `@" + IgmTitle + "`%'s `0IGM Usage Reports.");
  console::Wait(3000);
  WriteBlankLine();
  console::Wait(2000);
  DisplayTextFile(report_file);
  WriteBlankLine();
  WriteCodedLn("    `0Completed displaying `!IGM Usage Reports `0data on-screen.");
  WriteBlankLine();
  WriteCodedLn("        `$Thanks for using `#Mirefen`%!");
  WriteBlankLine();
  WriteCodedLn("    `!Exiting `$MIRECFG.EXE `!after the Pause statement.");
  WriteBlankLine();
  WriteBlankLine();
  ShowVersionBanner();
  console::Wait(3000);
  console::EndProgram(0);
}

void DisplayTextFile(Text255 name) {
  if (!FileExists(name)) {
    WriteCodedLn("  `@Could not locate file `%" + name + " `@for display.");
  } else {
    WriteCodedLn("     `$Displaying data file in `#5 `$seconds: ");
    WriteCodedLn("       `!Name of file:  `0" + name + " `!");
    console::Wait(5000);
    console::ClearScreen();

    LockFile(name);
    platform::dos::TextReader file;
    platform::CheckIo(file.Open(name), "DisplayTextFile", name);
    std::uint8_t shown = 0;  // file lines and heading rows on the current screen
    // A report may hold millions of lines: each is read into the same storage.
    std::string line;
    std::string kept;
    while (!file.AtEnd()) {
      file.ReadLine(line, 255);
      platform::CheckIo(file.error(), "DisplayTextFile", name);
      ++shown;
      WriteFileLine(line, kept);
      if (shown == kLinesPerScreen) {
        shown = 0;
        WriteCodedLn("  `%Ready to display next screen of data `6...");
        PausePrompt();
        console::ClearScreen();
        WriteCodedLn("     `@Displaying contents of: `%" + name + "`0:");
        WriteBlankLine();
        shown += 2;
      }
    }
    platform::CheckIo(file.Close(), "DisplayTextFile", name);
    UnlockFile(name);
  }
  WriteCodedLn(" `% ");
  console::Wait(5000);
}
