// The commands' runner: a flow run on the command front end, its outcome judged from the files,
// and the answer written as lines or JSON.
#include "commands/command_run.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "commands/answer_out.h"
#include "commands/command_options.h"
#include "commands/editor_values.h"
#include "commands/json_text.h"
#include "commands/status_report.h"
#include "config/auto_config.h"
#include "config/config_editor.h"
#include "config/copy_config.h"
#include "config/igm_config.h"
#include "config/program_folder.h"
#include "console/text_utils.h"
#include "files/file_locks.h"
#include "lord/add_on_list.h"
#include "lord/install.h"
#include "lord/uninstall.h"
#include "platform/dos/dos.h"
#include "platform/dos/held_locks.h"
#include "platform/front_ends/command_front_end.h"
#include "platform/pc/console.h"
#include "platform/run_error.h"
#include "platform/start.h"
#include "reports/report_run.h"
#include "state/program_state.h"

namespace {

// The exit status of a command whose flow stopped at one of its own checks and did not do what
// was asked (not configured, a program or the player database missing, a file not found).
constexpr int kNotDoneStatus = 10;
constexpr int kRefusedStatus = 1;
// The exit status of a command whose answer could not be written whole, as batch mode ends when
// its output fails.
constexpr int kAnswerLostStatus = 141;

platform::CommandFrontEnd front_end;
CommandOptions options;
// Set once the command's flows have returned; a flow that ends the program itself leaves it
// false.
bool flows_returned = false;
// Which way configure went: "first-run-a", "first-run-b" or "editor".
std::string configure_path;
// Whether the first run's B found the other game's file and copied it.
bool copied = false;
// Set when configure found every value given stored already, and uninstall found no list: the
// flow is not run, so that nothing is written or created.
bool nothing_to_do = false;
// What the report command found in the program's folder before its flow ran: whether a player
// database is there that can be read, and the name of the report file.
struct ReportBefore {
  bool database_readable = false;
  std::string report_file;
};
std::optional<ReportBefore> report_before;
// The status of the files, for the answer.
std::optional<StatusFacts> status_facts;

struct Outcome {
  std::string result;
  int exit_status = 0;
};

// A dry run's judgement, made from the files as they stand: the answer the command would give,
// whether it would change a file, and whether the module's entry was in the list.
struct DryRun {
  Outcome outcome;
  bool would_change = false;
  bool installed_before = false;
};
std::optional<DryRun> dry_run;

// The status as it stands now, from the program's folder.
StatusFacts StatusNow() {
  LocateConfiguration();
  return GatherStatus();
}

// The configuration in the program's folder read as start-up reads it, when it is there.
void LoadConfiguration() {
  if (LocateConfiguration()) {
    ReadConfigAtStartUp();
    IsConfigured = 1;
  }
}

// The configuration editor with the given lines set, then Quit & Save.
void RunEditor(bool with_names) {
  std::string keys = EditorKeys('L', options.lord_dir) + EditorKeys('M', options.module_dir);
  if (with_names) {
    keys += EditorKeys('N', options.board) + EditorKeys('A', options.sysop_handle) +
            EditorKeys('B', options.sysop_name);
  }
  if (options.visits) keys += "C" + std::to_string(*options.visits) + "\r";
  keys += "Q";
  front_end.SetAnswers(keys);
  DrawEditorScreen();
  EditConfiguration();
}

// True when the editor would store every value given as it is stored now.
bool AllStoredAlready() {
  if (options.visits) {
    const int kept = std::clamp<std::int32_t>(*options.visits, 1, 5);
    if (MaxVisits != kept || MaxVisitsText.view() != std::to_string(kept)) return false;
  }
  return Stored(options.lord_dir, LordPath, true) && Stored(options.module_dir, IgmPath, true) &&
         Stored(options.board, BoardName, false) &&
         Stored(options.sysop_handle, SysopHandle, false) &&
         Stored(options.sysop_name, SysopName, false);
}

void RunConfigure() {
  const bool present = LocateConfiguration();
  if (present && options.copy_from) {
    std::fprintf(stderr,
                 "MIRECFG.EXE: configure --copy-from is for a game without MIREFEN.CFG, and %s "
                 "is there: nothing was changed.\n\n%s",
                 ConfigFile.c_str(), CommandUsageText().c_str());
    std::exit(kRefusedStatus);
  }
  if (present) {
    configure_path = "editor";
    ReadConfigAtStartUp();
    IsConfigured = 1;
    if (AllStoredAlready()) {
      nothing_to_do = true;
      return;
    }
    RunEditor(true);
  } else if (options.copy_from) {
    configure_path = "first-run-b";
    // As the first-run choice leaves it: B is the second option. A copy that works sets it to 0.
    MenuChoice = 1;
    front_end.SetAnswers(*options.copy_from + "\r");
    CopyConfiguration();
    copied = MenuChoice == 0;
    if (!copied) return;
    if (options.lord_dir || options.module_dir || options.board || options.sysop_handle ||
        options.sysop_name || options.visits)
      RunEditor(true);
  } else {
    configure_path = "first-run-a";
    MenuChoice = 0;
    front_end.SetAnswers(QuestionAnswer(options.board) + QuestionAnswer(options.sysop_name) +
                         QuestionAnswer(options.sysop_handle));
    AutoConfigure();
    if (options.lord_dir || options.module_dir || options.visits) RunEditor(false);
  }
}

// One line of a dry run's answer, as the flows write theirs.
void DryRunLine(std::string_view text) {
  platform::console::WriteText("Dry run: " + std::string(text));
  platform::console::EndLine();
}

// Whether the file is there and can be opened for reading, as the status tells it.
bool Readable(const std::string& name) {
  bool present = false;
  return platform::dos::ProbeReadable(name, &present) == platform::dos::kOk && present;
}

// The programs a saved configuration names, looked at as the status looks at them.
bool ProgramsThere() {
  return Readable(LordPath + "LORD.EXE") && Readable(IgmPath + "MIREFEN.EXE");
}

// The program's folder as the report command needs it, looked at as the status looks at it;
// nothing else is read (a long list would be read for nothing).
ReportBefore LookBeforeReport() {
  LocateConfiguration();
  return {Readable(IgmPath + "MirePlay.dat"), IgmPath + "MF-Usage.txt"};
}

// The configuration read as the status reads it, without its lock; the status of the files
// kept for the answer.
void LoadConfigurationUnlocked() {
  status_facts = StatusNow();
  IsConfigured = status_facts->config_read ? 1 : 0;
}

DryRun DryConfigure(bool present) {
  LoadConfigurationUnlocked();
  if (present) {
    configure_path = "editor";
    if (AllStoredAlready()) {
      DryRunLine("every value given is stored already in " + ConfigFile +
                 ": nothing would change.");
      return {{ProgramsThere() ? "unchanged" : "unchanged-programs-missing",
               ProgramsThere() ? 0 : kNotDoneStatus},
              false};
    }
  } else if (options.copy_from) {
    configure_path = "first-run-b";
    Text255 other = UpperCaseOf(Text255(*options.copy_from));
    if (other.empty() || other.back() != '\\') other += '\\';
    other += "MIREFEN.CFG";
    if (!FileExists(other)) {
      DryRunLine(other + " is not there: nothing would be copied.");
      status_facts.reset();
      return {{"not-copied", kNotDoneStatus}, false};
    }
    // Read as the status reads a configuration (one that may direct the run), without its
    // lock; written again where its module folder line points, as the copy writes it.
    platform::dos::TextReader reader;
    platform::CheckIo(reader.OpenTrusted(other.view()), "CopyConfiguration", other);
    ReadStartUpValues(reader);
    platform::CheckIo(reader.Close(), "CopyConfiguration", other);
    if (MaxVisits > 5) MaxVisits = 5;
    MaxVisitsText = Text255(std::to_string(MaxVisits));
    const Text255 target = IgmPath + "MIREFEN.CFG";
    DryRunLine(other + " would be copied into " + target + ".");
    // The copy alone leaves the program unconfigured until it starts again.
    IsConfigured = 0;
    if (target.view() != ConfigFile.view()) {
      // Written into another folder, the copy leaves this folder as it is: the answer tells
      // this folder's state, as after the copy.
      status_facts = StatusNow();
      return {{"saved-programs-missing", kNotDoneStatus}, true};
    }
  } else {
    configure_path = "first-run-a";
    DryRunLine(ConfigFile + " would be made by the first run's A (LORD.EXE searched for then).");
  }
  StoreAsEditorWould(options.lord_dir, LordPath, true);
  StoreAsEditorWould(options.module_dir, IgmPath, true);
  StoreAsEditorWould(options.board, BoardName, false);
  StoreAsEditorWould(options.sysop_handle, SysopHandle, false);
  StoreAsEditorWould(options.sysop_name, SysopName, false);
  if (options.visits) {
    MaxVisits = static_cast<std::uint8_t>(std::clamp<std::int32_t>(*options.visits, 1, 5));
    MaxVisitsText = Text255(std::to_string(MaxVisits));
  }
  if (present) DryRunLine(ConfigFile + " would be saved with the values given.");
  if (configure_path != "first-run-b") IsConfigured = 1;
  // A first run's A finds the LORD folder only when it runs: its programs are judged then.
  const bool judged = configure_path != "first-run-a";
  if (judged && !ProgramsThere()) return {{"saved-programs-missing", kNotDoneStatus}, true};
  return {{"saved", 0}, true};
}

DryRun DryInstall() {
  LoadConfigurationUnlocked();
  if (!IsConfigured) {
    DryRunLine("the module is not configured: nothing would be installed.");
    status_facts.reset();
    return {{"not-configured", kNotDoneStatus}, false};
  }
  const Text255 list_file = LordPath + "3RDPARTY.DAT";
  if (status_facts->installed) {
    DryRunLine("the module's entry is in " + list_file + " already: nothing would change.");
    return {{"already-installed", 0}, false, true};
  }
  if (FileExists(list_file)) {
    ListReader list(list_file.view(), "InstallIgm");
    list.VisitLines([](const ListLine&) {});
    if (list.AwaitsNameLine()) {
      DryRunLine("the last entry in " + list_file + " has no name line: nothing would be written.");
      return {{"not-installed", kNotDoneStatus}, false};
    }
  } else {
    DryRunLine(list_file + " is not there: it would be made.");
  }
  DryRunLine("the module's entry would be appended to " + list_file + ".");
  if (options.announce)
    DryRunLine("the news item would be appended to " + LordPath + "LOGNOW.TXT.");
  return {{"installed", 0}, true};
}

DryRun DryUninstall() {
  LoadConfigurationUnlocked();
  if (!IsConfigured) {
    DryRunLine("the module is not configured: nothing would be un-installed.");
    status_facts.reset();
    return {{"not-configured", kNotDoneStatus}, false};
  }
  const Text255 list_file = LordPath + "3RDPARTY.DAT";
  if (!status_facts->installed) {
    DryRunLine("the module's entry is not in " + list_file + ": nothing would change.");
    return {{"not-installed", 0}, false};
  }
  DryRunLine("the module's entry would be taken out of " + list_file +
             ", with its OUT files and MIREFEN.DAT.");
  return {{"uninstalled", 0}, true, true};
}

Outcome JudgeConfigure() {
  if (!flows_returned) return {"not-saved", kNotDoneStatus};
  if (configure_path == "first-run-b" && !copied) return {"not-copied", kNotDoneStatus};
  const char* done = nothing_to_do ? "unchanged" : "saved";
  // Saved as the editor saves, but naming a LORD folder or programs that are not there: the next
  // install could not work, so the answer is not a success.
  status_facts = StatusNow();
  if (!status_facts->lord_exe.readable || !status_facts->mirefen_exe.readable)
    return {std::string(done) + "-programs-missing", kNotDoneStatus};
  return {done, 0};
}

// The files as this run left them, for the members of a JSON answer that tell them; the
// lines alone tell none of them, and a long list is not read a second time for nothing.
void LookAgainForTheAnswer() {
  if (options.json) status_facts = StatusNow();
}

// Install and uninstall are judged by what the flow did under the list's lock, never by the
// list as it stands afterwards, which other runs may have changed since.
Outcome JudgeInstall() {
  if (!flows_returned) return {"stopped", kNotDoneStatus};
  if (!IsConfigured) return {"not-configured", kNotDoneStatus};
  LookAgainForTheAnswer();
  if (InstallWroteEntry()) return {"installed", 0};
  if (IsInstalled) return {"already-installed", 0};
  return {"not-installed", kNotDoneStatus};
}

Outcome JudgeUninstall() {
  if (!flows_returned) return {"stopped", kNotDoneStatus};
  if (!IsConfigured) return {"not-configured", kNotDoneStatus};
  LookAgainForTheAnswer();
  if (UninstallRemovedEntry()) return {"uninstalled", 0};
  return {"not-installed", 0};
}

Outcome JudgeReport() {
  if (report_before->database_readable) return {"written", 0};
  return {"no-database", kNotDoneStatus};
}

Outcome Judge(int exit_status) {
  if (dry_run && exit_status == 0 && !front_end.ran_out_of_answers()) return dry_run->outcome;
  if (exit_status == kBusyStatus && !front_end.ran_out_of_answers()) return {"busy", exit_status};
  if (front_end.ran_out_of_answers() || exit_status != 0) return {"error", exit_status};
  switch (options.kind) {
    case CommandKind::kStatus:
      return {"status", 0};
    case CommandKind::kConfigure:
      return JudgeConfigure();
    case CommandKind::kInstall:
      return JudgeInstall();
    case CommandKind::kUninstall:
      return JudgeUninstall();
    case CommandKind::kReport:
      return JudgeReport();
  }
  return {"error", exit_status};
}

AnswerOut answer_out;

void WriteOut(std::string_view text) {
  answer_out.Add(text);
}

LineStream line_stream(answer_out);

void WriteConfigValues(JsonWriter& json) {
  json.Key("values").BeginObject();
  json.Key("lord_dir").Cp437(LordPath.view());
  json.Key("board").Cp437(BoardName.view());
  json.Key("module_dir").Cp437(IgmPath.view());
  json.Key("sysop_handle").Cp437(SysopHandle.view());
  json.Key("sysop_name").Cp437(SysopName.view());
  json.Key("visits_text").Cp437(MaxVisitsText.view());
  json.Key("visits").Number(MaxVisits);
  json.EndObject();
}

// The answer's members after the lines (all of them for status, which has no lines).
std::string JsonAnswer(const Outcome& outcome) {
  JsonWriter json;
  json.BeginObject();
  if (options.kind == CommandKind::kStatus) {
    json.Key("schema").Number(kSchemaVersion);
    json.Key("command").Utf8(NameOf(options.kind));
  }
  json.Key("result").Utf8(outcome.result);
  json.Key("exit_status").Number(outcome.exit_status);
  json.Key("changed").Bool(dry_run ? dry_run->would_change : platform::FilesChanged());
  if (options.kind == CommandKind::kConfigure || options.kind == CommandKind::kInstall ||
      options.kind == CommandKind::kUninstall)
    json.Key("dry_run").Bool(options.dry_run);
  json.Key("error");
  if (front_end.error_report().empty())
    json.Null();
  else
    json.Cp437(front_end.error_report());
  if (options.kind == CommandKind::kStatus && status_facts) WriteStatusMembers(json, *status_facts);
  if (outcome.result != "error") {
    if (options.kind == CommandKind::kConfigure) {
      json.Key("path").Utf8(configure_path);
      json.Key("configured").Bool(IsConfigured != 0);
      json.Key("config_file").Cp437(ConfigFile.view());
      WriteConfigValues(json);
    }
    if (status_facts && options.kind != CommandKind::kStatus) {
      // As this run left the list: other runs may change it right after.
      bool installed = status_facts->installed;
      if (options.kind == CommandKind::kInstall)
        installed = outcome.result == "installed" || outcome.result == "already-installed";
      if (options.kind == CommandKind::kUninstall) installed = false;
      json.Key("installed").Bool(installed);
      const bool would_announce = dry_run && outcome.result == "installed" && options.announce;
      json.Key("announced").Bool(status_facts->announced || would_announce);
    }
    if (options.kind == CommandKind::kUninstall && status_facts)
      json.Key("installed_before")
          .Bool(dry_run ? dry_run->installed_before : UninstallRemovedEntry());
    if (options.kind == CommandKind::kReport && report_before)
      json.Key("report_file").Cp437(report_before->report_file);
  }
  json.EndObject();
  return json.Finished();
}

// The end of every command, also when a flow ends the program itself: the answer, then the exit
// status. A run-time error while the action is judged (the files read again after it) comes back
// here: the answer is then that error's. One more while that answer is made ends at once.
[[noreturn]] void Complete(int exit_status) {
  static int entries = 0;
  if (++entries > 2) {
    answer_out.Flush();
    std::exit(exit_status);
  }
  const Outcome outcome = entries == 1 ? Judge(exit_status) : Outcome{"error", exit_status};
  if (options.json && options.kind == CommandKind::kStatus) {
    WriteOut(JsonAnswer(outcome));
  } else if (options.json) {
    line_stream.EndLines();
    // The members that follow the lines, in the object the head opened.
    const std::string rest = JsonAnswer(outcome);
    WriteOut(",\n");
    WriteOut(std::string_view(rest).substr(2));
  } else {
    if (options.kind == CommandKind::kStatus && status_facts)
      for (const std::string& line : StatusLines(*status_facts)) WriteOut(line + "\n");
  }
  if (!front_end.error_report().empty())
    std::fprintf(stderr, "%s\n", front_end.error_report().c_str());
  for (const std::string& note : front_end.notes()) std::fprintf(stderr, "%s\n", note.c_str());
  answer_out.Flush();
  if (!answer_out.whole()) {
    std::fprintf(stderr, "MIRECFG.EXE: the answer could not be written whole.\n");
    // What was done is done, but nobody learns it: the end is not a success.
    std::exit(outcome.exit_status != 0 ? outcome.exit_status : kAnswerLostStatus);
  }
  std::exit(outcome.exit_status);
}

// A command line refused before anything is touched: the message and the usage on standard
// error and, when a JSON answer was asked for, that answer too.
int Refuse(std::optional<CommandKind> kind, const std::string& message, bool json,
           const std::string& usage) {
  std::fprintf(stderr, "MIRECFG.EXE: %s\n\n%s", platform::EscapeControls(message).c_str(),
               usage.c_str());
  if (json) {
    JsonWriter answer;
    answer.BeginObject();
    answer.Key("schema").Number(kSchemaVersion);
    answer.Key("command");
    if (kind)
      answer.Utf8(NameOf(*kind));
    else
      answer.Null();
    answer.Key("result").Utf8("refused");
    answer.Key("exit_status").Number(kRefusedStatus);
    answer.Key("changed").Bool(false);
    answer.Key("error").Utf8(platform::EscapeControls(message));
    answer.Key("lines").BeginArray().EndArray();
    answer.EndObject();
    const std::string text = answer.Finished();
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  }
  return kRefusedStatus;
}

}  // namespace

