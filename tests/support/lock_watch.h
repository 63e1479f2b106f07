// Watches every open of a file for reading, writing or appending and notes each one that
// happened while the file's lock file was missing.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

class LockWatch {
 public:
  LockWatch();
  ~LockWatch();
  // DOS names opened while their lock file did not exist.
  const std::vector<std::string>& unguarded() const { return unguarded_; }
  // Every DOS name opened, in order.
  const std::vector<std::string>& opened() const { return opened_; }

 private:
  std::vector<std::string> unguarded_;
  std::vector<std::string> opened_;
};

}  // namespace testing_support
