// The status: every file looked at without a lock, then told as lines or as JSON members.
#include "commands/status_report.h"

#include <ctime>
#include <span>
#include <string_view>

#include "config/igm_config.h"
#include "files/file_locks.h"
#include "lord/add_on_list.h"
#include "lord/install.h"
#include "platform/dos/dos.h"
#include "platform/pc/cp437.h"
#include "platform/run_error.h"
#include "reports/usage_report.h"
#include "state/program_state.h"

namespace dos = platform::dos;

namespace {

FileStatus LookAt(std::string name) {
  FileStatus status;
  status.name = std::move(name);
  status.facts = dos::LookUpFile(status.name);
  bool present = false;
  status.error = dos::ProbeReadable(status.name, &present);
  status.readable = status.error == dos::kOk && present;
  return status;
}

// The files whose lock files the status looks for.
std::vector<std::string> GuardedNames() {
  std::vector<std::string> names = {StartDir + "MIREFEN.CFG"};
  if (IgmPath.view() != StartDir.view()) names.push_back(IgmPath + "MIREFEN.CFG");
  names.push_back(IgmPath + "MIREPLAY.DAT");
  names.push_back(IgmPath + "MF-USAGE.TXT");
  names.push_back(IgmPath + "MIREFEN.DAT");
  if (LordPath.view() != " ") {
    names.push_back(LordPath + "3RDPARTY.DAT");
    names.push_back(LordPath + "LOGNOW.TXT");
    names.push_back(LordPath + "MIREFEN.DEL");
    // OUT.0 to OUT.150 share sixteen lock names: OUT.X, OUT.1X ... OUT.15X.
    for (int tens = 0; tens <= 15; ++tens)
      names.push_back(LordPath + "OUT." + (tens == 0 ? std::string() : std::to_string(tens)) + "0");
  }
  return names;
}

// The lock of the file, when one is there now, with its age.
std::optional<LockStatus> LockOf(const std::string& guarded) {
  const std::string lock(LockName(guarded).view());
  const dos::FileFacts facts = dos::LookUpLock(lock);
  if (!facts.exists) return std::nullopt;
  const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
  return LockStatus{lock, now > facts.modified ? now - facts.modified : 0};
}

// The list read line by line: for a list whose module entry has a name line too long for the
// check's scan to give.
void ReadListByLines(StatusFacts& facts) {
  const Text255 name = facts.list.name;
  ListReader list(name, "status");
  std::int64_t found_entry = 0;  // the entry of the module's program line; 0 for none yet
  list.VisitLines([&](const ListLine& line) {
    switch (line.role) {
      case ListLineRole::kOutsideEntries:
        break;
      case ListLineRole::kProgramLine:
        if (!facts.installed && IsIgmProgramLine(line.text)) {
          facts.installed = true;
          facts.program_line = line.text;
          found_entry = line.entry;
        }
        break;
      case ListLineRole::kNameLine:
        ++facts.entries;
        if (line.entry == found_entry) facts.name_line = line.text;
        break;
    }
  });
  facts.list_read = true;
}

// The module's entry where LORD reads a program line, and the entries. Read without the list's
// lock, as every file of the status: it never waits for another program and never breaks
// another's lock. A list written anew replaces the old one whole, so the read sees the one or
// the other.
void ReadList(StatusFacts& facts) {
  // The name as the line-by-line pass below opens it.
  const Text255 name = facts.list.name;
  const ListCheck check = CheckList(name.view(), "status");
  if (check.igm_name_line_long) {
    // Read again whole, every fact from the one pass: the list may have changed meanwhile.
    ReadListByLines(facts);
    return;
  }
  facts.installed = check.holds_igm_entry;
  facts.program_line = check.igm_program_line;
  facts.name_line = check.igm_name_line;
  facts.entries = check.entries;
  facts.list_read = true;
}

// Whether the news file holds the six lines of the announcement one after the other.
void ReadNews(StatusFacts& facts) {
  const Text255 name = facts.news.name;
  const std::span<const std::string_view> item = AnnouncementLines();
  dos::TextReader news;
  platform::CheckIo(news.Open(name.view()), "status", name);
  std::size_t matched = 0;
  while (!news.AtEnd() && matched < item.size()) {
    const std::string line = news.ReadLine(255);
    platform::CheckIo(news.error(), "status", name);
    if (line == item[matched])
      ++matched;
    else
      matched = line == item[0] ? 1 : 0;
  }
  platform::CheckIo(news.Close(), "status", name);
  facts.announced = matched == item.size();
  facts.news_read = true;
}

std::string Iso8601(std::int64_t seconds) {
  const std::time_t time = static_cast<std::time_t>(seconds);
  std::tm utc{};
  gmtime_r(&time, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

std::string Presence(const FileStatus& file) {
  if (file.readable) return "found";
  if (file.error != 0) return "cannot be looked at (DOS error " + std::to_string(file.error) + ")";
  if (file.facts.exists) return "there but cannot be read";
  return "missing";
}

// Opens the file's object and writes the members every file has.
void BeginFile(JsonWriter& json, const FileStatus& file) {
  json.BeginObject();
  json.Key("file").Cp437(file.name);
  json.Key("present").Bool(file.facts.exists);
  json.Key("readable").Bool(file.readable);
  json.Key("error").NumberIf(file.error != 0, file.error);
}

void WriteFileFacts(JsonWriter& json, const FileStatus& file) {
  BeginFile(json, file);
  json.EndObject();
}

// MIREFEN.CFG's object: the file, and its values when it was read.
void WriteConfigFacts(JsonWriter& json, const StatusFacts& facts) {
  BeginFile(json, facts.config);
  json.Key("values");
  if (facts.config_read) {
    json.BeginObject();
    json.Key("lord_dir").Cp437(facts.lord_dir);
    json.Key("board").Cp437(facts.board);
    json.Key("module_dir").Cp437(facts.module_dir);
    json.Key("sysop_handle").Cp437(facts.sysop_handle);
    json.Key("sysop_name").Cp437(facts.sysop_name);
    json.Key("visits_text").Cp437(facts.visits_text);
    json.Key("visits").Number(facts.visits);
    json.EndObject();
  } else {
    json.Null();
  }
  json.EndObject();
}

// MIREFEN.CFG read by the start-up read's rules, without its lock: only one that may direct the
// run, since its folder lines say which files the status looks at and reads.
void ReadConfigValues(StatusFacts& facts) {
  dos::TextReader reader;
  platform::CheckIo(reader.OpenTrusted(ConfigFile.view()), "status", ConfigFile);
  ReadStartUpValues(reader);
  platform::CheckIo(reader.Close(), "status", ConfigFile);
  facts.config_read = true;
  facts.lord_dir = LordPath.str();
  facts.board = BoardName.str();
  facts.module_dir = IgmPath.str();
  facts.sysop_handle = SysopHandle.str();
  facts.sysop_name = SysopName.str();
  facts.visits_text = MaxVisitsText.str();
  facts.visits = MaxVisits;
  facts.folders_known = true;
}

}  // namespace

StatusFacts GatherStatus() {
  StatusFacts facts;
  facts.module_folder = StartDir.str();
  facts.module_folder_host = dos::ToHostPath(StartDir.view()).path;
  facts.config = LookAt(ConfigFile.str());
  if (facts.config.readable) ReadConfigValues(facts);
  for (const std::string& guarded : GuardedNames())
    if (std::optional<LockStatus> lock = LockOf(guarded)) facts.locks.push_back(*lock);

  facts.mirefen_exe = LookAt(IgmPath + "MIREFEN.EXE");
  facts.mirecfg_exe = LookAt(IgmPath + "MIRECFG.EXE");
  facts.players = LookAt(IgmPath + "MirePlay.dat");
  facts.report = LookAt(IgmPath + "MF-Usage.txt");
  if (facts.folders_known) {
    facts.lord_exe = LookAt(LordPath + "LORD.EXE");
    facts.list = LookAt(LordPath + "3RDPARTY.DAT");
    facts.news = LookAt(LordPath + "LOGNOW.TXT");
    if (facts.list.readable) ReadList(facts);
    if (facts.news.readable) ReadNews(facts);
  }
  return facts;
}

namespace {

// Code page 437 as the screen shows it: every byte its glyph, so that no control byte from a
// file reaches the terminal that shows the lines.
std::string Glyphs(std::string_view cp437) {
  std::string out;
  for (char c : cp437) out += platform::Cp437ToUtf8(static_cast<std::uint8_t>(c));
  return out;
}

}  // namespace

std::vector<std::string> StatusLines(const StatusFacts& facts) {
  std::vector<std::string> lines;
  auto add = [&](std::string_view label, const std::string& cp437) {
    lines.push_back(std::string(label) + Glyphs(cp437));
  };
  lines.push_back("Module folder:   " + Glyphs(facts.module_folder) + " (" +
                  platform::EscapeControls(facts.module_folder_host) + ")");
  add("MIREFEN.CFG:     ", Presence(facts.config) + ": " + facts.config.name);
  if (facts.config_read) {
    add("  LORD folder:   ", facts.lord_dir);
    add("  Board name:    ", facts.board);
    add("  Module folder: ", facts.module_dir);
    add("  Sysop handle:  ", facts.sysop_handle);
    add("  Sysop name:    ", facts.sysop_name);
    add("  Max visits:    ",
        std::to_string(facts.visits) + " a day (stored as \"" + facts.visits_text + "\")");
  }
  if (facts.folders_known)
    add("LORD.EXE:        ", Presence(facts.lord_exe) + ": " + facts.lord_exe.name);
  add("MIREFEN.EXE:     ", Presence(facts.mirefen_exe) + ": " + facts.mirefen_exe.name);
  add("MIRECFG.EXE:     ", Presence(facts.mirecfg_exe) + ": " + facts.mirecfg_exe.name);
  if (facts.folders_known) {
    add("3RDPARTY.DAT:    ", Presence(facts.list) + ": " + facts.list.name);
    if (facts.list_read) {
      if (facts.installed) {
        add("  Installed:     ", "yes, program line " + facts.program_line);
        add("  Name line:     ", facts.name_line ? *facts.name_line : "(none: the list ends)");
      } else {
        add("  Installed:     ", "no");
      }
      add("  Entries:       ", std::to_string(facts.entries));
    }
    add("LOGNOW.TXT:      ", Presence(facts.news) + ": " + facts.news.name);
    if (facts.news_read) add("  Announcement:  ", facts.announced ? "yes" : "no");
  } else {
    add("LORD folder:     ", "unknown without MIREFEN.CFG");
  }
  add("MirePlay.dat:    ", Presence(facts.players) + ": " + facts.players.name);
  if (facts.players.facts.regular) {
    add("  Players:       ",
        std::to_string(facts.players.facts.size / kPlayerRecordSize) + " whole records, " +
            std::to_string(facts.players.facts.size % kPlayerRecordSize) + " bytes left over");
  }
  add("MF-Usage.txt:    ", Presence(facts.report) + ": " + facts.report.name);
  if (facts.report.facts.regular) {
    add("  Size, changed: ", std::to_string(facts.report.facts.size) + " bytes, " +
                                 Iso8601(facts.report.facts.modified));
  }
  if (facts.locks.empty()) add("Lock files:      ", "none");
  for (const LockStatus& lock : facts.locks)
    add("Lock file:       ", lock.name + ", " + std::to_string(lock.age_seconds) + " seconds old");
  return lines;
}

void WriteStatusMembers(JsonWriter& json, const StatusFacts& facts) {
  json.Key("module_folder").Cp437(facts.module_folder);
  json.Key("module_folder_host").Utf8(facts.module_folder_host);

  json.Key("config");
  WriteConfigFacts(json, facts);

  json.Key("lord_exe");
  if (facts.folders_known)
    WriteFileFacts(json, facts.lord_exe);
  else
    json.Null();
  json.Key("mirefen_exe");
  WriteFileFacts(json, facts.mirefen_exe);
  json.Key("mirecfg_exe");
  WriteFileFacts(json, facts.mirecfg_exe);

  json.Key("list");
  if (facts.folders_known) {
    BeginFile(json, facts.list);
    json.Key("installed").BoolIf(facts.list_read, facts.installed);
    json.Key("program_line").Cp437If(facts.installed, facts.program_line);
    json.Key("name_line").Cp437If(facts.name_line.has_value(), facts.name_line.value_or(""));
    json.Key("entries").NumberIf(facts.list_read, facts.entries);
    json.EndObject();
  } else {
    json.Null();
  }

  json.Key("news");
  if (facts.folders_known) {
    BeginFile(json, facts.news);
    json.Key("announced").BoolIf(facts.news_read, facts.announced);
    json.EndObject();
  } else {
    json.Null();
  }

  json.Key("players");
  BeginFile(json, facts.players);
  json.Key("records").NumberIf(
      facts.players.facts.regular,
      static_cast<std::int64_t>(facts.players.facts.size / kPlayerRecordSize));
  json.Key("leftover_bytes")
      .NumberIf(facts.players.facts.regular,
                static_cast<std::int64_t>(facts.players.facts.size % kPlayerRecordSize));
  json.EndObject();

  json.Key("report");
  BeginFile(json, facts.report);
  json.Key("size").NumberIf(facts.report.facts.regular,
                            static_cast<std::int64_t>(facts.report.facts.size));
  json.Key("modified");
  if (facts.report.facts.regular)
    json.Utf8(Iso8601(facts.report.facts.modified));
  else
    json.Null();
  json.EndObject();

  json.Key("locks").BeginArray();
  for (const LockStatus& lock : facts.locks) {
    json.BeginObject();
    json.Key("file").Cp437(lock.name);
    json.Key("age_seconds").Number(lock.age_seconds);
    json.EndObject();
  }
  json.EndArray();
}
