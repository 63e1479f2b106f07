// The program-wide variables with their start values, and the reset to them.
#include "state/program_state.h"

Text255 StartDir;
Text255 ConfigFile = "MIREFEN.CFG";
Text255 ThirdPartyFile;
Text255 LogNowFile;
std::uint8_t IsConfigured = 0;
std::uint8_t IsInstalled = 0;
std::uint8_t MenuChoice = 0;
Text50 QuotedTitle = "\"Mirefen\"";

void ResetProgramState() {
  StartDir = "";
  ConfigFile = "MIREFEN.CFG";
  ThirdPartyFile = "";
  LogNowFile = "";
  IsConfigured = 0;
  IsInstalled = 0;
  MenuChoice = 0;
  QuotedTitle = "\"Mirefen\"";
}
