// Install: the module's entry appended to LORD's add-on list, and its news item in LOGNOW.TXT.
#include "lord/install.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "config/igm_config.h"
#include "console/coded_output.h"
#include "console/keys.h"
#include "files/file_locks.h"
#include "lord/add_on_list.h"
#include "platform/dos/dos.h"
#include "platform/pc/console.h"
#include "platform/pc/pc_keys.h"
#include "platform/run_error.h"
#include "state/program_state.h"

namespace console = platform::console;
namespace dos = platform::dos;

namespace {

// Whether the last install appended the module's entry, and its announcement.
bool entry_written = false;
bool announcement_written = false;

// The heading of a new news file.
constexpr std::string_view kLogNowHeading[] = {
    "`2  The Daily Happenings....",
    "`0-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-",
};

// The news item that tells LORD's players the module has arrived.
constexpr std::string_view kAnnouncement[] = {
    "  `%A suspicious person was seen walking through town today! Rumor ",
    "  `%has it that he is a member of the `2McCour clan, `%an infamous ",
    "  `%gang of thieves.  Legend dictates their hideout is located ",
    "  `%somewhere in the Forest outside of Town.  Be careful.  He may ",
    "  `%be `#Mirefen!",
    "`.                                `2-`0=`2-`0=`2-`0=`2-",
};

// Y or N; Enter counts as Y, every other key is ignored.
char ReadAnnounceAnswer() {
  for (;;) {
    std::uint8_t key = console::ReadKey();
    if (key >= 'a' && key <= 'z') key = static_cast<std::uint8_t>(key - 'a' + 'A');
    if (key == 'Y' || key == platform::pc_key::kEnter) return 'Y';
    if (key == 'N') return 'N';
  }
}

// What the list holds for an install, as LORD pairs its lines.
enum class ListState {
  kHoldsEntry,     // the module's program line stands where LORD reads a program line
  kLacksLastName,  // its last entry has no name line: an appended line would be read as it
  kReadyForEntry,  // the module's two lines would be read as an entry of their own
};

// Reads the list and tells its state. The caller holds the list's lock.
ListState ReadListState() {
  const ListCheck check = CheckList(ThirdPartyFile, "InstallIgm");
  if (check.holds_igm_entry) return ListState::kHoldsEntry;
  return check.lacks_last_name ? ListState::kLacksLastName : ListState::kReadyForEntry;
}

// Appends the module's two entry lines to the list under its lock. Another node may have
// installed the module, or the sysop changed the list, while the version question was answered
// with the list unlocked: the list is looked at again under the lock, and nothing is written
// unless the two lines would be read as an entry of their own. Returns the state found.
ListState AppendEntry(std::string_view name_line) {
  LockFile(ThirdPartyFile);
  const ListState state = ReadListState();
  if (state != ListState::kReadyForEntry) {
    UnlockFile(ThirdPartyFile);
    return state;
  }
  dos::TextWriter list;
  platform::CheckIo(list.Append(ThirdPartyFile), "InstallIgm", ThirdPartyFile);
  platform::CheckIo(list.WriteLine(IgmPath + "MIREFEN *"), "InstallIgm", ThirdPartyFile);
  platform::CheckIo(list.WriteLine(name_line), "InstallIgm", ThirdPartyFile);
  platform::CheckIo(list.Close(), "InstallIgm", ThirdPartyFile);
  UnlockFile(ThirdPartyFile);
  entry_written = true;
  return state;
}

// The end of an install refused because the list's last entry lacks its name line: the module's
// program line would stand where LORD reads that entry's name, so the list is left as it is.
void ReportMissingNameLine() {
  WriteBlankLine();
  WriteCodedLn("  `@ERROR:  `!The last entry in `%3rdparty.dat `!has no name line.");
  WriteCodedLn("  `!LORD would read the `%M.R.F.N. `!entry out of step: nothing was written.");
  WriteCodedLn("  `!Please add that entry's name line by hand, then Install again.");
  WriteBlankLine();
  PausePrompt();
}

// The end of an install that finds the module's entry in the list already.
void ReportInstalledAlready() {
  WriteBlankLine();
  WriteCodedLn("  `$WAIT A SECOND!");
  WriteBlankLine();
  WriteCodedLn("  `%The `!Mirefen `%IGM appears to be Installed already!");
  WriteBlankLine();
  IsInstalled = 1;
  PausePrompt();
}

// Asks whether the entry's name line carries the version, and gives that line.
Text255 AskNameLine() {
  WriteBlankLine();
  WriteCodedLn("  `!Ready to write the `%M.R.F.N. `!entry in 3rdparty.dat file.");
  WriteCoded("  `!Do you want version number data added to the entry? `0[`!y`#/`!N`0] ");
  if (ReadYesNo()) {
    WriteCodedLn("`%Yes");
    return "`#Mirefen`0" + VersionText;
  }
  WriteCodedLn("`%No");
  return "`#Mirefen";
}

// Asks whether the module's arrival goes into LORD's daily news, and puts it there when so,
// making the news file first where it is missing.
void OfferAnnouncement() {
  WriteCodedLn("  `%May I announce that `!Mirefen `%is here ");
  WriteCodedLn("  in your `@LORD `%game's `$Daily Happenings `%log?");
  WriteBlankLine();
  WriteCodedAt(0, 0, 1, "  `%Choice [`$Y`#/`%n`%] `#: `%");

  if (ReadAnnounceAnswer() != 'Y') {
    WriteCodedLn("`$No");
    console::Wait(2000);
    return;
  }
  WriteCodedLn("`$Yes");
  console::Wait(2000);
  LogNowFile = LordPath + LogNowName;
  if (!FileExists(LogNowFile)) {
    WriteBlankLine();
    WriteCodedLn("  `@ERROR:  `!Could not find your `%LOGNOW.TXT `@LORD `!News file.");
    WriteBlankLine();
    CreateLogNowFile();
    PausePrompt();
  }
  AnnounceInstall();
}

}  // namespace

