// The writing flows of the built program with their file system calls failed one at a time.
//
// Each flow is run once cleanly, to learn the files as they must be after it, and once under
// strace to list every call it makes on the files it shares with LORD and the module. Then, for
// every such call, a run fails that call (with an error that fits it, and with a SIGKILL at the
// call), and further runs cut the writes short as a full disk does (RLIMIT_FSIZE with SIGXFSZ
// ignored). After every run each shared file must be as before the run or as after the clean run,
// whole; exit status 0 only with every file as after the clean run; nothing may be left in the
// folders but lock files and, after a kill, work files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/personality.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/batch_run.h"
#include "support/sample_tree.h"
#include "support/temp_tree.h"
#include "support/writing_flows.h"

namespace fs = std::filesystem;

namespace {

// A flow of the shared table of writing flows (its tree and keys), with what each run is judged by.
struct Flow {
  const char* name;
  std::vector<std::string> shared;   // files compared after every run
  std::vector<std::string> folders;  // folders that may gain no stray names
  // A file written in two steps (made, then added to; or two passes) may also hold the first
  // step alone, whole: the clean run's file up to the text that starts the second step.
  std::vector<std::pair<std::string, std::string>> steps = {};
  // A failure the flow reports on the screen and goes on from, ending with status 0.
  std::string failure_shown = "";
};

// The game's folders, as the names in them start.
const std::string kModule = testing_support::kModuleDir + "/";
const std::string kLord = testing_support::kLordDir + "/";

const std::vector<Flow> kFlows = {
    {"install_append",
     {kLord + "3RDPARTY.DAT", kLord + "LOGNOW.TXT"},
     {kLord},
     {},
     "ERROR: Appending to file"},
    {"install_new",
     {kLord + "3RDPARTY.DAT", kLord + "LOGNOW.TXT"},
     {kLord},
     {{kLord + "3RDPARTY.DAT", testing_support::kModuleProgramLine},
      {kLord + "LOGNOW.TXT", "  `%A suspicious person"}},
     "ERROR: Appending to file"},
    {"uninstall",
     {kLord + "3RDPARTY.DAT", kLord + "OUT.3", kLord + "OUT.7", kModule + "MIREFEN.DAT"},
     {kLord, kModule}},
    {"editor_save", {kModule + "MIREFEN.CFG"}, {kModule}},
    {"first_run_a", {kModule + "MIREFEN.CFG"}, {kModule}},
    {"first_run_b",
     {kModule + "MIREFEN.CFG", "DOORS/GAME2/MIREFEN/MIREFEN.CFG"},
     {kModule, "DOORS/GAME2/MIREFEN/"}},
    {"reports",
     {kModule + "MF-Usage.txt", kModule + "MirePlay.dat"},
     {kModule},
     {{kModule + "MF-Usage.txt", " \r\n \r\n           MIREFEN IGM:   Visitors Info Report #2"}}},
};

// The calls failed, each with the errors that fit it. A SIGKILL is tried at every one as well.
const std::map<std::string, std::vector<std::string>> kCallErrors = {
    {"openat", {"EACCES", "EMFILE"}},
    {"read", {"EIO"}},
    {"pread64", {"EIO"}},
    {"write", {"ENOSPC"}},
    {"pwrite64", {"ENOSPC"}},
    {"fsync", {"EIO"}},
    {"fdatasync", {"EIO"}},
    {"ftruncate", {"EIO"}},
    {"rename", {"EIO"}},
    {"renameat", {"EIO"}},
    {"renameat2", {"EIO"}},
    {"link", {"EIO"}},
    {"linkat", {"EIO"}},
    {"unlink", {"EIO"}},
    {"unlinkat", {"EIO"}},
    {"close", {"EIO"}},
    {"lseek", {"EIO"}},
    {"newfstatat", {"EIO"}},
    {"faccessat2", {"EIO"}},
    {"readlinkat", {"EIO"}},
    {"fstat", {"EIO"}},
    {"getdents64", {"EIO"}},
};

using Snapshot = std::map<std::string, std::optional<std::string>>;

Snapshot TakeSnapshot(const std::string& root, const Flow& flow) {
  Snapshot shot;
  for (const std::string& file : flow.shared) {
    const std::string path = root + "/" + file;
    std::error_code ignored;
    shot[file] = fs::is_regular_file(path, ignored)
                     ? std::optional(testing_support::ReadHostFile(path))
                     : std::nullopt;
  }
  return shot;
}

std::set<std::string> FolderNames(const std::string& root, const Flow& flow) {
  std::set<std::string> names;
  for (const std::string& folder : flow.folders) {
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(root + "/" + folder, ignored))
      names.insert(folder + entry.path().filename().string());
  }
  return names;
}

