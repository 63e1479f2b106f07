// MIRECFG.EXE as a sysop runs it, each run a process of its own started in a sample tree: the
// main menu's Install and Un-Install in batch mode (keys on standard input, the screens to
// /dev/null), its report run in batch mode (a key for every pause, the screens to a file), and
// the commands install, uninstall, status --json and report. Each is timed against a floor of
// plain whole processes (dd) that do the least file work the run must do, measured beside it,
// run for run, on the same files:
//
//   Install, install          one read of the add-on list
//   Un-Install, uninstall     one read and one write of the list, put on disk
//   status --json             one read of the list
//   Report, report            the player database read twice, and every byte the run writes
//                             and prints written: the report file's size, put on disk, and its
//                             standard output's size
//
// Each at a tenth of the size and at the full size, the best of N runs of each:
//   run_ms     the run's time, from the start of its process to its end
//   floor_ms   the floor's time, its processes one after another
//   x_floor    run_ms / floor_ms, beside its goal
//   peak_MiB   the run's peak resident memory (ru_maxrss from wait4), beside its goal
// and the exponent of the run's growth from the tenth to the full size, log(t_full / t_tenth)
// over log(full size / tenth size). A goal missed is printed, never an error: the program stops
// with an error only when a run fails or does not do its work.
//
// The sample trees go to a fresh folder under $MIRECFG_BENCH_DIR, by default /dev/shm where it
// exists, else the system's temporary folder; it is removed at the end. $MIRECFG_BENCH_ENTRIES
// (4,300,000, about 206 MB) and $MIRECFG_BENCH_RECORDS (1,000,000, 115 MB) set the full sizes,
// $MIRECFG_BENCH_RUNS (5) the number of runs; $MIRECFG_BENCH_ONLY, when set, keeps only the runs
// whose names hold it.
//
// A child's ru_maxrss starts from the peak of the process that started it (the kernel counts the
// memory a child had before its exec), so this program holds no large buffer: it prints its own
// peak, below which no figure can go.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "whole_runs/files.h"

extern char** environ;

namespace fs = std::filesystem;

using namespace whole_runs;

namespace whole_runs {

// The module's entry as Install writes it for the sample tree, the version question answered no.
constexpr std::string_view kModuleEntry = "C:\\DOORS\\LORD\\MIREFEN\\MIREFEN *\r\n`#Mirefen\r\n";
// The comment header that the program gives a new list.
constexpr std::string_view kListHeader =
    ";-=-=-=-= LORD'S INTERNAL 3RD PARTY SOFTWARE OPTION =-=-=-\r\n"
    ";EXAMPLE OF CORRECT USAGE:\r\n"
    ";C:\\LORD\\3RD\\PROGRAM.EXE <PARMS>  ---  WILL HAVE LORD.EXE INTERJECT NODE #)\r\n"
    ";`9NAME `3AS `3IT `2APPEARS `%TO `2USERS\r\n"
    ";(YES, TWO LINES ARE NEEDED FOR EACH APP)\r\n";
// The most players the sample-tree maker writes; a larger database repeats them.
constexpr std::size_t kMostSamplePlayers = 100'000;

// The keys of the batch runs, for a configured tree: pass the start-up summary, choose the
// action, answer no to the version data and to the news (Install), pass its closing pause, quit.
constexpr std::string_view kInstallKeys = "\rinn\rq";
constexpr std::string_view kUninstallKeys = "\ru\rq";

volatile std::sig_atomic_t g_interrupted = 0;
fs::path g_root;  // the benchmark's folder
fs::path g_child_errors;
fs::path g_install_keys;
fs::path g_uninstall_keys;

void RemoveRoot() {
  std::error_code ignored;
  if (!g_root.empty()) fs::remove_all(g_root, ignored);
}

[[noreturn]] void Stop(const std::string& why) {
  std::fprintf(stderr, "whole_runs_bench: %s\n", why.c_str());
  RemoveRoot();
  std::exit(1);
}

void StopIfInterrupted() {
  if (g_interrupted != 0) Stop("interrupted");
}

// The folder that the benchmark's folder goes under.
fs::path BaseFolder() {
  if (const char* base = std::getenv("MIRECFG_BENCH_DIR"); base != nullptr && *base != '\0')
    return base;
  std::error_code error;
  if (fs::is_directory("/dev/shm", error)) return "/dev/shm";
  return fs::temp_directory_path();
}

// A process to start: its arguments (the first is the program, looked up on PATH), its working
// folder (empty: this one's), its standard input and output.
struct Process {
  std::vector<std::string> args;
  fs::path folder;
  fs::path input = "/dev/null";
  fs::path output = "/dev/null";
};

struct Outcome {
  double seconds = 0;
  double peak_mib = 0;
};

std::vector<std::string> g_child_environment;

// A process started from this one's folder, its input and output /dev/null.
Process Command(std::vector<std::string> args) {
  Process process;
  process.args = std::move(args);
  return process;
}

// Starts a process and waits for its end; it must end with exit status 0.
Outcome RunProcess(const Process& process) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, process.input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, process.output.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, g_child_errors.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (!process.folder.empty())
    posix_spawn_file_actions_addchdir_np(&actions, process.folder.c_str());
  std::vector<char*> args;
  for (const std::string& arg : process.args) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  std::vector<char*> environment;
  for (const std::string& entry : g_child_environment)
    environment.push_back(const_cast<char*>(entry.c_str()));
  environment.push_back(nullptr);

