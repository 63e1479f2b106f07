// Install and Un-Install where their work grows: a long add-on list, and a crowded LORD folder.
// Each is set against a floor measured beside it in every iteration, so that both see the same
// state of the machine:
//
// BM_Install, BM_Uninstall: the module's entry found missing (Install) or taken out (Un-Install)
// of a list of 4.3 million entries (about 200 MB), every entry listed on the screen. The floor is
// the list read twice in blocks of 1 MiB, as both actions read it twice.
//   floor_ms   the floor's time per run
//   x_floor    the action's time per run over the floor's
//
// BM_UninstallCrowded: Un-Install of a short list in a LORD folder that holds nothing else, and
// in one that holds 20,000 other files. The floor is one listing of the crowded folder.
//   extra_ms       how much longer the crowded folder takes, per run
//   listing_ms     one listing of the crowded folder
//   x_listings     the extra time in listings
//
// The trees go to a fresh folder under $MIRECFG_BENCH_DIR, or the system's temporary folder; it
// is removed at the end. $MIRECFG_BENCH_ENTRIES and $MIRECFG_BENCH_FILES set other sizes.

#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.h"
#include "config/igm_config.h"
#include "lord/install.h"
#include "lord/uninstall.h"
#include "platform/dos/dos.h"
#include "platform/front_end.h"
#include "platform/pc/console.h"
#include "platform/pc/real_clock.h"
#include "state/program_state.h"

namespace fs = std::filesystem;

namespace {

std::size_t g_entries = 4'300'000;
std::size_t g_files = 20'000;

constexpr std::size_t kBlockSize = 1 << 20;
// The module's entry as Install writes it when the version question is answered with N.
constexpr char kModuleEntry[] = "C:\\MIRE\\MIREFEN *\r\n`#Mirefen\r\n";

fs::path g_folder;
fs::path g_long_list;  // in LONG, the list of many entries, without the module's entry
std::uintmax_t g_long_list_size = 0;

using bench_support::Fail;
using bench_support::SecondsSince;

// Runs the actions with no waits, answering every question with N (no version in the entry, no
// news) and every pause with it too.
class BenchFrontEnd : public bench_support::FrontEnd {
 public:
  platform::KeyPress NextKey(const platform::Screen&, platform::WaitKind) override {
    return platform::KeyPress{'N', 0};
  }
  void Delay(const platform::Screen&, std::uint32_t) override {}
};

void WriteWhole(const fs::path& path, const std::string& bytes, bool append) {
  std::FILE* out = std::fopen(path.c_str(), append ? "ab" : "wb");
  if (out == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() ||
      std::fclose(out) != 0)
    Fail(path.c_str());
}

// The list of many entries: a program line and a name line each, 48 bytes an entry.
void MakeLongList() {
  std::FILE* out = std::fopen(g_long_list.c_str(), "wb");
  if (out == nullptr) Fail("long list");
  std::fputs(";-=-=-=-= LORD'S INTERNAL 3RD PARTY SOFTWARE OPTION =-=-=-\r\n", out);
  for (std::size_t i = 0; i < g_entries; ++i)
    std::fprintf(out, "C:\\DOORS\\G%07zu.EXE *\r\n`2Game number %07zu\r\n", i % 10'000'000,
                 i % 10'000'000);
  if (std::fclose(out) != 0) Fail("long list");
  g_long_list_size = fs::file_size(g_long_list);
}

// The list read twice in large blocks.
double ReadListTwice() {
  static std::vector<char> block(kBlockSize);
  const auto start = std::chrono::steady_clock::now();
  for (int pass = 0; pass < 2; ++pass) {
    const int in = open(g_long_list.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) Fail("floor");
    for (;;) {
      const ssize_t got = read(in, block.data(), block.size());
      if (got < 0) Fail("floor read");
      if (got == 0) break;
      benchmark::DoNotOptimize(block.data());
    }
    close(in);
  }
  return SecondsSince(start);
}

// One listing of a folder, every name looked at.
double ListFolder(const fs::path& folder) {
  const auto start = std::chrono::steady_clock::now();
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) Fail("listing");
  std::size_t names = 0;
  while (const dirent* entry = readdir(dir)) {
    benchmark::DoNotOptimize(entry->d_name[0]);
    ++names;
  }
  closedir(dir);
  benchmark::DoNotOptimize(names);
  return SecondsSince(start);
}

