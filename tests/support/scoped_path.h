// Sets the environment variable PATH for one test (nullopt: not set) and gives the old value
// back afterwards.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace testing_support {

class ScopedPath {
 public:
  explicit ScopedPath(std::optional<std::string> value) {
    if (const char* old = std::getenv("PATH")) old_ = old;
    Set(value);
  }
  ~ScopedPath() { Set(old_); }
  ScopedPath(const ScopedPath&) = delete;
  ScopedPath& operator=(const ScopedPath&) = delete;

 private:
  static void Set(const std::optional<std::string>& value) {
    if (value) {
      setenv("PATH", value->c_str(), 1);
    } else {
      unsetenv("PATH");
    }
  }
  std::optional<std::string> old_;
};

}  // namespace testing_support