  pid_t pid = 0;
  const auto start = std::chrono::steady_clock::now();
  const int spawned =
      posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environment.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) Stop(process.args[0] + ": " + std::strerror(spawned));
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0)
    if (errno != EINTR) Stop(std::string("wait4: ") + std::strerror(errno));
  Outcome outcome{SecondsSince(start), static_cast<double>(usage.ru_maxrss) / 1024.0};
  StopIfInterrupted();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::string command;
    for (const std::string& arg : process.args) command += " " + arg;
    const std::string how = WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                                              : "signal " + std::to_string(WTERMSIG(status));
    Stop("the run of" + command + " in " + process.folder.string() + " ended with " + how +
         "; its standard error:\n" + HeadOf(g_child_errors, 4000));
  }
  return outcome;
}

// Runs processes one after another; their time is the sum of theirs.
double RunAll(const std::vector<Process>& processes) {
  double seconds = 0;
  for (const Process& process : processes) seconds += RunProcess(process).seconds;
  return seconds;
}

Process ReadWithDd(const fs::path& file) {
  return Command({"dd", "if=" + file.string(), "of=/dev/null", "bs=1M", "status=none"});
}

// dd writing `to` from `from` (all of it, or `bytes` of it), in 1 MiB blocks, put on disk or not.
Process WriteWithDd(const fs::path& from, const fs::path& to, std::uintmax_t bytes,
                    bool put_on_disk) {
  Process dd = Command({"dd", "if=" + from.string(), "of=" + to.string(), "bs=1M", "status=none"});
  if (bytes != std::numeric_limits<std::uintmax_t>::max()) {
    dd.args.push_back("count=" + std::to_string(bytes));
    dd.args.push_back("iflag=count_bytes");
  }
  if (put_on_disk) dd.args.push_back("conv=fsync");
  return dd;
}

// A sample tree of one size: a configured game whose list holds `entries` other entries and
// whose database holds `records` players.
struct Tree {
  std::size_t entries = 0;
  std::size_t records = 0;
  fs::path root;        // drive C:
  fs::path lord;        // C:\DOORS\LORD
  fs::path module;      // C:\DOORS\LORD\MIREFEN, where the program is started
  fs::path list;        // the add-on list the program works on
  fs::path clean_list;  // the list without the module's entry, to start each run from
  fs::path database;
  fs::path scratch;  // what the floors write
  std::uintmax_t clean_size = 0;
};