struct RunResult {
  int status = -1;  // exit status, or 128 + signal number
  std::string output;
  std::string errors;
};

struct Limits {
  std::optional<rlim_t> file_size;  // RLIMIT_FSIZE, with SIGXFSZ ignored
};

// Runs argv in `directory` with the keys on standard input (a file, so that every run reads it
// in the same calls), the screens in a file.
RunResult Spawn(const std::vector<std::string>& argv, const std::string& directory,
                const std::string& drives, const std::string& keys_file,
                const std::string& output_file, const std::string& errors_file,
                const Limits& limits) {
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(directory.c_str()) != 0) _exit(126);
    int in = open(keys_file.c_str(), O_RDONLY);
    // Under a file-size limit the screens go nowhere, so that the limit meets only the files.
    int out = open(limits.file_size ? "/dev/null" : output_file.c_str(),
                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(errors_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    setenv("MIRECFG_DRIVES", drives.c_str(), 1);
    // Leak checking needs ptrace, which strace holds; and the same addresses every run keep the
    // sanitizer's own reads the same, so that call numbers mean the same call in every run.
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    personality(ADDR_NO_RANDOMIZE);
    if (limits.file_size) {
      signal(SIGXFSZ, SIG_IGN);
      rlimit limit{*limits.file_size, *limits.file_size};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  RunResult result;
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.output = limits.file_size ? "" : testing_support::ReadHostFile(output_file);
  result.errors = testing_support::ReadHostFile(errors_file);
  return result;
}

// One call the flow makes on a file of interest: its kind and its number among the calls of
// that kind.
struct Call {
  std::string kind;
  int number = 0;
  std::string line;  // as strace showed it
};

// A way one run was made to fail.
struct Fault {
  std::string kind;   // call kind, or "fsize" for a file-size limit
  std::string how;    // error name, "KILL", or the limit
  std::string label;  // for messages
  std::vector<std::string> strace_options;
  Limits limits;
};

class WriteFaults : public testing::TestWithParam<Flow> {
 protected:
  void SetUp() override {
    const testing_support::WritingFlow& flow = testing_support::WritingFlowNamed(GetParam().name);
    base_ = tree_.root();
    template_root_ = base_ + "/template";
    run_root_ = base_ + "/run";
    keys_file_ = base_ + "/keys";
    errors_file_ = base_ + "/errors";
    trace_file_ = base_ + "/trace";
    fs::create_directories(template_root_);
    testing_support::MakeSampleTree(template_root_, flow.tree_options);
    testing_support::WriteHostFiles(template_root_, flow.files);
    testing_support::WriteHostFile(keys_file_, flow.keys);
  }

  // A fresh copy of the flow's starting tree at the one run path.
  void FreshTree() {
    std::error_code ignored;
    fs::remove_all(run_root_, ignored);
    fs::copy(template_root_, run_root_,
             fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  }

  // Runs the program under strace, its waits skipped; `trace` is the calls traced, `options`
  // strace's further options.
  RunResult Run(const std::string& trace, const std::vector<std::string>& options,
                const Limits& limits = {}) {
    std::vector<std::string> argv = {"strace", "-qq",
                                     "-e",     "trace=clock_nanosleep" + trace,
                                     "-e",     "inject=clock_nanosleep:retval=0"};
    argv.insert(argv.end(), options.begin(), options.end());
    if (std::find(options.begin(), options.end(), "-o") == options.end())
      argv.insert(argv.end(), {"-o", "/dev/null"});
    argv.push_back(run_root_ + "/" + testing_support::kProgramFile);
    return Spawn(argv, run_root_ + "/" + kModule, "C=" + run_root_, keys_file_, base_ + "/output",
                 errors_file_, limits);
  }

  // True when a strace line works on a file of the flow or a work file beside one, or flushes
  // one of the flow's folders; a name relative to a folder's descriptor is taken in that folder.
  // The current directory shown for relative lookups does not count.
  bool OnFileOfInterest(const std::string& line) const {
    const Flow& flow = GetParam();
    const std::string root = run_root_ + "/";
    for (std::size_t at = line.find(root); at != std::string::npos; at = line.find(root, at + 1)) {
      if (at >= 9 && line.compare(at - 9, 9, "AT_FDCWD<") == 0) continue;
      const std::size_t end = line.find_first_of("\"<>", at);
      std::string relative = line.substr(at + root.size(), end - at - root.size());
      // A folder's descriptor followed by a name in it: the call works on that name.
      const std::string name_follows = ">, \"";
      if (line.compare(end, name_follows.size(), name_follows) == 0) {
        const std::size_t start = end + name_follows.size();
        const std::string name = line.substr(start, line.find('"', start) - start);
        if (name != "." && !name.empty()) relative += "/" + name;
      }
      for (const std::string& file : flow.shared)
        if (relative == file) return true;
      for (const std::string& folder : flow.folders) {
        if (relative + "/" == folder && line.starts_with("fsync(")) return true;
        if (relative.starts_with(folder) &&
            relative.find('/', folder.size()) == std::string::npos && IsWorkName(relative))
          return true;
      }
    }
    return false;
  }

  // The program's work files: its own beside a file written anew, and the Un-Install's copy.
  static bool IsWorkName(const std::string& relative) {
    return relative.find(".mirecfg-") != std::string::npos || relative.ends_with("MIREFEN.DEL");
  }

  bool IsLockName(const std::string& relative) const {
    for (const std::string& file : GetParam().shared) {
      std::string lock = file;
      lock.back() = 'X';
      if (EqualsIgnoringCase(lock, relative)) return true;
    }
    std::string upper = relative;
    return !upper.empty() && (upper.back() == 'X' || upper.back() == 'x') &&
           relative != testing_support::kProgramFile;
  }

  static bool EqualsIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
             return std::toupper(static_cast<unsigned char>(x)) ==
                    std::toupper(static_cast<unsigned char>(y));
           });
  }

  // Every call of the flow on its files, in order, from one traced clean run.
  std::vector<Call> ListCalls() {
    FreshTree();
    std::string kinds;
    for (const auto& [kind, errors] : kCallErrors) kinds += "," + kind;
    RunResult traced = Run(kinds, {"-y", "-s", "0", "-o", trace_file_});
    EXPECT_EQ(traced.status, 0) << traced.errors;
    std::map<std::string, int> counts;
    std::vector<Call> calls;
    std::istringstream trace(testing_support::ReadHostFile(trace_file_));
    for (std::string line; std::getline(trace, line);) {
      std::size_t paren = line.find('(');
      if (paren == std::string::npos || line.starts_with("+++") || line.starts_with("---"))
        continue;
      std::string kind = line.substr(0, paren);
      int number = ++counts[kind];
      if (OnFileOfInterest(line)) calls.push_back({kind, number, line});
    }
    return calls;
  }

  // True when the file holds the first of the flow's two steps on it, whole.
  bool IsFirstStep(const std::string& file, const std::optional<std::string>& bytes) const {
    for (const auto& [stepped, second_starts] : GetParam().steps) {
      if (stepped != file || !bytes || !after_.at(file)) continue;
      const std::size_t at = after_.at(file)->find(second_starts);
      if (at != std::string::npos && *bytes == after_.at(file)->substr(0, at)) return true;
    }
    return false;
  }

  // What is wrong after one faulted run, or "" when every file is old or new.
  std::string Judge(const RunResult& result, bool killed) {
    const Flow& flow = GetParam();
    const Snapshot now = TakeSnapshot(run_root_, flow);
    std::string wrong;
    bool all_after = true;
    for (const std::string& file : flow.shared) {
      const bool is_before = now.at(file) == before_.at(file);
      const bool is_after = now.at(file) == after_.at(file);
      all_after = all_after && is_after;
      if (!is_before && !is_after && !IsFirstStep(file, now.at(file))) wrong += " torn:" + file;
    }
    const std::string& shown = GetParam().failure_shown;
    const bool failure_shown = !shown.empty() && result.output.find(shown) != std::string::npos;
    if (result.status == 0 && !all_after && !failure_shown) wrong += " success-without-every-file";
    for (const std::string& name : FolderNames(run_root_, flow)) {
      if (before_names_.contains(name) || after_names_.contains(name) || IsLockName(name)) continue;
      if (killed && IsWorkName(name)) continue;
      wrong += " left:" + name;
    }
    return wrong;
  }

  testing_support::TempTree tree_;
  std::string base_, template_root_, run_root_, keys_file_, errors_file_, trace_file_;
  Snapshot before_, after_;
  std::set<std::string> before_names_, after_names_;
};

