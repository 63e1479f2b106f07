// The commands' names and options, read from the command line and checked.
#include "commands/command_options.h"

#include <array>
#include <charconv>
#include <limits>

#include "platform/pc/cp437.h"
#include "platform/run_error.h"

namespace {

// Turns a command word and its arguments into a checked CommandOptions. CommandNamed picks the
// command, then ParseCommandOptions walks the arguments once, asking TakesOption whether the
// command knows each one before storing it. Text values pass through ValueProblem, which decodes
// UTF-8 with NextCharacter and converts to code page 437; numbers go through ParseWait and
// ParseVisits. The first problem ends the parse with a message, in which ShownArgument makes typed
// text printable. Nothing is kept between calls, since results go into the caller's
// CommandOptions.
struct CommandName {
  CommandKind kind;
  std::string_view name;
};

// Read in both directions, by CommandNamed and by NameOf. Names must be lower case here, because
// CommandNamed lowers only the typed word before comparing.
constexpr std::array<CommandName, 5> kCommandNames = {{
    {CommandKind::kStatus, "status"},
    {CommandKind::kConfigure, "configure"},
    {CommandKind::kInstall, "install"},
    {CommandKind::kUninstall, "uninstall"},
    {CommandKind::kReport, "report"},
}};

// A text option of configure: where its value goes and how long it may be.
struct TextOption {
  std::string_view name;
  // A pointer to member, so that one loop in ParseCommandOptions can fill whichever field the
  // matching row names.
  std::optional<std::string> CommandOptions::*value;
  std::size_t width;
};

// A row added here is accepted for configure by TakesOption and stored by ParseCommandOptions with
// no further branch; the array's count must grow with it.
constexpr std::array<TextOption, 6> kTextOptions = {{
    {"--board", &CommandOptions::board, kEditorFieldWidth},
    {"--sysop-handle", &CommandOptions::sysop_handle, kEditorFieldWidth},
    {"--sysop-name", &CommandOptions::sysop_name, kEditorFieldWidth},
    {"--lord-dir", &CommandOptions::lord_dir, kEditorFieldWidth},
    {"--module-dir", &CommandOptions::module_dir, kEditorFieldWidth},
    {"--copy-from", &CommandOptions::copy_from, kCopyFromWidth},
}};

// The next character of UTF-8 text, or nothing for a malformed sequence.
std::optional<char32_t> NextCharacter(std::string_view text, std::size_t& i) {
  // The caller must make sure that i is inside the text. On failure i may already be past several
  // bytes, so a caller that goes on must set it back itself.
  const auto lead = static_cast<unsigned char>(text[i++]);
  if (lead < 0x80) return lead;
  // Counts the bytes that follow the lead byte. A continuation byte (0x80 to 0xbf) cannot start a
  // character and gives -1.
  int length = lead >= 0xf0 ? 3 : lead >= 0xe0 ? 2 : lead >= 0xc0 ? 1 : -1;
  if (length < 0 || lead > 0xf4) return std::nullopt;
  // The mask keeps the lead byte's payload: 5, 4 or 3 bits for 1, 2 or 3 following bytes. For C3
  // A9, 0xc3 & 0x1f is 3, and (3 << 6) | 0x29 gives U+00E9.
  char32_t ch = lead & (0x3f >> length);
  for (int k = 0; k < length; ++k) {
    if (i >= text.size()) return std::nullopt;
    const auto next = static_cast<unsigned char>(text[i++]);
    if ((next & 0xc0) != 0x80) return std::nullopt;
    ch = (ch << 6) | (next & 0x3f);
  }
  // The shortest form only: an overlong one would spell a character in disguise.
  constexpr char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
  // Also refuses surrogates and anything above U+10FFFF. C0 80 decodes to 0, below the 0x80 that a
  // two-byte form must reach, so it fails here.
  if (ch < kSmallest[length] || ch > 0x10ffff || (ch >= 0xd800 && ch < 0xe000)) return std::nullopt;
  return ch;
}

// The value as code page 437 bytes; a message when it holds a character the program cannot
// store or type, or more characters than the flow takes.
std::optional<std::string> ValueProblem(std::string_view option, std::string_view utf8,
                                        std::size_t width, std::string& cp437) {
  cp437.clear();
  for (std::size_t i = 0; i < utf8.size();) {
    const std::optional<char32_t> ch = NextCharacter(utf8, i);
    if (!ch) return std::string(option) + ": the value is not valid UTF-8.";
    // Values are later fed to the flows as typed answers ended by a carriage return, so one inside
    // a value would end its answer early.
    if (*ch < 0x20 || *ch == 0x7f)
      return std::string(option) + ": the value holds a control character.";
    const std::optional<std::uint8_t> byte = platform::UnicodeToCp437(*ch);
    if (!byte)
      return std::string(option) + ": the value holds a character that code page 437 lacks.";
    cp437.push_back(static_cast<char>(*byte));
  }
  // Each character has become one byte, so the size is the character count. It is compared after
  // the loop so that the message can give the full length.
  if (cp437.size() > width)
    return std::string(option) + ": the value has " + std::to_string(cp437.size()) +
           " characters; at most " + std::to_string(width) + " fit.";
  return std::nullopt;
}

// Tells only whether the command knows the option. One accepted here must also have a branch or a
// kTextOptions row in ParseCommandOptions, or it would be passed over in silence.
bool TakesOption(CommandKind kind, std::string_view option) {
  if (option == "--json" || option == "--help" || option == "-h") return true;
  if (option == "--wait") return kind != CommandKind::kStatus;
  if (option == "--dry-run" || option == "-n")
    return kind == CommandKind::kConfigure || kind == CommandKind::kInstall ||
           kind == CommandKind::kUninstall;
  switch (kind) {
    case CommandKind::kConfigure:
      if (option == "--visits") return true;
      for (const TextOption& text : kTextOptions)
        if (text.name == option) return true;
      return false;
    case CommandKind::kInstall:
      return option == "--version-data" || option == "--announce";
    default:
      return false;
  }
}

}  // namespace

