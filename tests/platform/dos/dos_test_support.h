// The fixture of the DOS room's file tests: a fresh tree with drive C: mapped onto it, and the
// changes and looks at host files that the tests make beside the DOS calls.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos.h"
#include "support/temp_tree.h"

namespace dos_testing {

class DosFilesTest : public ::testing::Test {
 protected:
  void ChangeMode(const std::string& relative, mode_t mode) {
    ASSERT_EQ(chmod(tree.Host(relative).c_str(), mode), 0) << relative;
  }
  std::vector<std::string> Listing(const std::string& relative) { return tree.Names(relative); }

  testing_support::TempTree tree;
};

// The answer of opening a text file for reading.
inline int ReadOpen(std::string_view name) {
  platform::dos::TextReader reader;
  return reader.Open(name);
}

}  // namespace dos_testing
