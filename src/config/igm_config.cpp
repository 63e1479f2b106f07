// The module's configuration values, read from and written to MIREFEN.CFG.
#include "config/igm_config.h"

#include <string>

#include "console/coded_output.h"
#include "console/text_utils.h"
#include "files/file_locks.h"
#include "platform/dos/dos.h"
#include "platform/pc/console.h"
#include "platform/run_error.h"
#include "state/program_state.h"

namespace dos = platform::dos;

Text255 LordPath;
Text255 BoardName;
Text255 IgmPath;
Text255 SysopHandle;
Text255 SysopName;
Text255 MaxVisitsText;
std::uint8_t MaxVisits = 0;

namespace {

// Reads the next line of the open file; a failing read ends the program.
Text255 ReadConfigLine(dos::TextReader& reader, const char* routine) {
  Text255 line = reader.ReadLine(255);
  platform::CheckIo(reader.error(), routine, ConfigFile);
  return line;
}

// A folder value as file names are built on it: with its trailing backslash. A value typed by
// hand without one names the same folder, and a name joined to it must not land beside that
// folder. An empty value names no folder and stays empty.
Text255 FolderLine(dos::TextReader& reader, const char* routine) {
  Text255 folder = ReadConfigLine(reader, routine);
  if (!folder.empty() && folder.back() != '\\') folder += '\\';
  return folder;
}

// Reads the five text lines that both readers take as they stand, but for the trailing
// backslash of the two folders.
void ReadFirstFiveLines(dos::TextReader& reader, const char* routine) {
  LordPath = FolderLine(reader, routine);
  BoardName = ReadConfigLine(reader, routine);
  IgmPath = FolderLine(reader, routine);
  SysopHandle = ReadConfigLine(reader, routine);
  SysopName = ReadConfigLine(reader, routine);
}

// The visits limit as the module keeps it: the low 8 bits of the text's leading number.
void DeriveMaxVisits() {
  MaxVisits = static_cast<std::uint8_t>(LeadingNumber(MaxVisitsText));
}

// Reads ConfigFile under its lock file, its lines taken by read_lines; a failure ends the program.
// The file directs the run, so it is read only when no other account could have written or
// replaced it (see TextReader::OpenTrusted).
template <typename ReadLines>
void ReadLockedConfig(const char* routine, ReadLines read_lines) {
  const Text255 name = ConfigFile;
  LockFile(name);
  dos::TextReader reader;
  platform::CheckIo(reader.OpenTrusted(name.view()), routine, name);
  read_lines(reader);
  platform::CheckIo(reader.Close(), routine, name);
  UnlockFile(name);
}

void WriteConfigLine(dos::TextWriter& writer, const Text255& value) {
  platform::CheckIo(writer.WriteLine(value.view()), "WriteConfig", ConfigFile);
}

}  // namespace

void ResetIgmConfig() {
  LordPath = "";
  BoardName = "";
  IgmPath = "";
  SysopHandle = "";
  SysopName = "";
  MaxVisitsText = "";
  MaxVisits = 0;
}

void ReadStartUpValues(dos::TextReader& reader) {
  constexpr const char* kRoutine = "ReadConfigAtStartUp";
  ReadFirstFiveLines(reader, kRoutine);
  // A file without a sixth line, or with one blank, allows the module's usual five visits.
  const bool no_sixth_line = reader.AtEnd();
  MaxVisitsText = ReadConfigLine(reader, kRoutine);
  if (no_sixth_line || MaxVisitsText == " ") MaxVisitsText = "5";
  DeriveMaxVisits();
}

void ReadConfigAtStartUp() {
  ReadLockedConfig("ReadConfigAtStartUp", ReadStartUpValues);
}

void ReadConfig() {
  ReadLockedConfig("ReadConfig", [](dos::TextReader& reader) {
    ReadFirstFiveLines(reader, "ReadConfig");
    MaxVisitsText = ReadConfigLine(reader, "ReadConfig");
    DeriveMaxVisits();
  });
  WriteCodedLn("  `$The IGM Configuration data has been read from this file/location: ");
  WriteCodedLn("    `%Config_FN:  `!" + ConfigFile);
  platform::console::Wait(3000);
}

void WriteConfig() {
  ConfigFile = IgmPath + "MIREFEN.CFG";
  const Text255 name = ConfigFile;
  LockFile(name);
  dos::TextWriter writer;
  // Written so that it may direct the next run: no group or other write bit.
  platform::CheckIo(writer.CreateConfiguration(name.view()), "WriteConfig", name);
  WriteConfigLine(writer, LordPath);
  WriteConfigLine(writer, BoardName);
  WriteConfigLine(writer, IgmPath);
  WriteConfigLine(writer, SysopHandle);
  WriteConfigLine(writer, SysopName);
  if (MaxVisits > 5) MaxVisits = 5;
  MaxVisitsText = NumberText(MaxVisits);
  WriteConfigLine(writer, MaxVisitsText);
  platform::CheckIo(writer.Close(), "WriteConfig", name);
  UnlockFile(name);
}
