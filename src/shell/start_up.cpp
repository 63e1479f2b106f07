// Start-up: the configuration summary and the main menu, or the first-run choices; the whole
// interactive run.
#include "shell/start_up.h"

#include <string>

#include "config/auto_config.h"
#include "config/copy_config.h"
#include "config/igm_config.h"
#include "config/program_folder.h"
#include "console/coded_output.h"
#include "console/keys.h"
#include "console/option_selector.h"
#include "console/text_utils.h"
#include "platform/pc/console.h"
#include "reports/version_banner.h"
#include "shell/main_menu.h"
#include "state/program_state.h"

namespace console = platform::console;

namespace {

// Writes a line at the cursor through the positioned writer, ending the line.
void WriteLineAtCursor(Text255 text) {
  WriteCodedAt(0, 0, 0, text);
}

// The summary of a configuration file found in the program's directory, then the main menu.
void ShowConfigurationAndRunMenu() {
  ShowVersionHeading();
  WriteCodedLn("    `!Reading current data from `#Mirefen.CFG `!file now `%...");
  WriteBlankLine();
  WriteCodedLn("    `%Using file:  `0" + ConfigFile);
  WriteBlankLine();
  ReadConfigAtStartUp();
  console::Wait(4000);
  WriteCodedLn("    `0Finished reading configuration data.  Your current info is: ");
  WriteBlankLine();
  WriteCodedLn("    `0Lord Path is:    `!" + LordPath);
  WriteCodedLn("    `0Board Name is:   `!" + BoardName);
  WriteCodedLn("    `0IGM Dir. Path:   `!" + IgmPath);
  WriteCodedLn("    `0Sysop Handle:    `!" + SysopHandle);
  WriteCodedLn("    `0Sysop Name is:   `!" + SysopName);
  WriteCodedLn("    `0Max Visits/Day:  `!" + NumberText(MaxVisits));
  WriteBlankLine();
  WriteCodedLn("  `%" + std::string(63, '-') + " ");
  WriteCodedLn("  `!NOTE: `0If `%*ANY* `0value shown above is missing, or incorrect, you ");
  WriteCodedLn("  `0should immediately fix the errors in the `$Configuration Editor. ");
  WriteBlankLine();
  console::Wait(2000);
  WriteCodedLn("    `%Running `!Main IGM Setup Menu `%next.");
  WriteBlankLine();
  PausePrompt();
  IsConfigured = 1;
  MainMenu();
}

// The screen of a first run, when no configuration file was found.
void DrawFirstRunScreen() {
  console::ClearScreen();
  WriteBlankLine();
  WriteBlankLine();
  console::WriteText("  ");
  WriteAlertStars();
  WriteCoded("  `!Welcome to the `#Mirefen `!IGM Config Program.");
  WriteAlertStars();
  console::SetTextColour(15);
  WriteBlankLine();
  WriteBlankLine();
  WriteCoded("      `#WARNING:  `%ERROR READING `!MIREFEN.CFG `%FILE ");
  WriteAlertStars();
  WriteBlankLine();
  WriteBlankLine();
  WriteCodedLn("  `%This could be because `!MIREFEN.CFG `%was not found in the ");
  WriteCodedLn("  current directory, or because you have not yet created one.");
  WriteBlankLine();
  WriteLineAtCursor("  `#(`0If you are setting up `!M`#irefen `%IGM `#)");
  WriteLineAtCursor("  `0for the first time, `%use the `#\"A\" `0menu option!`#)");
  WriteBlankLine();
  WriteLineAtCursor("  `%Here are your choices`#:");
  WriteBlankLine();
  WriteLineAtCursor("  `#(`%A`#) `%Create a NEW `!MIREFEN.CFG `%file with defaults `#)");
  WriteLineAtCursor("       `#(`%auto-detects the IGM/LORD directory paths`#)");
  WriteLineAtCursor(
      "  `#(`%B`#) `%Copy `!MIREFEN.CFG `%from another `@LORD `%game running `!MRFN.");
  WriteLineAtCursor("  `#(`%C`#) `%Return to DOS, and forget the whole thing.");
}

// The first-run choices: automatic configuration, a copy of another game's file, or leaving.
void RunFirstRun() {
  DrawFirstRunScreen();
  ChooseOption(1, 12, "ABC", MenuChoice);
  switch (MenuChoice) {
    case 0:
      AutoConfigure();
      MainMenu();
      break;
    case 1:
      CopyConfiguration();
      MainMenu();
      break;
    default:
      console::MoveCursor(1, 17);
      WriteBlankLine();
      WriteBlankLine();
      ShowCursor();
      break;
  }
}

}  // namespace

void StartUp() {
  if (LocateConfiguration()) {
    ShowConfigurationAndRunMenu();
  } else {
    RunFirstRun();
  }
}

void RunProgram() {
  StartProgramState();
  StartUp();
  ShowVersionBanner();
  console::EndProgram(0);
}
