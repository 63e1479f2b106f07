// Shell commands run as a script by bash -e, as a user types them: for tests of what the README
// says and of the package made as it says.
#pragma once

#include <string>

namespace testing_support {

struct ShellResult {
  int status = -1;     // bash's exit status; -1 when it did not exit
  std::string output;  // standard output and standard error together
};

// Runs `commands` with bash -e, standard input from /dev/null. The script and its output go to
// `name`.sh and `name`.log in the host folder `folder`; `prefix` is shell text on the command line
// before bash (a cd and "&&", env and its settings).
ShellResult RunBashScript(const std::string& folder, const std::string& name,
                          const std::string& commands, const std::string& prefix = "");

// The text as one word of a shell command line, in single quotes.
std::string ShellQuote(const std::string& text);

}  // namespace testing_support
