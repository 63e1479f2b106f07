/*
 * Puts the program-wide state back to its start for each test and connects the test's front end.
 * Run types the keys first, so fn finds them waiting.
 */
#include "support/program_fixture.h"

#include "config/igm_config.h"
#include "platform/dos/dos.h"
#include "platform/dos/held_locks.h"
#include "platform/front_end.h"
#include "platform/pc/console.h"
#include "state/program_state.h"

namespace testing_support {

ProgramTest::ProgramTest() {
  platform::console::Reset();
  platform::ForgetHeldLocks();
  platform::SetFrontEnd(&front_end);
  ResetProgramState();
  ResetIgmConfig();
}

ProgramTest::~ProgramTest() {
  platform::dos::SetOpenObserver(nullptr);
  // front_end is destroyed after this body, so no pointer to it may remain.
  platform::SetFrontEnd(nullptr);
}

std::optional<int> ProgramTest::Run(const std::function<void()>& fn, std::string_view keys) {
  front_end.Type(keys);
  return RunUntilEnd(fn);
}

}  // namespace testing_support