// The list of many entries: a program line and a name line each, 48 bytes an entry.
void MakeList(const Tree& tree) {
  std::size_t next = 0;
  WriteInBlocks(tree.clean_list, [&](std::string& block) {
    if (next == 0) block += kListHeader;
    char entry[64];
    for (; next < tree.entries && block.size() < kBlockSize; ++next) {
      const int length =
          std::snprintf(entry, sizeof entry, "C:\\DOORS\\G%07zu.EXE *\r\n`2Game number %07zu\r\n",
                        next % 10'000'000, next % 10'000'000);
      block.append(entry, static_cast<std::size_t>(length));
    }
    return next < tree.entries;
  });
}

// Makes the database `records` players long by repeating the sample-tree maker's players, whose
// file is a whole number of records.
void LengthenDatabase(const Tree& tree) {
  const fs::path seed = tree.database.string() + ".seed";
  std::error_code error;
  fs::rename(tree.database, seed, error);
  if (error) Stop(seed.string() + ": " + error.message());
  const std::uintmax_t seed_size = FileSize(seed);
  const std::uintmax_t wanted = FileSize(seed) / kMostSamplePlayers * tree.records;
  std::FILE* in = std::fopen(seed.c_str(), "rb");
  if (in == nullptr) Stop(seed.string() + ": " + std::strerror(errno));
  std::uintmax_t written = 0;
  WriteInBlocks(tree.database, [&](std::string& block) {
    block.resize(static_cast<std::size_t>(std::min<std::uintmax_t>(kBlockSize, wanted - written)));
    std::size_t got = std::fread(block.data(), 1, block.size(), in);
    if (got < block.size()) {
      std::rewind(in);
      got += std::fread(block.data() + got, 1, block.size() - got, in);
    }
    if (got != block.size() || seed_size == 0) Stop(seed.string() + ": short read");
    written += got;
    return written < wanted;
  });
  std::fclose(in);
  Remove(seed);
}

Tree MakeTree(const fs::path& root, std::size_t entries, std::size_t records) {
  Tree tree;
  tree.entries = entries;
  tree.records = records;
  tree.root = root;
  tree.lord = root / "DOORS" / "LORD";
  tree.module = tree.lord / "MIREFEN";
  tree.list = tree.lord / "3RDPARTY.DAT";
  tree.clean_list = root / "3RDPARTY.CLEAN";
  tree.scratch = root / "FLOOR.OUT";
  std::error_code error;
  if (!fs::create_directory(root, error)) Stop(root.string() + ": " + error.message());
  RunProcess(Command({MIRECFG_SAMPLE_TREE, "--config", "--players",
                      std::to_string(std::min(records, kMostSamplePlayers)), "--exe", MIRECFG_EXE,
                      root.string()}));
  tree.database = FindAnySpelling(tree.module, "MIREPLAY.DAT");
  if (records > kMostSamplePlayers) LengthenDatabase(tree);
  MakeList(tree);
  tree.clean_size = FileSize(tree.clean_list);
  return tree;
}

// One figure: the program's run, what comes before each run and what it must have done, and
// the floor beside it.
struct Measure {
  std::string name;
  double goal = 0;  // of x_floor
  std::function<Process(const Tree&)> run;
  std::function<void(const Tree&)> prepare;  // before the floor and the run, not timed
  std::function<void(const Tree&)> check;    // after the run, not timed
  std::function<double(const Tree&)> floor;
};

struct Result {
  double run_seconds = std::numeric_limits<double>::infinity();
  double floor_seconds = std::numeric_limits<double>::infinity();
  double peak_mib = 0;
};

// A first run, untimed, that warms the files and the program and lets the floor learn what the
// run writes; then `runs` pairs of the floor and the run.
Result MeasureOn(const Measure& measure, const Tree& tree, std::size_t runs) {
  measure.prepare(tree);
  RunProcess(measure.run(tree));
  measure.check(tree);
  Result result;
  for (std::size_t i = 0; i < runs; ++i) {
    measure.prepare(tree);
    result.floor_seconds = std::min(result.floor_seconds, measure.floor(tree));
    const Outcome outcome = RunProcess(measure.run(tree));
    measure.check(tree);
    result.run_seconds = std::min(result.run_seconds, outcome.seconds);
    result.peak_mib = std::max(result.peak_mib, outcome.peak_mib);
  }
  return result;
}

