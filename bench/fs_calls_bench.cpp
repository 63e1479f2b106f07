// The file-system calls of each writing flow of the built program, counted by `strace -f -c` as
// a sysop's run makes them, one process a run, in a default sample tree and again with 5,000
// more files in LORD's folder: the total and the calls that grow with a folder's size
// (newfstatat, openat, getdents64) for both sizes, and their ratio. A flow whose count grows with
// the folder's files beyond a listing or two shows a ratio well above 1. Un-Install's goal (at
// most 1,100 calls in the default tree) is printed ok or MISSED, never an error; the benchmark
// stops with an error only when a run fails.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kExtraFiles = 5000;
constexpr long kUninstallGoal = 1100;

struct Flow {
  const char* name;
  std::string prepare;  // shell commands in the module folder before the counted run (uncounted)
  std::string run;      // the counted run's arguments and standard input
};

const std::vector<Flow> kFlows = {
    {"batch Install", "", "< keys-install"},
    {"batch Un-Install", "./MIRECFG.EXE install > /dev/null", "< keys-uninstall"},
    {"batch configure save", "", "< keys-configure"},
    {"batch report", "", "< keys-report"},
    {"install", "", "install --announce"},
    {"uninstall", "./MIRECFG.EXE install > /dev/null", "uninstall"},
    {"configure", "", "configure --board 'Sunken Fen BBS'"},
    {"report", "", "report"},
    {"status --json", "", "status --json"},
};

// Runs a shell command; false when it did not end with status 0.
bool Shell(const std::string& command) {
  const int status = std::system(command.c_str());
  return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The calls of `strace -c` output by name, "total" among them.
std::map<std::string, long> ReadCounts(const std::string& file) {
  std::map<std::string, long> counts;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::vector<std::string> fields;
    for (std::string word; words >> word;) fields.push_back(word);
    // % time, seconds, usecs/call, calls, [errors,] syscall
    if (fields.size() < 5 || fields[0].find_first_not_of("0123456789.") != std::string::npos)
      continue;
    counts[fields.back()] = std::atol(fields[3].c_str());
  }
  return counts;
}

// Makes a configured sample tree at `root`, with `extra` more files in LORD's folder.
bool MakeTree(const std::string& root, int extra) {
  if (!Shell(Quoted(MIRECFG_SAMPLE_TREE) + " --config --exe " + Quoted(MIRECFG_EXE) + " " +
             Quoted(root) + " > /dev/null"))
    return false;
  const std::string lord = root + "/DOORS/LORD";
  for (int i = 0; i < extra; ++i) std::ofstream(lord + "/EXTRA" + std::to_string(i) + ".DAT");
  const std::string module = lord + "/MIREFEN/";
  std::ofstream(module + "keys-install") << "xIxy\rxxq";
  std::ofstream(module + "keys-uninstall") << "xuxq";
  std::ofstream(module + "keys-configure") << "xcnsunken fen bbs\rqxq";
  std::ofstream(module + "keys-report") << "xrxxx";
  return true;
}

// The counts of one flow's run in a fresh tree of the size given.
std::map<std::string, long> CountFlow(const std::string& base, const Flow& flow, int extra) {
  const std::string root = base + "/tree";
  fs::remove_all(root);
  if (!MakeTree(root, extra)) throw std::runtime_error("make-sample-tree failed");
  const std::string module = root + "/DOORS/LORD/MIREFEN";
  const std::string env = "MIRECFG_DRIVES=" + Quoted("C=" + root) + " ";
  const std::string counts = base + "/counts";
  const std::string cd = "cd " + Quoted(module) + " && ";
  if (!flow.prepare.empty() && !Shell(cd + env + flow.prepare))
    throw std::runtime_error(std::string(flow.name) + ": the run before it failed");
  if (!Shell(cd + env + "strace -f -qq -c -o " + Quoted(counts) + " ./MIRECFG.EXE " + flow.run +
             " > /dev/null"))
    throw std::runtime_error(std::string(flow.name) + ": the run failed");
  return ReadCounts(counts);
}

}  // namespace

int main() {
  if (!Shell("strace -V > /dev/null 2>&1")) {
    std::cerr << "fs_calls_bench needs strace\n";
    return 1;
  }
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr ? tmp : "/tmp") + "/fs-calls-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return 1;
  const std::string base = pattern;
  int status = 0;
  try {
    std::printf("%-22s %28s   %28s   %s\n", "", "default tree", "+5,000 files in LORD's folder",
                "ratio");
    std::printf("%-22s %7s %6s %6s %7s   %7s %6s %6s %7s   %s\n", "flow", "total", "stat", "openat",
                "getdents", "total", "stat", "openat", "getdents", "total");
    long uninstall = -1;
    for (const Flow& flow : kFlows) {
      auto small = CountFlow(base, flow, 0);
      auto large = CountFlow(base, flow, kExtraFiles);
      std::printf("%-22s %7ld %6ld %6ld %7ld   %7ld %6ld %6ld %7ld   %.2f\n", flow.name,
                  small["total"], small["newfstatat"], small["openat"], small["getdents64"],
                  large["total"], large["newfstatat"], large["openat"], large["getdents64"],
                  small["total"] > 0
                      ? static_cast<double>(large["total"]) / static_cast<double>(small["total"])
                      : 0.0);
      if (std::string(flow.name) == "uninstall") uninstall = small["total"];
    }
    std::printf("Un-Install in the default tree: %ld calls, goal at most %ld: %s\n", uninstall,
                kUninstallGoal, uninstall >= 0 && uninstall <= kUninstallGoal ? "ok" : "MISSED");
  } catch (const std::exception& error) {
    std::cerr << "fs_calls_bench: " << error.what() << "\n";
    status = 1;
  }
  fs::remove_all(base);
  return status;
}
