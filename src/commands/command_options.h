// The commands for scripts and their options, as the command line gives them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

enum class CommandKind { kStatus, kConfigure, kInstall, kUninstall, kReport };

// What a command line asks for. Text values are code page 437 bytes, checked to fit where the
// flow takes them.
struct CommandOptions {
  CommandKind kind = CommandKind::kStatus;
  bool json = false;
  std::optional<std::string> board;
  std::optional<std::string> sysop_handle;
  std::optional<std::string> sysop_name;
  std::optional<std::int32_t> visits;
  std::optional<std::string> lord_dir;
  std::optional<std::string> module_dir;
  std::optional<std::string> copy_from;
  bool version_data = false;
  bool announce = false;
  // The longest wait for a lock, in seconds (the lock routines' own limit when not given).
  std::optional<std::uint32_t> wait_seconds;
  // --help or -h: the command's usage, and nothing run.
  bool help = false;
  // --dry-run or -n (configure, install, uninstall): what the command would do, judged from the
  // files as they stand, with nothing written and no lock taken.
  bool dry_run = false;
};

// The most seconds --wait takes: an hour.
inline constexpr std::uint32_t kMaxWaitSeconds = 3600;

// The most characters a value may have: the editor's fields take 40, the copy-from path 50.
inline constexpr std::size_t kEditorFieldWidth = 40;
inline constexpr std::size_t kCopyFromWidth = 50;

// The command a word names ("status", "configure", ...), in any letter case as DOS takes its
// words, if it names one.
std::optional<CommandKind> CommandNamed(std::string_view word);
std::string_view NameOf(CommandKind kind);

// Reads the arguments after the command's name; "--" ends the options. Returns a message saying
// what is wrong, or nothing when every argument is understood. Text from the command line is
// shown in the message with control characters and bytes that are not UTF-8 as \xHH.
std::optional<std::string> ParseCommandOptions(CommandKind kind, int argc, char** argv,
                                               CommandOptions& options);
// True when the arguments ask for a JSON answer: --json among them, before any "--".
bool AsksForJson(int argc, char** argv);
// Text from the command line as a message shows it (see ParseCommandOptions).
std::string ShownArgument(std::string_view text);
