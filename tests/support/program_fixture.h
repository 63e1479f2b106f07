// The fixture of a test that runs parts of the program: a fresh screen, a test front end, a
// temporary tree on drive C: and every program-wide variable at its start value.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/temp_tree.h"
#include "support/test_front_end.h"

namespace testing_support {

class ProgramTest : public ::testing::Test {
 protected:
  ProgramTest();
  ~ProgramTest() override;

  // Runs fn with the keys typed; returns the exit status if the program ended inside it.
  std::optional<int> Run(const std::function<void()>& fn, std::string_view keys = "");

  TempTree tree;
  TestFrontEnd front_end;
};

}  // namespace testing_support
