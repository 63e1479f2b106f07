// The usage reports over a player database of a million records (115 MB), against the floor of
// the same disk work done with large reads and writes: the database read twice in blocks of
// 1 MiB, and the report's bytes written in blocks of 1 MiB with one fsync at the end of each
// pass, as the reports put each pass on disk at its end.
//
// BM_UsageReports runs the floor beside the reports in every iteration, so that both see the
// same state of the machine. Its counters:
//   floor_ms        the disk floor's time per run
//   x_disk_floor    the reports' time per run over the disk floor's
//   x_stdio_floor   the reports' time per run over that of BM_StdioFloor: the same work done
//                   through stdio a record and a line at a time
//   user_ms         the reports' processor time in the program itself per run, and
//   system_ms       in the kernel (getrusage); floor_system_ms is the floor's time in the kernel
//   peak_rss_MiB    the process's peak resident memory (getrusage) after the runs
//   rss_growth_MiB  how far the runs raised that peak above what it was before them
//
// The database and the reports go to a fresh folder under $MIRECFG_BENCH_DIR, or the system's
// temporary folder; it is removed at the end. $MIRECFG_BENCH_RECORDS sets another number of
// records, to see that peak memory does not grow with the database.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.h"
#include "config/igm_config.h"
#include "platform/dos/dos.h"
#include "platform/front_end.h"
#include "platform/pc/real_clock.h"
#include "reports/usage_report.h"

namespace fs = std::filesystem;

namespace {

std::size_t g_records = 1'000'000;

// Report 1: five heading lines and 74-character data lines; report 2: seven heading lines and
// 76-character data lines; every line ends with CR LF.
constexpr std::size_t kPass1Heading = 50 + 4 * 75 + 5 * 2;
constexpr std::size_t kPass2Heading = 1 + 1 + 54 + 4 * 77 + 7 * 2;
constexpr std::size_t kPass1Line = 74 + 2;
constexpr std::size_t kPass2Line = 76 + 2;

// The floor's reads and writes.
constexpr std::size_t kBlockSize = 1 << 20;

std::size_t PassBytes(std::size_t heading, std::size_t line) {
  return heading + g_records * line;
}
std::size_t ReportBytes() {
  return PassBytes(kPass1Heading, kPass1Line) + PassBytes(kPass2Heading, kPass2Line);
}
// What one run reads and writes.
std::int64_t BytesPerRun() {
  return static_cast<std::int64_t>(2 * g_records * kPlayerRecordSize + ReportBytes());
}

fs::path g_folder;
fs::path g_database;
fs::path g_report;
double g_stdio_floor_seconds = 0;  // per run, set by BM_StdioFloor

using bench_support::Fail;
using bench_support::SecondsSince;

// Runs the program's routines with real time and no keyboard.
class BenchFrontEnd : public bench_support::FrontEnd {
 public:
  platform::KeyPress NextKey(const platform::Screen&, platform::WaitKind) override {
    std::fprintf(stderr, "the benchmark reads no keys\n");
    std::exit(1);
  }
  void Delay(const platform::Screen&, std::uint32_t ms) override {
    platform::SleepMilliseconds(ms);
  }
};

void Put(std::array<std::uint8_t, kPlayerRecordSize>& r, std::size_t at, std::uint32_t v,
         int bytes) {
  for (int i = 0; i < bytes; ++i) r[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Writes the database a record at a time, with names and values that vary from record to record.
void MakeDatabase() {
  std::FILE* out = std::fopen(g_database.c_str(), "wb");
  if (out == nullptr) Fail("database");
  std::array<std::uint8_t, kPlayerRecordSize> r{};
  for (std::size_t i = 0; i < g_records; ++i) {
    r.fill(0);
    const std::string name = "Player `" + std::to_string(i % 10) + std::to_string(i);
    r[53] = static_cast<std::uint8_t>(std::min<std::size_t>(name.size(), 20));
    for (std::size_t c = 0; c < r[53]; ++c) r[54 + c] = static_cast<std::uint8_t>(name[c]);
    r[74] = static_cast<std::uint8_t>(i % 7);
    Put(r, 76, static_cast<std::uint32_t>(i * 37), 4);
    Put(r, 80, static_cast<std::uint32_t>(-static_cast<std::int64_t>(i * 1013)), 4);
    for (std::size_t at = 84; at <= 100; at += 2) Put(r, at, static_cast<std::uint32_t>(i + at), 2);
    r[114] = static_cast<std::uint8_t>(i % 3);
    if (std::fwrite(r.data(), 1, r.size(), out) != r.size()) Fail("database");
  }
  if (std::fclose(out) != 0) Fail("database");
}

// The process's processor time so far, in the program itself and in the kernel.
struct CpuTime {
  double user = 0;
  double system = 0;
};

CpuTime CpuTimeSoFar() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return CpuTime{seconds(usage.ru_utime), seconds(usage.ru_stime)};
}

double PeakRssMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
}

// One pass of the disk floor: the database read in large blocks, the pass's bytes written in
// large blocks, then put on disk.
void DiskFloorPass(bool append, std::size_t bytes) {
  static std::vector<char> in_block(kBlockSize);
  static const std::vector<char> out_block(kBlockSize, ' ');
  const int in = open(g_database.c_str(), O_RDONLY | O_CLOEXEC);
  const int out =
      open(g_report.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), 0666);
  if (in < 0 || out < 0) Fail("disk floor");
  for (;;) {
    const ssize_t got = read(in, in_block.data(), in_block.size());
    if (got < 0) Fail("disk floor read");
    if (got == 0) break;
    benchmark::DoNotOptimize(in_block.data());
  }
  close(in);
  for (std::size_t left = bytes; left > 0;) {
    const ssize_t put = write(out, out_block.data(), std::min(left, out_block.size()));
    if (put <= 0) Fail("disk floor write");
    left -= static_cast<std::size_t>(put);
  }
  if (fsync(out) != 0 || close(out) != 0) Fail("disk floor fsync");
}