std::optional<CommandKind> CommandNamed(std::string_view word) {
  for (const CommandName& command : kCommandNames) {
    if (command.name.size() != word.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < word.size() && same; ++i) {
      // Lowers ASCII letters only, without the locale, so "Status" and "STATUS" both match
      // "status".
      const char c =
          word[i] >= 'A' && word[i] <= 'Z' ? static_cast<char>(word[i] - 'A' + 'a') : word[i];
      same = c == command.name[i];
    }
    if (same) return command.kind;
  }
  return std::nullopt;
}

std::string ShownArgument(std::string_view text) {
  // Bytes that are not UTF-8 are shown as \xHH here; control characters by EscapeControls.
  std::string valid;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    if (NextCharacter(text, i)) {
      valid.append(text.substr(start, i - start));
      continue;
    }
    constexpr char kHex[] = "0123456789abcdef";
    const auto byte = static_cast<unsigned char>(text[start]);
    valid += "\\x";
    valid.push_back(kHex[byte >> 4]);
    valid.push_back(kHex[byte & 15]);
    // Goes on just one byte after the bad start, whatever NextCharacter consumed, so good text
    // behind it survives: the bytes C3 41 are shown as \xc3A.
    i = start + 1;
  }
  return platform::EscapeControls(valid);
}

// Scans the raw arguments apart from the parse, because a refused command line may have stopped
// the parse before it reached --json, and the refusal must still be answered in JSON.
bool AsksForJson(int argc, char** argv) {
  for (int i = 0; i < argc && argv[i] != nullptr; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--") return false;
    if (argument == "--json") return true;
  }
  return false;
}

std::string_view NameOf(CommandKind kind) {
  for (const CommandName& command : kCommandNames)
    if (command.kind == kind) return command.name;
  return "";
}

namespace {

// The value of --wait: whole seconds up to the longest wait taken.
std::optional<std::string> ParseWait(std::optional<std::string_view> text,
                                     CommandOptions& options) {
  if (!text) return "--wait needs a number of seconds.";
  std::uint32_t seconds = 0;
  const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), seconds);
  // The end check refuses trailing text such as "10s", where from_chars stops at the "s". A minus
  // sign or a number too large for 32 bits comes back as an error.
  if (text->empty() || error != std::errc() || end != text->data() + text->size() ||
      seconds > kMaxWaitSeconds)
    return "--wait: \"" + ShownArgument(*text) + "\" is not a number of seconds from 0 to " +
           std::to_string(kMaxWaitSeconds) + ".";
  options.wait_seconds = seconds;
  return std::nullopt;
}

