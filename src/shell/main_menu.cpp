// The main menu: drawn, an option chosen and its action run, until Quit.
#include "shell/main_menu.h"

#include "config/config_editor.h"
#include "console/coded_output.h"
#include "console/option_selector.h"
#include "console/keys.h"
#include "lord/install.h"
#include "lord/uninstall.h"
#include "platform/pc/console.h"
#include "reports/report_run.h"
#include "state/program_state.h"

namespace console = platform::console;

namespace {

enum MenuOption : std::uint8_t { kConfigure = 0, kInstall, kUninstall, kReports, kQuit };

// One of the module's credit lines, in the frame the menu gives them.
Text255 CreditLine(const char* words) {
  return Text255("  `%-=-=-`0[ " + Text255(words) + "`0]`%-=-=-");
}

// Writes a coded line starting at the given screen position.
void WriteLineAt(int column, int row, Text255 text) {
  console::MoveCursor(column, row);
  WriteCodedLn(text);
}

// The farewell after Q or Esc, written below the menu where the selector left the cursor.
void QuitSequence() {
  WriteBlankLine();
  WriteBlankLine();
  // Row 26 exists only on a taller screen; on 25 rows the cursor stays where it is.
  console::MoveCursor(1, 26);
  console::SetTextColour(15);
  WriteCodedLn("        `$Thanks for using `#Mirefen`%!");
  ShowCursor();
  console::RestoreStartColours();
  WriteBlankLine();
  console::Wait(3000);
}

}  // namespace

void DrawMainMenu() {
  console::ClearScreen();
  WriteBlankLine();
  WriteBlankLine();
  WriteCodedLn("     `%-=-=-=-= `0[ `!M`#irefen `%Config`$" + VersionText + " `0]`%-=-=-=-");
  WriteBlankLine();
  WriteLineAt(10, 5, " `$(`0C`$)`%- `0Configure `!" + IgmTitle + "  `@<-- Do this first");
  WriteLineAt(10, 6, " `$(`0I`$)`%- `0Install `!" + IgmTitle);
  WriteLineAt(10, 7, " `$(`0U`$)`%- `0Un-Install `!" + IgmTitle);
  WriteLineAt(10, 8, " `$(`!R`$)`%- `!Create/Update `0IGM Usage Reports `!disk file.");
  WriteLineAt(10, 9, " `$(`0Q`$)`%- `0Quit `$MIRECFG.EXE `%IGM Config program. ");
  WriteBlankLine();
  WriteBlankLine();
  WriteLineAt(8, 12, CreditLine("`!Mirefen`0, a `@LORD `0in-game module, by `$the Mirefen team "));
  WriteBlankLine();
  WriteLineAt(8, 15, CreditLine("`$MIRECFG`0, its set-up program, by `$the Mirefen team "));
  WriteLineAt(8, 17, CreditLine("`0Mirefen and MIRECFG are copyright `$the Mirefen team "));
  WriteLineAt(8, 18, CreditLine("`0All rights reserved by `$the Mirefen team "));
  console::MoveCursor(5, 21);
  if (IsInstalled == 1)
    WriteCodedLn("  `0NOTE:  `!The IGM is installed in your LORD Game at this time. ");
}

void MainMenu() {
  for (;;) {
    DrawMainMenu();
    console::SetTextColour(15);
    HideCursor();
    MenuChoice = 0;
    ChooseOption(8, 5, "CIURQ", MenuChoice);
    switch (MenuChoice) {
      case kConfigure:
        DrawEditorScreen();
        EditConfiguration();
        break;
      case kInstall:
        InstallIgm();
        break;
      case kUninstall:
        UninstallIgm();
        break;
      case kReports:
        RunUsageReports();
      case kQuit:
      default:
        QuitSequence();
        return;
    }
  }
}
