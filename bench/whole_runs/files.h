// The benchmark's file helpers: sizes from the environment, files read, written in small blocks,
// copied and looked up in any spelling. A failure stops the benchmark (Stop, in the program).
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

namespace whole_runs {

namespace fs = std::filesystem;

// The blocks the sample files are written in: small, to keep this process small.
inline constexpr std::size_t kBlockSize = 64 << 10;

// Ends the benchmark with the reason, removing its folder.
[[noreturn]] void Stop(const std::string& why);
// Stops when a signal asked the benchmark to end.
void StopIfInterrupted();

inline double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline std::size_t SizeFromEnvironment(const char* name, std::size_t fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return fallback;
  char* end = nullptr;
  errno = 0;
  const unsigned long long value = std::strtoull(text, &end, 10);
  if (errno != 0 || *end != '\0' || value == 0)
    Stop(std::string(name) + " must be a whole number above 0");
  return static_cast<std::size_t>(value);
}

inline std::string Grouped(std::size_t n) {
  std::string digits = std::to_string(n);
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

inline std::uintmax_t FileSize(const fs::path& path) {
  std::error_code error;
  const std::uintmax_t size = fs::file_size(path, error);
  if (error) Stop(path.string() + ": " + error.message());
  return size;
}

// The first `limit` bytes of a file, or fewer; empty when it cannot be read.
inline std::string HeadOf(const fs::path& path, std::size_t limit) {
  std::string bytes(limit, '\0');
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) return {};
  bytes.resize(std::fread(bytes.data(), 1, limit, in));
  std::fclose(in);
  return bytes;
}

// The last `count` bytes of a file.
inline std::string TailOf(const fs::path& path, std::size_t count) {
  const std::uintmax_t size = FileSize(path);
  std::string bytes(static_cast<std::size_t>(std::min<std::uintmax_t>(size, count)), '\0');
  const int in = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) Stop(path.string() + ": " + std::strerror(errno));
  const ssize_t got =
      pread(in, bytes.data(), bytes.size(), static_cast<off_t>(size - bytes.size()));
  close(in);
  if (got != static_cast<ssize_t>(bytes.size())) Stop(path.string() + ": short read");
  return bytes;
}

// Writes a file's bytes a block at a time: `fill` puts the next bytes into the block and says
// whether there are more.
inline void WriteInBlocks(const fs::path& path, const std::function<bool(std::string&)>& fill) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) Stop(path.string() + ": " + std::strerror(errno));
  std::string block;
  block.reserve(kBlockSize + 256);
  for (bool more = true; more;) {
    block.clear();
    more = fill(block);
    if (std::fwrite(block.data(), 1, block.size(), out) != block.size())
      Stop(path.string() + ": " + std::strerror(errno));
    StopIfInterrupted();
  }
  if (std::fclose(out) != 0) Stop(path.string() + ": " + std::strerror(errno));
}

inline void CopyOver(const fs::path& from, const fs::path& to) {
  std::error_code error;
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
  if (error) Stop("copy to " + to.string() + ": " + error.message());
}

inline void AppendBytes(const fs::path& path, std::string_view bytes) {
  std::FILE* out = std::fopen(path.c_str(), "ab");
  if (out == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() ||
      std::fclose(out) != 0)
    Stop(path.string() + ": " + std::strerror(errno));
}

inline void Remove(const fs::path& path) {
  std::error_code error;
  fs::remove(path, error);
  if (error) Stop(path.string() + ": " + error.message());
}

// The name a file has in a folder in any spelling of its letters, as the program looks names up.
inline fs::path FindAnySpelling(const fs::path& folder, std::string_view name) {
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    const std::string found = entry.path().filename().string();
    if (found.size() == name.size() &&
        std::equal(found.begin(), found.end(), name.begin(), [](char a, char b) {
          return std::toupper(static_cast<unsigned char>(a)) ==
                 std::toupper(static_cast<unsigned char>(b));
        }))
      return entry.path();
  }
  Stop("no " + std::string(name) + " in " + folder.string());
}

}  // namespace whole_runs
