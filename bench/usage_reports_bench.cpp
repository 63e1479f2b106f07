// The usage reports over a player database of a million records (115 MB), against the floor of
// the same disk work done with plain buffered I/O: the database read twice and as many bytes
// written, each pass put on disk at its end as the reports' passes are.
//
// Counters of BM_UsageReports:
//   peak_rss_MiB    the process's peak resident memory (getrusage) after the runs
//   rss_growth_MiB  how far the runs raised that peak above what it was before them
//   x_disk_floor    the reports' time per run over the floor's time per run
//
// The database and the reports go to a fresh folder under $MIRECFG_BENCH_DIR, or the system's
// temporary folder; it is removed at the end.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "config/igm_config.h"
#include "platform/dos.h"
#include "platform/front_end.h"
#include "platform/real_clock.h"
#include "reports/usage_report.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kRecords = 1'000'000;

// Report 1: five heading lines and 74-character data lines; report 2: seven heading lines and
// 76-character data lines; every line ends with CR LF.
constexpr std::size_t kPass1Heading = 50 + 4 * 75 + 5 * 2;
constexpr std::size_t kPass2Heading = 1 + 1 + 54 + 4 * 77 + 7 * 2;
constexpr std::size_t kPass1Line = 74 + 2;
constexpr std::size_t kPass2Line = 76 + 2;
constexpr std::size_t kReportBytes =
    kPass1Heading + kPass2Heading + kRecords * (kPass1Line + kPass2Line);

fs::path g_folder;
fs::path g_database;
fs::path g_report;
double g_floor_seconds = 0;  // per run, set by BM_DiskFloor

// Runs the program's routines with real time and no keyboard.
class BenchFrontEnd : public platform::FrontEnd {
 public:
  platform::KeyPress NextKey(const platform::Screen&, platform::WaitKind) override {
    std::fprintf(stderr, "the benchmark reads no keys\n");
    std::exit(1);
  }
  void Delay(const platform::Screen&, std::uint32_t ms) override {
    platform::SleepMilliseconds(ms);
  }
  std::uint32_t TicksSinceMidnight() override { return platform::RealTicksSinceMidnight(); }
  void ReportError(std::string_view message) override {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  }
  [[noreturn]] void Finish(const platform::Screen&, int exit_status) override {
    std::exit(exit_status);
  }
};

void Put(std::array<std::uint8_t, kPlayerRecordSize>& r, std::size_t at, std::uint32_t v,
         int bytes) {
  for (int i = 0; i < bytes; ++i) r[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Writes the database a record at a time, with names and values that vary from record to record.
void MakeDatabase() {
  std::FILE* out = std::fopen(g_database.c_str(), "wb");
  if (out == nullptr) {
    std::perror("database");
    std::exit(1);
  }
  std::array<std::uint8_t, kPlayerRecordSize> r{};
  for (std::size_t i = 0; i < kRecords; ++i) {
    r.fill(0);
    const std::string name = "Player `" + std::to_string(i % 10) + std::to_string(i);
    r[53] = static_cast<std::uint8_t>(std::min<std::size_t>(name.size(), 20));
    for (std::size_t c = 0; c < r[53]; ++c) r[54 + c] = static_cast<std::uint8_t>(name[c]);
    r[74] = static_cast<std::uint8_t>(i % 7);
    Put(r, 76, static_cast<std::uint32_t>(i * 37), 4);
    Put(r, 80, static_cast<std::uint32_t>(-static_cast<std::int64_t>(i * 1013)), 4);
    for (std::size_t at = 84; at <= 100; at += 2) Put(r, at, static_cast<std::uint32_t>(i + at), 2);
    r[114] = static_cast<std::uint8_t>(i % 3);
    if (std::fwrite(r.data(), 1, r.size(), out) != r.size()) {
      std::perror("database");
      std::exit(1);
    }
  }
  std::fclose(out);
}

double PeakRssMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
}

// One pass of the floor: the database read record by record, the same number of bytes written,
// then put on disk.
void FloorPass(const char* mode, std::size_t heading_bytes, std::size_t line_bytes) {
  std::FILE* in = std::fopen(g_database.c_str(), "rb");
  std::FILE* out = std::fopen(g_report.c_str(), mode);
  if (in == nullptr || out == nullptr) std::exit(1);
  const std::string heading(heading_bytes, '=');
  const std::string line(line_bytes, ' ');
  std::fwrite(heading.data(), 1, heading.size(), out);
  std::array<std::uint8_t, kPlayerRecordSize> record;
  while (std::fread(record.data(), 1, record.size(), in) == record.size()) {
    benchmark::DoNotOptimize(record);
    std::fwrite(line.data(), 1, line.size(), out);
  }
  std::fclose(in);
  std::fflush(out);
  fsync(fileno(out));
  std::fclose(out);
}

void BM_DiskFloor(benchmark::State& state) {
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    FloorPass("wb", kPass1Heading, kPass1Line);
    FloorPass("ab", kPass2Heading, kPass2Line);
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  g_floor_seconds = total / static_cast<double>(state.iterations());
  state.SetBytesProcessed(
      static_cast<std::int64_t>(state.iterations()) *
      static_cast<std::int64_t>(2 * kRecords * kPlayerRecordSize + kReportBytes));
}

void BM_UsageReports(benchmark::State& state) {
  const double rss_before = PeakRssMiB();
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    WriteUsageReports();
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  if (fs::file_size(g_report) != kReportBytes) {
    state.SkipWithError("the report file does not have the expected size");
    return;
  }
  const double per_run = total / static_cast<double>(state.iterations());
  state.counters["peak_rss_MiB"] = PeakRssMiB();
  state.counters["rss_growth_MiB"] = PeakRssMiB() - rss_before;
  if (g_floor_seconds > 0) state.counters["x_disk_floor"] = per_run / g_floor_seconds;
  state.SetBytesProcessed(
      static_cast<std::int64_t>(state.iterations()) *
      static_cast<std::int64_t>(2 * kRecords * kPlayerRecordSize + kReportBytes));
}

// The floor first, so that the reports' counter can be set against it.
BENCHMARK(BM_DiskFloor)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_UsageReports)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  const char* base = std::getenv("MIRECFG_BENCH_DIR");
  std::string pattern =
      ((base != nullptr ? fs::path(base) : fs::temp_directory_path()) / "mirecfg-bench-XXXXXX")
          .string();
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  g_folder = pattern;
  fs::create_directory(g_folder / "MIRE");
  g_database = g_folder / "MIRE" / "MIREPLAY.DAT";
  g_report = g_folder / "MIRE" / "MF-USAGE.TXT";
  MakeDatabase();

  static BenchFrontEnd front_end;
  platform::SetFrontEnd(&front_end);
  platform::dos::SetDriveMap({{'C', g_folder.string()}});
  IgmPath = "C:\\MIRE\\";

  // Both runs start from a database in the page cache.
  FloorPass("wb", kPass1Heading, kPass1Line);

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fs::remove_all(g_folder);
  return 0;
}