// Both passes of the disk floor; returns the time they took.
double DiskFloor() {
  const auto start = std::chrono::steady_clock::now();
  DiskFloorPass(false, PassBytes(kPass1Heading, kPass1Line));
  DiskFloorPass(true, PassBytes(kPass2Heading, kPass2Line));
  return SecondsSince(start);
}

// One pass of the stdio floor: the database read record by record, the pass's bytes written a
// line at a time through stdio, then put on disk.
void StdioFloorPass(const char* mode, std::size_t heading_bytes, std::size_t line_bytes) {
  std::FILE* in = std::fopen(g_database.c_str(), "rb");
  std::FILE* out = std::fopen(g_report.c_str(), mode);
  if (in == nullptr || out == nullptr) Fail("stdio floor");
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
  for (auto _ : state) {
    state.SetIterationTime(DiskFloor());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * BytesPerRun());
}

void BM_StdioFloor(benchmark::State& state) {
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    StdioFloorPass("wb", kPass1Heading, kPass1Line);
    StdioFloorPass("ab", kPass2Heading, kPass2Line);
    const double seconds = SecondsSince(start);
    state.SetIterationTime(seconds);
    total += seconds;
  }
  g_stdio_floor_seconds = total / static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * BytesPerRun());
}

// Each iteration runs the disk floor, then the reports; only the reports are timed as the
// iteration, the floor's time goes into the counters.
void BM_UsageReports(benchmark::State& state) {
  const double rss_before = PeakRssMiB();
  double total = 0;
  double floor_total = 0;
  CpuTime reports_cpu;
  double floor_system = 0;
  for (auto _ : state) {
    const CpuTime before_floor = CpuTimeSoFar();
    floor_total += DiskFloor();
    const CpuTime before = CpuTimeSoFar();
    const auto start = std::chrono::steady_clock::now();
    WriteUsageReports();
    const double seconds = SecondsSince(start);
    const CpuTime after = CpuTimeSoFar();
    floor_system += before.system - before_floor.system;
    reports_cpu.user += after.user - before.user;
    reports_cpu.system += after.system - before.system;
    state.SetIterationTime(seconds);
    total += seconds;
  }
  if (fs::file_size(g_report) != ReportBytes()) {
    state.SkipWithError("the report file does not have the expected size");
    return;
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["peak_rss_MiB"] = PeakRssMiB();
  state.counters["rss_growth_MiB"] = PeakRssMiB() - rss_before;
  state.counters["floor_ms"] = 1000 * floor_total / runs;
  state.counters["user_ms"] = 1000 * reports_cpu.user / runs;
  state.counters["system_ms"] = 1000 * reports_cpu.system / runs;
  state.counters["floor_system_ms"] = 1000 * floor_system / runs;
  state.counters["x_disk_floor"] = total / floor_total;
  if (g_stdio_floor_seconds > 0)
    state.counters["x_stdio_floor"] = total / runs / g_stdio_floor_seconds;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * BytesPerRun());
}

BENCHMARK(BM_DiskFloor)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
// Before the reports, so that their stdio counter can be set against it.
BENCHMARK(BM_StdioFloor)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_UsageReports)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  if (const char* records = std::getenv("MIRECFG_BENCH_RECORDS"))
    g_records = std::strtoull(records, nullptr, 10);
  g_folder = bench_support::MakeFolder();
  fs::create_directory(g_folder / "MIRE");
  g_database = g_folder / "MIRE" / "MIREPLAY.DAT";
  g_report = g_folder / "MIRE" / "MF-USAGE.TXT";
  MakeDatabase();

  static BenchFrontEnd front_end;
  platform::SetFrontEnd(&front_end);
  platform::dos::SetDriveMap({{'C', g_folder.string()}});
  IgmPath = "C:\\MIRE\\";

  // Every run starts from a database in the page cache.
  DiskFloor();

  return bench_support::RunBenchmarks(argc, argv, g_folder);
}
