/*
 * Writes commands to a script file, runs it through the system shell and returns its status with
 * the log read back.
 */
#include "support/shell_script.h"

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>

#include "support/temp_tree.h"

namespace testing_support {

ShellResult RunBashScript(const std::string& folder, const std::string& name,
                          const std::string& commands, const std::string& prefix) {
  const std::string script = folder + "/" + name + ".sh";
  const std::string log = folder + "/" + name + ".log";
  // The temporary stream closes at the end of this statement, so the script is complete before
  // bash reads it.
  std::ofstream(script) << "set -e\n" << commands;
  const std::string command =
      prefix + "bash " + ShellQuote(script) + " < /dev/null > " + ShellQuote(log) + " 2>&1";
  const int raw = std::system(command.c_str());
  // The raw wait status packs the exit code: exit 3 arrives as 768 and is returned as 3.
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadHostFile(log)};
}

std::string ShellQuote(const std::string& text) {
  return "'" + text + "'";
}

}  // namespace testing_support
