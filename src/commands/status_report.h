// What `status` tells about a game, read without changing any file: the configuration, the
// programs, the module's entry in LORD's list, the news item, the player database, the usage
// report and the lock files present.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/json_text.h"
#include "platform/dos/dos_facts.h"

// One file the status looks at: its DOS name, what the host says of it, and whether the program
// can open it for reading (FileExists).
struct FileStatus {
  std::string name;
  platform::dos::FileFacts facts;
  bool readable = false;
  int error = 0;  // a DOS error that kept it from being known whether the file can be read
};

struct LockStatus {
  std::string name;
  std::int64_t age_seconds = 0;
};

struct StatusFacts {
  std::string module_folder;       // StartDir, DOS form
  std::string module_folder_host;  // the same folder on the host
  FileStatus config;
  bool config_read = false;
  std::string lord_dir, board, module_dir, sysop_handle, sysop_name, visits_text;
  int visits = 0;
  bool folders_known = false;  // the LORD folder is known (from MIREFEN.CFG)
  FileStatus lord_exe, mirefen_exe, mirecfg_exe;
  FileStatus list;
  bool list_read = false;
  bool installed = false;
  std::string program_line;
  std::optional<std::string> name_line;
  std::int64_t entries = 0;
  FileStatus news;
  bool news_read = false;
  bool announced = false;
  FileStatus players;
  FileStatus report;
  std::vector<LockStatus> locks;
};

// Looks at everything, with IgmPath and ConfigFile pointing at the program's folder and its
// MIREFEN.CFG (as LocateConfiguration leaves them). Reads MIREFEN.CFG into the configuration
// when it is there. Takes no lock: it never waits for another
// program and never breaks another's lock.
StatusFacts GatherStatus();

std::vector<std::string> StatusLines(const StatusFacts& facts);
// The facts as members of the object being written.
void WriteStatusMembers(JsonWriter& json, const StatusFacts& facts);
