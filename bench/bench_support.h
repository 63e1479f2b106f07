// What the benchmark programs share: a front end that runs the program's routines without a
// person, a fresh folder for their files, timing, and the run of the benchmarks.
#pragma once

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/front_end.h"
#include "platform/pc/real_clock.h"

namespace bench_support {

[[noreturn]] inline void Fail(const char* what) {
  std::perror(what);
  std::exit(1);
}

inline double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Real time for locks, errors on standard error; a program that ends ends the benchmark. Which
// keys the routines get, and whether their own waits take time, is the benchmark's to say.
class FrontEnd : public platform::FrontEnd {
 public:
  void PeerDelay(const platform::Screen&, std::uint32_t ms) override {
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

// A fresh folder under $MIRECFG_BENCH_DIR, or the system's temporary folder.
inline std::filesystem::path MakeFolder() {
  const char* base = std::getenv("MIRECFG_BENCH_DIR");
  std::string pattern =
      ((base != nullptr ? std::filesystem::path(base) : std::filesystem::temp_directory_path()) /
       "mirecfg-bench-XXXXXX")
          .string();
  if (mkdtemp(pattern.data()) == nullptr) Fail("mkdtemp");
  return pattern;
}

// Runs the benchmarks the command line asks for, then removes the folder.
inline int RunBenchmarks(int argc, char** argv, const std::filesystem::path& folder) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(folder);
  return 0;
}

}  // namespace bench_support