// The program started from the module's folder, as a sysop starts it there.
Process Program(const Tree& tree, std::vector<std::string> args) {
  const std::string self = (tree.module / "MIRECFG.EXE").string();
  args.insert(args.begin(), self);
  return {args, tree.module};
}

Process BatchProgram(const Tree& tree, const fs::path& keys) {
  Process process = Program(tree, {});
  process.input = keys;
  return process;
}

void StartWithoutEntry(const Tree& tree) {
  CopyOver(tree.clean_list, tree.list);
}
void StartWithEntry(const Tree& tree) {
  CopyOver(tree.clean_list, tree.list);
  AppendBytes(tree.list, kModuleEntry);
}

void CheckInstalled(const Tree& tree) {
  if (FileSize(tree.list) != tree.clean_size + kModuleEntry.size() ||
      TailOf(tree.list, kModuleEntry.size()) != kModuleEntry)
    Stop("the run did not append the module's entry to " + tree.list.string());
}
void CheckUninstalled(const Tree& tree) {
  if (FileSize(tree.list) != tree.clean_size)
    Stop("the run did not take the module's entry out of " + tree.list.string());
}

double ReadListFloor(const Tree& tree) {
  return RunAll({ReadWithDd(tree.list)});
}
double CopyListFloor(const Tree& tree) {
  const double seconds = RunAll(
      {WriteWithDd(tree.list, tree.scratch, std::numeric_limits<std::uintmax_t>::max(), true)});
  Remove(tree.scratch);
  return seconds;
}

fs::path StatusOutput(const Tree& tree) {
  return tree.root / "STATUS.JSON";
}
fs::path ReportOutput(const Tree& tree) {
  return tree.root / "REPORT.OUT";
}
fs::path ReportKeys(const Tree& tree) {
  return tree.root / "REPORT.KEYS";
}

// The report file's size: both reports' headings, and a line of each for every record, each with
// CR LF.
std::uintmax_t ReportFileSize(const Tree& tree) {
  return 360 + 378 + (76 + 78) * std::uintmax_t{tree.records};
}

// The report run's files: the report file as it must be, and on standard output at least every
// record's two lines to their first number.
void CheckReport(const Tree& tree) {
  if (FileSize(FindAnySpelling(tree.module, "MF-USAGE.TXT")) != ReportFileSize(tree) ||
      FileSize(ReportOutput(tree)) < 2 * 24 * std::uintmax_t{tree.records})
    Stop("the report run did not write or print a line of each report for every record");
}

// The database read twice, the report file's bytes written and put on disk, the printed bytes
// written.
double ReportFloor(const Tree& tree) {
  const std::uintmax_t report = FileSize(FindAnySpelling(tree.module, "MF-USAGE.TXT"));
  const std::uintmax_t printed = FileSize(ReportOutput(tree));
  const fs::path printed_scratch = tree.scratch.string() + ".PRINTED";
  const double seconds = RunAll({ReadWithDd(tree.database), ReadWithDd(tree.database),
                                 WriteWithDd("/dev/zero", tree.scratch, report, true),
                                 WriteWithDd("/dev/zero", printed_scratch, printed, false)});
  Remove(tree.scratch);
  Remove(printed_scratch);
  return seconds;
}

// The keys of the main menu's report run in batch mode: pass the start-up summary, choose R,
// then one key for every pause of the display, 22 file lines on its first screen and 20 on each
// after it, and a few to spare.
void WriteReportKeys(const Tree& tree) {
  const std::uintmax_t lines = 12 + 2 * std::uintmax_t{tree.records};
  const std::uintmax_t pauses = lines < 22 ? 0 : (lines - 22) / 20 + 1;
  std::uintmax_t left = pauses + 4;
  bool first = true;
  WriteInBlocks(ReportKeys(tree), [&](std::string& block) {
    if (first) block = "\rr";
    first = false;
    const std::size_t now = static_cast<std::size_t>(std::min<std::uintmax_t>(left, kBlockSize));
    block.append(now, '\r');
    left -= now;
    return left > 0;
  });
}

