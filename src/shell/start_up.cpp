// Start-up: the configuration summary and the main menu, or the first-run choices; the whole
// interactive run.
#include "shell/start_up.h"

#include <cstddef>
#include <string>
#include <string_view>

#include "config/auto_config.h"
#include "config/copy_config.h"
#include "config/igm_config.h"
#include "config/program_folder.h"
#include "console/coded_output.h"
#include "console/keys.h"
#include "console/option_selector.h"
#include "console/text_utils.h"
#include "platform/dos/dos.h"
#include "platform/front_end.h"
#include "platform/pc/console.h"
#include "platform/run_error.h"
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
  // The lines below print LordPath, BoardName and the other settings from their globals, so the
  // file has to be read before them; read any later, the summary would show the values from before
  // the read.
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
  // Finding the file is enough to count as configured here, whatever values it gave; the note
  // above leaves judging them to the sysop. The flag is set ahead of MainMenu because InstallIgm
  // refuses while it is 0.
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
  // The letters shown here, the string "ABC" in RunFirstRun and the case numbers there belong
  // together, so a new choice has to change all three.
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
  // MenuChoice is read as a position in "ABC", counted from 0: A gives 0, B gives 1, and C falls
  // to the default with whatever else might come.
  switch (MenuChoice) {
    case 0:
      AutoConfigure();
      MainMenu();
      break;
    case 1:
      CopyConfiguration();
      MainMenu();
      break;
    // Leaving does not end the program here: control goes back through StartUp to RunProgram,
    // which still shows the banner and ends with status 0.
    default:
      console::MoveCursor(1, 17);
      WriteBlankLine();
      WriteBlankLine();
      ShowCursor();
      break;
  }
}

// The program's name: its folder is its own path less this many characters.
constexpr std::string_view kOwnName = "MIRECFG.EXE";

// Changes a to z and leaves other bytes as they are, so two folder names that differ in the case
// of an accented letter still compare as different.
std::string UpperCase(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// A host path as a shell word: quoted where it holds more than letters, digits and / . _ -.
std::string ShellWord(const std::string& path) {
  if (path.find_first_not_of(
          "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789/._-") ==
      std::string::npos)
    return path;
  // Nothing can be escaped inside single quotes in a shell, so a quote in the path closes the
  // word, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
  std::string quoted = "'";
  for (char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// A DOS name with its host path in brackets, where it has one.
std::string WithHostPath(const std::string& dos_name) {
  const platform::dos::HostPath host = platform::dos::ToHostPath(dos_name);
  return host.error == platform::dos::kOk ? dos_name + " (" + host.path + ")" : dos_name;
}

std::string HostPathOf(const std::string& dos_name) {
  return platform::dos::ToHostPath(dos_name).path;
}

// The whole message goes through EscapeControls because the folder names in it come from the file
// system and may hold control bytes.
void Note(const std::string& text) {
  platform::CurrentFrontEnd().ReportNote(platform::EscapeControls("MIRECFG.EXE: " + text));
}

}  // namespace

// Gives either no note or exactly two: the first tells where the file was looked for, the second
// picks its advice by which folder holds MIRECFG.EXE or MIREFEN.EXE. No link is made here; the ln
// command is text for the sysop to run.
void NoteWhereItLooks() {
  namespace dos = platform::dos;
  const std::string own_path = dos::OwnFullPath();
  if (own_path.size() <= kOwnName.size()) return;  // it looks in the folder the sysop is in
  // The cut is by length, not at the last backslash. C:\BBS\MIRECFG.EXE less 11 characters gives
  // C:\BBS\, but C:\GAMES\SETUP.EXE gives C:\GAME, and the file looked for is then
  // C:\GAMEMIREFEN.CFG.
  const std::string folder = own_path.substr(0, own_path.size() - kOwnName.size());
  std::string here = dos::CurrentDosDirectory();
  if (here.empty() || here.back() != '\\') here += '\\';
  const std::string config = folder + "MIREFEN.CFG";
  if (UpperCase(folder) == UpperCase(here) || dos::CanOpenForReading(config)) return;

  // Compares the 11 characters that were cut off. For C:\GAMES\SETUP.EXE they are S\SETUP.EXE, so
  // the note names the whole file path instead of calling the remainder a folder.
  const bool named_so = UpperCase(own_path.substr(folder.size())) == kOwnName;
  Note("MIREFEN.CFG was looked for " +
       (named_so ? "in the program's own folder, " + WithHostPath(folder)
                 : "as " + WithHostPath(config) + ", the program's own path " + own_path +
                       " less the " + std::to_string(kOwnName.size()) +
                       " characters of MIRECFG.EXE (it was started by another name)") +
       ", not in the folder you are in, " + WithHostPath(here) + ", and is not there.");
  if (dos::CanOpenForReading(here + std::string(kOwnName))) {
    Note("to run it for the game here, start it by the MIRECFG.EXE in this folder: ./MIRECFG.EXE");
    return;
  }
  // Ends in a blank because both users of it append the place of the new link as the last word of
  // the command.
  const std::string link = "ln -s " + ShellWord(HostPathOf(own_path)) + " ";
  if (dos::CanOpenForReading(here + "MIREFEN.EXE")) {
    Note(
        "to run it for the game here, give this folder a link named MIRECFG.EXE to the program "
        "and start it by that: " +
        link + ShellWord(HostPathOf(here) + "/MIRECFG.EXE") + " && ./MIRECFG.EXE");
  } else if (dos::CanOpenForReading(folder + "MIREFEN.EXE")) {
    Note(
        "it runs for the game whose module folder that is; for another game, start it by the "
        "MIRECFG.EXE in that game's module folder.");
  } else {
    // Neither folder holds MIREFEN.EXE, so the module's folder is unknown and the command carries
    // the word MODULE-FOLDER for the sysop to replace.
    Note(
        "to run it for a game, give the game's module folder (where MIREFEN.EXE is) a link "
        "named MIRECFG.EXE to the program and start it by that from there: " +
        link + "MODULE-FOLDER/MIRECFG.EXE");
  }
}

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
  // RunProgram is declared noreturn, so this call must not come back; running off the end of the
  // function would be undefined behaviour.
  console::EndProgram(0);
}