bool IsCommandLine(int argc, char** argv) {
  return argc >= 2 && argv[1] != nullptr && CommandNamed(argv[1]).has_value();
}

int RefuseArguments(int argc, char** argv) {
  return Refuse(std::nullopt,
                "\"" + ShownArgument(argv[1]) +
                    "\" is no command nor option (the screens start without arguments).",
                AsksForJson(argc - 1, argv + 1), CommandUsageText());
}

int RunCommand(int argc, char** argv) {
  const CommandKind kind = *CommandNamed(argv[1]);
  if (std::optional<std::string> problem = ParseCommandOptions(kind, argc - 2, argv + 2, options))
    return Refuse(kind, *problem, AsksForJson(argc - 2, argv + 2), CommandUsageText());
  if (options.help) return platform::PrintAnswer(CommandHelpText(kind));
  // A drive map that cannot be read is refused here too, so that a JSON answer says so.
  if (const char* drives = std::getenv("MIRECFG_DRIVES"); drives != nullptr) {
    std::vector<platform::dos::DriveMapping> mappings;
    if (std::optional<std::string> problem = platform::dos::ParseDriveMap(drives, mappings))
      return Refuse(kind, *problem, options.json, "");
  }
  if (!platform::StartPlatform(argv[0], &front_end))
    return Refuse(kind, "the program could not start; standard error says why.", options.json, "");
  if (options.wait_seconds) SetLockWaitLimit(*options.wait_seconds);
  front_end.SetEndHandler([](int exit_status) { Complete(exit_status); });
  if (options.json) line_stream.AnswerInJson(NameOf(options.kind));
  front_end.SetRowSink(&line_stream);
  StartProgramState();
  if (options.dry_run) {
    if (kind == CommandKind::kConfigure) {
      const bool present = LocateConfiguration();
      if (present && options.copy_from) RunConfigure();  // refused, as without --dry-run
      dry_run = DryConfigure(present);
    }
    if (kind == CommandKind::kInstall) dry_run = DryInstall();
    if (kind == CommandKind::kUninstall) dry_run = DryUninstall();
    flows_returned = true;
    Complete(0);
  }
  switch (kind) {
    case CommandKind::kStatus:
      status_facts = StatusNow();
      break;
    case CommandKind::kConfigure:
      RunConfigure();
      break;
    case CommandKind::kInstall:
      LoadConfiguration();
      front_end.SetAnswers(std::string(options.version_data ? "Y" : "N") +
                           (options.announce ? "Y" : "N"));
      InstallIgm();
      break;
    case CommandKind::kUninstall:
      LoadConfiguration();
      // Where there is no list the module is not installed, and no list is made for it.
      if (IsConfigured && !FileExists(LordPath + "3RDPARTY.DAT")) {
        const Text255 line = LordPath + "3RDPARTY.DAT is not there: the module is not installed.";
        platform::console::WriteText(line.view());
        platform::console::EndLine();
        break;
      }
      UninstallIgm();
      break;
    case CommandKind::kReport:
      report_before = LookBeforeReport();
      LoadConfiguration();
      RunUsageReports();
  }
  flows_returned = true;
  Complete(0);
}