std::vector<Measure> Measures() {
  std::vector<Measure> measures;
  measures.push_back({"Install, batch", 4,
                      [](const Tree& tree) { return BatchProgram(tree, g_install_keys); },
                      StartWithoutEntry, CheckInstalled, ReadListFloor});
  measures.push_back({"install", 4, [](const Tree& tree) { return Program(tree, {"install"}); },
                      StartWithoutEntry, CheckInstalled, ReadListFloor});
  measures.push_back({"Un-Install, batch", 4,
                      [](const Tree& tree) { return BatchProgram(tree, g_uninstall_keys); },
                      StartWithEntry, CheckUninstalled, CopyListFloor});
  measures.push_back({"uninstall", 4, [](const Tree& tree) { return Program(tree, {"uninstall"}); },
                      StartWithEntry, CheckUninstalled, CopyListFloor});
  measures.push_back({"status --json", 2,
                      [](const Tree& tree) {
                        Process process = Program(tree, {"status", "--json"});
                        process.output = StatusOutput(tree);
                        return process;
                      },
                      StartWithEntry,
                      [](const Tree& tree) {
                        const std::string json = HeadOf(StatusOutput(tree), 1 << 16);
                        const std::string entries =
                            "\"entries\": " + std::to_string(tree.entries + 1);
                        if (json.find("\"installed\": true") == std::string::npos ||
                            json.find(entries) == std::string::npos)
                          Stop("status --json did not find the module's entry among " +
                               Grouped(tree.entries + 1) + " entries:\n" + json);
                      },
                      ReadListFloor});
  measures.push_back({"Report, batch", 3,
                      [](const Tree& tree) {
                        Process process = BatchProgram(tree, ReportKeys(tree));
                        process.output = ReportOutput(tree);
                        return process;
                      },
                      WriteReportKeys, CheckReport, ReportFloor});
  measures.push_back({"report", 3,
                      [](const Tree& tree) {
                        Process process = Program(tree, {"report"});
                        process.output = ReportOutput(tree);
                        return process;
                      },
                      [](const Tree&) {}, CheckReport, ReportFloor});
  return measures;
}

std::string Verdict(double value, double goal) {
  return value <= goal ? "ok" : "MISSED";
}

void PrintRow(const std::string& name, const std::string& size, const Result& result, double goal) {
  const double ratio = result.run_seconds / result.floor_seconds;
  std::printf("%-18s %20s %9.1f %9.1f %8.2f  <= %g %-6s %8.1f  <= 16 %s\n", name.c_str(),
              size.c_str(), 1000 * result.run_seconds, 1000 * result.floor_seconds, ratio, goal,
              Verdict(ratio, goal).c_str(), result.peak_mib, Verdict(result.peak_mib, 16).c_str());
  std::fflush(stdout);
}

double OwnPeakMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void WriteKeys(const fs::path& path, std::string_view keys) {
  WriteInBlocks(path, [&](std::string& block) {
    block = keys;
    return false;
  });
}

}  // namespace whole_runs