TEST_P(WriteFaults, EveryFileIsOldOrNew) {
  const Flow& flow = GetParam();
  FreshTree();
  before_ = TakeSnapshot(run_root_, flow);
  before_names_ = FolderNames(run_root_, flow);
  RunResult clean = Run("", {});
  ASSERT_EQ(clean.status, 0) << clean.errors;
  after_ = TakeSnapshot(run_root_, flow);
  after_names_ = FolderNames(run_root_, flow);
  ASSERT_NE(before_, after_) << "the flow wrote nothing";

  const std::vector<Call> calls = ListCalls();
  ASSERT_FALSE(calls.empty());

  std::vector<Fault> faults;
  for (const Call& call : calls) {
    const std::string when = ":when=" + std::to_string(call.number);
    for (const std::string& error : kCallErrors.at(call.kind))
      faults.push_back({call.kind,
                        error,
                        call.line,
                        {"-o", trace_file_, "-y", "-s", "0", "-e",
                         "inject=" + call.kind + ":error=" + error + when},
                        {}});
    faults.push_back(
        {call.kind, "KILL", call.line, {"-e", "inject=" + call.kind + ":signal=KILL" + when}, {}});
  }
  // A full disk: the write that crosses the limit is cut short and the next one fails.
  std::set<rlim_t> limits;
  for (const std::string& file : flow.shared) {
    const std::size_t old_size = before_.at(file) ? before_.at(file)->size() : 0;
    const std::size_t new_size = after_.at(file) ? after_.at(file)->size() : 0;
    if (new_size == old_size && before_.at(file) == after_.at(file)) continue;
    limits.insert(old_size + 1);
    if (new_size > old_size + 2) limits.insert((old_size + new_size) / 2);
  }
  for (rlim_t limit : limits)
    faults.push_back(
        {"fsize", std::to_string(limit), "RLIMIT_FSIZE " + std::to_string(limit), {}, {limit}});

  // "kind how" -> what each run found, with how many runs
  std::map<std::string, std::map<std::string, int>> found;
  std::vector<std::string> failures;
  for (const Fault& fault : faults) {
    FreshTree();
    const bool strace_error = fault.how != "KILL" && fault.kind != "fsize";
    const std::string traced = fault.kind == "fsize" ? "" : "," + fault.kind;
    RunResult result = Run(traced, fault.strace_options, fault.limits);
    if (strace_error) {
      // The call failed must be the one listed: the run is the same up to it.
      std::istringstream trace(testing_support::ReadHostFile(trace_file_));
      std::string injected;
      for (std::string line; injected.empty() && std::getline(trace, line);)
        if (line.starts_with(fault.kind + "(") && line.find("(INJECTED)") != std::string::npos)
          injected = line;
      ASSERT_TRUE(OnFileOfInterest(injected))
          << fault.label << ": another call failed: " << injected;
    }
    const std::string wrong = Judge(result, fault.how == "KILL");
    const std::string key = fault.kind + " " + fault.how;
    std::istringstream words(wrong);
    for (std::string word; words >> word;) {
      std::string category = word.substr(0, word.find(':'));
      ++found[key][category];
    }
    if (wrong.empty()) ++found[key]["ok"];
    if (!wrong.empty() && failures.size() < 25)
      failures.push_back(fault.label + " " + fault.how + " -> status " +
                         std::to_string(result.status) + wrong + " | " + result.errors);
  }

  std::map<std::string, int> calls_of_kind;
  for (const Call& call : calls) ++calls_of_kind[call.kind];
  std::ostringstream table;
  table << "flow " << flow.name << ": " << faults.size() << " faulted runs; calls on its files:";
  for (const auto& [kind, count] : calls_of_kind) table << " " << kind << "=" << count;
  table << "\n";
  for (const auto& [key, outcomes] : found) {
    table << "  " << key << ":";
    for (const auto& [outcome, count] : outcomes) table << " " << outcome << "=" << count;
    table << "\n";
  }
  std::cout << table.str();
  std::string all_failures;
  for (const std::string& failure : failures) all_failures += failure + "\n";
  EXPECT_TRUE(failures.empty()) << all_failures;
}

INSTANTIATE_TEST_SUITE_P(Flows, WriteFaults, testing::ValuesIn(kFlows),
                         [](const testing::TestParamInfo<Flow>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
