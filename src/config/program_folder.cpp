// The program's own folder, from its full path, and the MIREFEN.CFG in it.
#include "config/program_folder.h"

#include <cstddef>
#include <string>

#include "config/igm_config.h"
#include "files/file_locks.h"
#include "platform/dos/dos.h"
#include "platform/pc/console.h"
#include "state/program_state.h"

namespace {

// The length of the program's own name, MIRECFG.EXE: cut off its path to give its directory.
constexpr std::size_t kOwnNameLength = 11;

}  // namespace

void StartProgramState() {
  LordPath = " ";
  platform::console::ClearScreen();
  const std::string own_path = platform::dos::OwnFullPath();
  StartDir = own_path.size() > kOwnNameLength ? own_path.substr(0, own_path.size() - kOwnNameLength)
                                              : std::string();
  IgmPath = StartDir;
  IsInstalled = 0;
}

bool LocateConfiguration() {
  IgmPath = StartDir;
  ConfigFile = IgmPath + "MIREFEN.CFG";
  return FileExists(ConfigFile);
}