int main() {
  const std::size_t entries = SizeFromEnvironment("MIRECFG_BENCH_ENTRIES", 4'300'000);
  const std::size_t records = SizeFromEnvironment("MIRECFG_BENCH_RECORDS", 1'000'000);
  const std::size_t runs = SizeFromEnvironment("MIRECFG_BENCH_RUNS", 5);

  // Ctrl-C, a kill, or the end of a pipe this prints into (| head) stop the benchmark after the
  // process it waits for, and remove its folder.
  struct sigaction on_signal {};
  on_signal.sa_handler = [](int) { g_interrupted = 1; };
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
    sigaction(signal, &on_signal, nullptr);

  std::string pattern = (BaseFolder() / "mirecfg-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr)
    Stop(pattern + ": " + std::strerror(errno) + " (set MIRECFG_BENCH_DIR to another folder)");
  g_root = pattern;
  g_child_errors = g_root / "STDERR.TXT";
  g_install_keys = g_root / "INSTALL.KEYS";
  g_uninstall_keys = g_root / "UNINSTALL.KEYS";
  WriteKeys(g_install_keys, kInstallKeys);
  WriteKeys(g_uninstall_keys, kUninstallKeys);

  std::printf("Whole runs of %s\nin %s, the best of %zu runs each\n", MIRECFG_EXE, g_root.c_str(),
              runs);
  std::fflush(stdout);

  const std::size_t tenth_entries = std::max<std::size_t>(entries / 10, 1);
  const std::size_t tenth_records = std::max<std::size_t>(records / 10, 1);
  const Tree tenth = MakeTree(g_root / "TENTH", tenth_entries, tenth_records);
  const Tree full = MakeTree(g_root / "FULL", entries, records);
  g_child_environment = {"MIRECFG_DRIVES=C=" + tenth.root.string(), "PATH=/usr/bin:/bin"};

  std::printf(
      "3RDPARTY.DAT of %s and %s entries (%.1f and %.1f MB), MirePlay.dat of %s and %s "
      "records (%.1f and %.1f MB)\n\n",
      Grouped(tenth.entries).c_str(), Grouped(full.entries).c_str(),
      static_cast<double>(tenth.clean_size) / 1e6, static_cast<double>(full.clean_size) / 1e6,
      Grouped(tenth.records).c_str(), Grouped(full.records).c_str(),
      static_cast<double>(FileSize(tenth.database)) / 1e6,
      static_cast<double>(FileSize(full.database)) / 1e6);
  std::printf("%-18s %20s %9s %9s %8s  %-9s %8s  %s\n", "run", "size", "run_ms", "floor_ms",
              "x_floor", "goal", "peak_MiB", "goal");

  // MIRECFG_BENCH_ONLY, when set, keeps the runs whose names hold it ("Install", "status").
  const char* const only = std::getenv("MIRECFG_BENCH_ONLY");
  for (const Measure& measure : Measures()) {
    if (only != nullptr && measure.name.find(only) == std::string::npos) continue;
    const bool of_list = measure.name != "report" && measure.name != "Report, batch";
    const auto size_text = [&](const Tree& tree) {
      return Grouped(of_list ? tree.entries : tree.records) + (of_list ? " entries" : " records");
    };
    g_child_environment[0] = "MIRECFG_DRIVES=C=" + tenth.root.string();
    const Result small = MeasureOn(measure, tenth, runs);
    PrintRow(measure.name, size_text(tenth), small, measure.goal);
    g_child_environment[0] = "MIRECFG_DRIVES=C=" + full.root.string();
    const Result large = MeasureOn(measure, full, runs);
    PrintRow("", size_text(full), large, measure.goal);
    const double sizes =
        of_list ? static_cast<double>(full.entries) / static_cast<double>(tenth.entries)
                : static_cast<double>(full.records) / static_cast<double>(tenth.records);
    const double exponent = std::log(large.run_seconds / small.run_seconds) / std::log(sizes);
    const double floor_exponent =
        std::log(large.floor_seconds / small.floor_seconds) / std::log(sizes);
    std::printf("%-18s growth exponent %.3f  <= 1.05 %s (the floor's %.3f)\n", "", exponent,
                Verdict(exponent, 1.05).c_str(), floor_exponent);
    std::fflush(stdout);
  }

  std::printf(
      "\nFloors: Install and install one read of the list; Un-Install and uninstall one read and "
      "one\nwrite of it, put on disk; status one read of it; report the database read twice, "
      "the report's\nbytes written and put on disk, its printed bytes written (dd, 1 MiB "
      "blocks).\nThis benchmark's own peak memory, below which no peak_MiB can go: %.1f MiB\n",
      OwnPeakMiB());
  RemoveRoot();
  return 0;
}
