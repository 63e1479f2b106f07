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
};

// The most characters a value may have: the editor's fields take 40, the copy-from path 50.
inline constexpr std::size_t kEditorFieldWidth = 40;
inline constexpr std::size_t kCopyFromWidth = 50;

// The command a word names ("status", "configure", ...), if it names one.
std::optional<CommandKind> CommandNamed(std::string_view word);
std::string_view NameOf(CommandKind kind);

// Reads the arguments after the command's name. Returns a message saying what is wrong, or
// nothing when every argument is understood.
std::optional<std::string> ParseCommandOptions(CommandKind kind, int argc, char** argv,
                                               CommandOptions& options);
