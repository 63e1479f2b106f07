// The sample tree that make-sample-tree makes, as the end-to-end tests meet it: the names in it,
// the lines of the files the program reads and writes there, the rows of the screens it waits at,
// and the program run in it in batch mode or step by step.
#pragma once

#include <string>
#include <vector>

#include "support/batch_run.h"
#include "support/node_process.h"

namespace testing_support {

// ---- Names in the tree, relative to its root (drive C:\) ----

inline const std::string kLordDir = "DOORS/LORD";
inline const std::string kModuleDir = "DOORS/LORD/MIREFEN";
inline const std::string kProgramFile = "DOORS/LORD/MIREFEN/MIRECFG.EXE";
inline const std::string kConfigFile = "DOORS/LORD/MIREFEN/MIREFEN.CFG";
inline const std::string kPlayerFile = "DOORS/LORD/MIREFEN/MirePlay.dat";
// The report as the program names it when it makes it anew, and its lock.
inline const std::string kReportFile = "DOORS/LORD/MIREFEN/MF-USAGE.TXT";
inline const std::string kReportLockFile = "DOORS/LORD/MIREFEN/MF-USAGE.TXX";
inline const std::string kListFile = "DOORS/LORD/3RDPARTY.DAT";
inline const std::string kNewsFile = "DOORS/LORD/LOGNOW.TXT";

// The same folders as DOS names them.
inline const std::string kDosLordDir = "C:\\DOORS\\LORD\\";
inline const std::string kDosModuleDir = "C:\\DOORS\\LORD\\MIREFEN\\";

// ---- Lines of the files ----

// The module's entry in LORD's list as Install writes it, with version data and without.
inline const std::string kModuleProgramLine = "C:\\DOORS\\LORD\\MIREFEN\\MIREFEN *";
inline const std::vector<std::string> kModuleEntry = {kModuleProgramLine, "`#Mirefen`0 v2.24 Beta"};
inline const std::vector<std::string> kModuleEntryWithoutVersion = {kModuleProgramLine,
                                                                    "`#Mirefen"};

// LORD's list as the program creates it: its comment header alone.
inline const std::vector<std::string> kCreatedListLines = {
    ";-=-=-=-= LORD'S INTERNAL 3RD PARTY SOFTWARE OPTION =-=-=-",
    ";EXAMPLE OF CORRECT USAGE:",
    ";C:\\LORD\\3RD\\PROGRAM.EXE <PARMS>  ---  WILL HAVE LORD.EXE INTERJECT NODE #)",
    ";`9NAME `3AS `3IT `2APPEARS `%TO `2USERS",
    ";(YES, TWO LINES ARE NEEDED FOR EACH APP)",
};

// The daily news as Install creates it, with the module's announcement.
inline const std::vector<std::string> kAnnouncedNewsLines = {
    "`2  The Daily Happenings....",
    "`0-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-",
    "  `%A suspicious person was seen walking through town today! Rumor ",
    "  `%has it that he is a member of the `2McCour clan, `%an infamous ",
    "  `%gang of thieves.  Legend dictates their hideout is located ",
    "  `%somewhere in the Forest outside of Town.  Be careful.  He may ",
    "  `%be `#Mirefen!",
    "`.                                `2-`0=`2-`0=`2-`0=`2-",
};

// A list of other add-ons that tests put in the tree: a comment line and the arena's entry, and
// the tavern's entry to follow it.
inline const std::vector<std::string> kArenaList = {";LORD add-on list",
                                                    "C:\\DOORS\\LORD\\ARENA.EXE *", "`2The Arena"};
inline const std::vector<std::string> kTavernEntry = {"C:\\DOORS\\LORD\\TAVERN.EXE *",
                                                      "`6Old Tavern"};
// The entry a peer (lock_peer) adds to the list while it holds the list's lock.
inline const std::vector<std::string> kPeerEntry = {"C:\\DOORS\\LORD\\IGMS\\POND\\POND.EXE *",
                                                    "`3Peer's Pond"};

// The six lines of a configuration, the sample tree's own (make-sample-tree --config) where not
// given: ConfigFile({.board = "NEW BBS"}).
struct ConfigLines {
  std::string lord_dir = kDosLordDir;
  std::string board = "MY BBS";
  std::string module_dir = kDosModuleDir;
  std::string sysop_handle = "NIGHTOWL";
  std::string sysop_name = "THE SYSOP";
  std::string visits = "3";
};
// The configuration file of those lines, each ended by CR LF.
std::string ConfigFile(const ConfigLines& lines = {});

// ---- Rows of the screens the program waits at ----

inline const std::string kMenuTitle = "     -=-=-=-= [ Mirefen Config v2.24 Beta ]-=-=-=-";
inline const std::string kPause = "    <PAUSE>";
inline const std::string kVersionQuestion =
    "  Do you want version number data added to the entry? [y/N]";
inline const std::string kAnnounceQuestion = "  Choice [Y/n] :";
inline const std::string kNextPage = "  Ready to display next screen of data ...";

// ---- The program run in the tree ----

// The program of the sample tree at the host folder `root` in batch mode: started in the module's
// folder with drive C: mapped onto `root`, the keys on standard input, `args` after its name.
BatchRun SampleTreeRun(const std::string& root, std::string keys = "",
                       std::vector<std::string> args = {});
// That run, to its end.
BatchResult RunInSampleTree(const std::string& root, std::string keys = "",
                            std::vector<std::string> args = {});
// The same program as a process driven step by step: under `prefix` (a command such as strace
// with its options) when given, with `extra_env` in its environment.
NodeStart SampleTreeNode(const std::string& root, std::vector<std::string> prefix = {},
                         std::vector<std::string> extra_env = {});
// Takes a program just started past its start-up summary's pause, by `key`, to the main menu.
void ToMainMenu(NodeProcess& program, const std::string& key = "x");

}  // namespace testing_support
