/*
 * Records each DOS name reported by the platform's open observer and checks the host for its lock
 * file at that moment.
 */
#include "support/lock_watch.h"

#include <filesystem>

#include "files/file_locks.h"
#include "platform/dos/dos.h"

namespace testing_support {

LockWatch::LockWatch() {
  platform::dos::SetOpenObserver([this](std::string_view dos_name, const std::string&) {
    opened_.emplace_back(dos_name);
    platform::dos::HostPath lock = platform::dos::ToHostPath(LockName(Text255(dos_name)).view());
    if (lock.error != platform::dos::kOk || !std::filesystem::exists(lock.path))
      unguarded_.emplace_back(dos_name);
  });
}

LockWatch::~LockWatch() {
  // The observer captured `this`, so it must not outlive the object.
  platform::dos::SetOpenObserver(nullptr);
}

}  // namespace testing_support
