#include "platform/start.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/front_end.h"
#include "platform/front_ends/batch_front_end.h"
#include "platform/pc/cp437.h"
#include "platform/run_error.h"
#include "platform/signals.h"
#include "platform/terminal/terminal_front_end.h"

namespace platform {

namespace {

// The program's directory is its own path minus the 11 characters of MIRECFG.EXE, and the names
// it uses there run to 12 characters (MirePlay.dat, MF-Usage.txt): an own path longer than this
// would put them past the 79 characters of a DOS name, so that files that are there would be
// taken as missing.
constexpr std::size_t kLongestOwnPath = dos::kMaxNameLength - 1;

StartCheck start_check = nullptr;

bool Refuse(const std::string& message) {
  // The message may hold folder names: text only on standard error.
  std::fprintf(stderr, "MIRECFG.EXE: %s\n", EscapeControls(message).c_str());
  return false;
}

}  // namespace

Request CommandLineRequest(int argc, char** argv) {
  for (int i = 1; i < argc && argv[i] != nullptr; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--help") return Request::kHelp;
    if (argument == "--version") return Request::kVersion;
  }
  return Request::kRun;
}

void SetStartCheck(StartCheck check) {
  start_check = check;
}

int PrintAnswer(std::string_view text) {
  bool whole = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  whole = std::fflush(stdout) == 0 && whole;
  if (whole) return 0;
  std::fprintf(stderr, "MIRECFG.EXE: the answer could not be written to standard output.\n");
  return 1;
}

bool StartPlatform(const char* argv0, FrontEnd* front_end) {
  const char* drives_variable = std::getenv("MIRECFG_DRIVES");
  std::string drives_text = drives_variable != nullptr ? drives_variable : "C=/";
  std::vector<dos::DriveMapping> drives;
  if (std::optional<std::string> problem = dos::ParseDriveMap(drives_text, drives))
    return Refuse(*problem);
  dos::SetDriveMap(std::move(drives));

  std::vector<char> directory(4096);
  while (getcwd(directory.data(), directory.size()) == nullptr) {
    if (errno != ERANGE) return Refuse("the current directory cannot be read.");
    directory.resize(directory.size() * 2);
  }
  if (std::optional<std::string> problem = dos::SetCurrentHostDirectory(directory.data()))
    return Refuse(*problem);

  if (argv0 == nullptr || *argv0 == '\0')
    return Refuse("the program was started without its own name.");
  std::optional<std::string> own_host_path = dos::HostPathOfProgram(argv0);
  if (!own_host_path)
    return Refuse(std::string("the program's own file \"") + argv0 + "\" cannot be found.");
  std::optional<std::string> own_dos_path = dos::ToDosPath(*own_host_path);
  if (!own_dos_path)
    return Refuse("the program's own file " + *own_host_path + " lies on no drive of " +
                  "MIRECFG_DRIVES=" + drives_text + ".");
  if (own_dos_path->size() > kLongestOwnPath)
    return Refuse("the program's own path " + *own_dos_path + " has " +
                  std::to_string(own_dos_path->size()) + " characters: the names beside it " +
                  "would pass the 79 characters of a DOS name. Move it to a directory whose " +
                  "DOS path holds at most " + std::to_string(kLongestOwnPath - 11) +
                  " characters.");
  dos::SetOwnFullPath(*own_dos_path);

  // The glyph table is built before a signal handler could want it.
  Cp437ToUnicode(0);
  InstallStopHandlers();
  ReportFailedAllocations();
  if (front_end != nullptr) {
    SetFrontEnd(front_end);
  } else if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) {
    std::string problem;
    TerminalFrontEnd* terminal = TerminalFrontEnd::Open(problem);
    if (terminal == nullptr) return Refuse(problem);
    SetFrontEnd(terminal);
  } else {
    // A transcript in colour only on request: a log is most often read as plain text.
    const char* colour = std::getenv("MIRECFG_COLOR");
    static BatchFrontEnd batch(colour != nullptr && std::string_view(colour) == "always"
                                   ? BatchColours::kAnsi
                                   : BatchColours::kNone);
    SetFrontEnd(&batch);
  }
  if (start_check != nullptr) start_check();
  return true;
}

}  // namespace platform