// Runs an action on the LORD folder `lord` (a DOS directory with its backslash); returns its time.
double TimeAction(void (*action)(), const char* lord) {
  LordPath = lord;
  platform::console::Reset();
  const auto start = std::chrono::steady_clock::now();
  action();
  return SecondsSince(start);
}

void SetCounters(benchmark::State& state, double total, double floor_total) {
  const double runs = static_cast<double>(state.iterations());
  state.counters["floor_ms"] = 1000 * floor_total / runs;
  state.counters["x_floor"] = total / floor_total;
}

void BM_Install(benchmark::State& state) {
  double total = 0;
  double floor_total = 0;
  for (auto _ : state) {
    floor_total += ReadListTwice();
    const double seconds = TimeAction(InstallIgm, "C:\\LONG\\");
    state.SetIterationTime(seconds);
    total += seconds;
    if (fs::file_size(g_long_list) != g_long_list_size + sizeof kModuleEntry - 1) {
      state.SkipWithError("Install did not append the entry");
      return;
    }
    fs::resize_file(g_long_list, g_long_list_size);
  }
  SetCounters(state, total, floor_total);
}

void BM_Uninstall(benchmark::State& state) {
  double total = 0;
  double floor_total = 0;
  for (auto _ : state) {
    WriteWhole(g_long_list, kModuleEntry, true);
    floor_total += ReadListTwice();
    const double seconds = TimeAction(UninstallIgm, "C:\\LONG\\");
    state.SetIterationTime(seconds);
    total += seconds;
    if (fs::file_size(g_long_list) != g_long_list_size) {
      state.SkipWithError("Un-Install did not take the entry out");
      return;
    }
  }
  SetCounters(state, total, floor_total);
}

void BM_UninstallCrowded(benchmark::State& state) {
  double bare_total = 0;
  double crowded_total = 0;
  double listing_total = 0;
  for (auto _ : state) {
    WriteWhole(g_folder / "BARE" / "3RDPARTY.DAT", kModuleEntry, false);
    WriteWhole(g_folder / "CROWD" / "3RDPARTY.DAT", kModuleEntry, false);
    bare_total += TimeAction(UninstallIgm, "C:\\BARE\\");
    const double crowded = TimeAction(UninstallIgm, "C:\\CROWD\\");
    state.SetIterationTime(crowded);
    crowded_total += crowded;
    listing_total += ListFolder(g_folder / "CROWD");
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["extra_ms"] = 1000 * (crowded_total - bare_total) / runs;
  state.counters["listing_ms"] = 1000 * listing_total / runs;
  state.counters["x_listings"] = (crowded_total - bare_total) / listing_total;
}

BENCHMARK(BM_Install)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_Uninstall)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_UninstallCrowded)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
  if (const char* entries = std::getenv("MIRECFG_BENCH_ENTRIES"))
    g_entries = std::strtoull(entries, nullptr, 10);
  if (const char* files = std::getenv("MIRECFG_BENCH_FILES"))
    g_files = std::strtoull(files, nullptr, 10);
  g_folder = bench_support::MakeFolder();
  for (const char* folder : {"MIRE", "LONG", "BARE", "CROWD"})
    fs::create_directory(g_folder / folder);
  g_long_list = g_folder / "LONG" / "3RDPARTY.DAT";
  MakeLongList();
  for (std::size_t i = 0; i < g_files; ++i) {
    const fs::path name = g_folder / "CROWD" / ("FILE" + std::to_string(i) + ".TXT");
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0 || close(fd) != 0) Fail("crowded folder");
  }

  static BenchFrontEnd front_end;
  platform::SetFrontEnd(&front_end);
  platform::dos::SetDriveMap({{'C', g_folder.string()}});
  ResetProgramState();
  IgmPath = "C:\\MIRE\\";
  StartDir = "C:\\MIRE\\";
  IsConfigured = 1;

  // Every run starts from a list in the page cache.
  ReadListTwice();

  return bench_support::RunBenchmarks(argc, argv, g_folder);
}