// The value of --visits: a whole number, which the editor then keeps within its bounds.
std::optional<std::string> ParseVisits(std::optional<std::string_view> text,
                                       CommandOptions& options) {
  if (!text) return "--visits needs a number.";
  std::string_view digits = *text;
  // from_chars takes a minus sign but no plus, so "+3" is read as "3".
  if (digits.starts_with("+")) digits.remove_prefix(1);
  std::int32_t number = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
    return "--visits: \"" + ShownArgument(*text) + "\" is not a whole number.";
  options.visits = number;
  return std::nullopt;
}

}  // namespace

std::optional<std::string> ParseCommandOptions(CommandKind kind, int argc, char** argv,
                                               CommandOptions& options) {
  // Starts from defaults, so nothing of an earlier parse remains. After a refusal the options hold
  // whatever was read before the problem.
  options = CommandOptions();
  options.kind = kind;
  const std::string command(NameOf(kind));
  bool seen_json = false, seen_visits = false, seen_version = false, seen_announce = false;
  bool seen_wait = false, seen_dry_run = false, options_ended = false;
  for (int i = 0; i < argc; ++i) {
    std::string_view argument = argv[i];
    if (!options_ended && argument == "--") {
      options_ended = true;
      continue;
    }
    std::optional<std::string_view> attached;
    // Splits at the first "=" only, so "--board=A=B" gives the value "A=B".
    if (const std::size_t equals = argument.find('=');
        !options_ended && argument.starts_with("--") && equals != std::string_view::npos) {
      attached = argument.substr(equals + 1);
      argument = argument.substr(0, equals);
    }
    // After "--" every further argument is refused, since no command takes a plain one.
    if (options_ended || !TakesOption(kind, argument)) {
      if (!options_ended && argument.starts_with("-"))
        return command + " has no option " + ShownArgument(argument) + ".";
      return command + " takes no argument \"" + ShownArgument(argument) + "\".";
    }
    if (argument == "--help" || argument == "-h") {
      options.help = true;
      // The parse goes on after --help, so a wrong argument behind it is still refused.
      continue;
    }
    auto flag = [&](bool& seen) -> std::optional<std::string> {
      if (attached) return std::string(argument) + " takes no value.";
      if (seen) return std::string(argument) + " is given twice.";
      seen = true;
      return std::nullopt;
    };
    // Without an "=" the next argument is the value, even when it starts with "--", and moving i
    // keeps the loop from reading it again as an option. It must therefore be called once per
    // option.
    auto value = [&]() -> std::optional<std::string_view> {
      if (attached) return attached;
      if (i + 1 >= argc) return std::nullopt;
      return std::string_view(argv[++i]);
    };
    if (argument == "--json") {
      if (auto problem = flag(seen_json)) return problem;
      options.json = true;
    } else if (argument == "--dry-run" || argument == "-n") {
      // Both spellings share one mark, so "-n --dry-run" counts as given twice.
      if (auto problem = flag(seen_dry_run)) return problem;
      options.dry_run = true;
    } else if (argument == "--version-data") {
      if (auto problem = flag(seen_version)) return problem;
      options.version_data = true;
    } else if (argument == "--announce") {
      if (auto problem = flag(seen_announce)) return problem;
      options.announce = true;
    } else if (argument == "--wait") {
      if (seen_wait) return "--wait is given twice.";
      seen_wait = true;
      if (auto problem = ParseWait(value(), options)) return problem;
    } else if (argument == "--visits") {
      if (seen_visits) return "--visits is given twice.";
      seen_visits = true;
      if (auto problem = ParseVisits(value(), options)) return problem;
    } else {
      for (const TextOption& text : kTextOptions) {
        if (text.name != argument) continue;
        // The field itself marks the option as seen: an empty value, as in "--board=", still fills
        // the optional, so a second --board is refused.
        if (options.*text.value) return std::string(argument) + " is given twice.";
        const std::optional<std::string_view> given = value();
        if (!given) return std::string(argument) + " needs a value.";
        std::string cp437;
        if (auto problem = ValueProblem(argument, *given, text.width, cp437)) return problem;
        options.*text.value = cp437;
      }
    }
  }
  // Other text options may be given empty, but this one needs a folder.
  if (options.copy_from && options.copy_from->empty())
    return "--copy-from needs the folder of the other game's MIREFEN.CFG.";
  return std::nullopt;
}