std::span<const std::string_view> AnnouncementLines() {
  return kAnnouncement;
}

bool InstallWroteEntry() {
  return entry_written;
}

bool InstallWroteAnnouncement() {
  return announcement_written;
}

void InstallIgm() {
  ShowCursor();
  console::ClearScreen();
  IsInstalled = 0;
  entry_written = false;
  announcement_written = false;

  if (!IsConfigured) {
    WriteCodedLn("  `%Must configure `!Mirefen `%IGM before Installing!");
    WriteBlankLine();
    PausePrompt();
    return;
  }

  ThirdPartyFile = LordPath + "3RDPARTY.DAT";
  if (!FileExists(ThirdPartyFile)) {
    WriteCodedLn("`#" + ThirdPartyFile + " `%could not be found, Please check path!");
    WriteBlankLine();
    CreateThirdPartyFile();
    PausePrompt();
  }

  // The search reads the whole list under its lock: what it finds at the list's end is known
  // without another pass.
  bool lacks_last_name = false;
  if (FindIgmEntryAndListEnd(lacks_last_name)) {
    ReportInstalledAlready();
    return;
  }
  if (lacks_last_name) {
    ReportMissingNameLine();
    return;
  }

  const Text255 name_line = AskNameLine();

  switch (AppendEntry(name_line)) {
    case ListState::kHoldsEntry:
      ReportInstalledAlready();
      return;
    case ListState::kLacksLastName:
      ReportMissingNameLine();
      return;
    case ListState::kReadyForEntry:
      break;
  }

  WriteBlankLine();
  WriteCodedLn("  `0The following data was written to the `%3rdparty.dat `0file: ");
  WriteBlankLine();
  WriteCodedLn("    `%" + IgmPath + "MIREFEN *");
  WriteCodedLn("    `%" + name_line);

  console::SetTextColour(15);
  WriteBlankLine();
  WriteCodedLn("  `!Mirefen`0" + VersionText + " `%IGM is now Installed!");
  WriteBlankLine();

  OfferAnnouncement();
  WriteBlankLine();
  PausePrompt();
}

void CreateLogNowFile() {
  WriteCodedLn("    `0Creating new `$LOGNOW.dat `0file `%...");
  LogNowFile = LordPath + "LOGNOW.TXT";
  WriteCodedLn("      `!File Used:  `$" + LogNowFile);
  LockFile(LogNowFile);
  // Another run may have made the news file since it was found missing: that one is used.
  if (FileExists(LogNowFile)) {
    UnlockFile(LogNowFile);
    return;
  }
  dos::TextWriter news;
  // Made only where the news file is missing: one that is there after all is never written over.
  platform::CheckIo(news.CreateNew(LogNowFile), "CreateLogNowFile", LogNowFile);
  for (std::string_view line : kLogNowHeading)
    platform::CheckIo(news.WriteLine(line), "CreateLogNowFile", LogNowFile);
  platform::CheckIo(news.Close(), "CreateLogNowFile", LogNowFile);
  UnlockFile(LogNowFile);
  WriteBlankLine();
  WriteCodedLn("      `%Finished creation of new `$lognow.txt `@LORD `%News file.");
  WriteCodedLn("    `0======================================================== ");
}

void AnnounceInstall() {
  LogNowFile = LordPath + LogNowName;
  LockFile(LogNowFile);
  dos::TextWriter news;
  // The one open whose failure is reported here instead of ending the program.
  bool written = news.Append(LogNowFile) == dos::kOk;
  if (!written) {
    UnlockFile(LogNowFile);
    WriteBlankLine();
    WriteCodedLn("  `#ERROR: `%Appending to file `!" + LogNowFile);
  } else {
    for (std::string_view line : kAnnouncement)
      platform::CheckIo(news.WriteLine(line), "AnnounceInstall", LogNowFile);
    platform::CheckIo(news.Close(), "AnnounceInstall", LogNowFile);
    UnlockFile(LogNowFile);
    announcement_written = true;
  }

  WriteBlankLine();
  WriteCodedLn("  `0The `!Mirefen `0IGM has been installed. ");
  WriteBlankLine();
  if (written) {
    WriteCodedLn("  `0  IGM installation notice was written to your `$LOGNOW.TXT `0file. ");
    WriteBlankLine();
  }
  WriteCodedLn("  `!  Data file used:  `$" + LogNowFile);
  WriteBlankLine();
}
