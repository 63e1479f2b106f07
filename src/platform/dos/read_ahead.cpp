// The read-ahead thread and the ring of buffers it fills for its reader.
#include "platform/dos/read_ahead.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

namespace platform::dos::internal {

namespace {

// Reads until the buffer is full, the file ends or a read fails; an interrupted read is tried
// again.
ReadAhead::Taken ReadWhole(int fd, char* to, std::size_t size) {
  ReadAhead::Taken taken;
  while (taken.size < size) {
    const ssize_t got = read(fd, to + taken.size, size - taken.size);
    if (got > 0) {
      taken.size += static_cast<std::size_t>(got);
    } else if (got == 0) {
      break;
    } else if (errno != EINTR) {
      taken.failed = true;
      break;
    }
  }
  return taken;
}

}  // namespace

// What the thread and the reader share. The thread holds it too, so that it stays while the
// thread runs, also where the program ends without the reader's closing.
struct ReadAhead::Shared {
  static constexpr std::size_t kSlots = 4;
  struct Slot {
    std::unique_ptr<char[]> bytes;
    Taken taken;
  };

  int fd = -1;
  std::size_t buffer_size = 0;
  std::mutex mutex;
  std::condition_variable changed;
  std::array<Slot, kSlots> slots;
  // Buffers filled by the thread and taken by the reader, counted from the start: those from
  // `taken` to `filled` wait for the reader, and the thread fills no more than kSlots ahead.
  std::size_t filled = 0;
  std::size_t taken = 0;
  bool stop = false;   // the reader wants no more
  bool ended = false;  // the last buffer is filled: the file ended or a read failed

  void Run() {
    for (;;) {
      Slot* slot = nullptr;
      {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return stop || filled - taken < kSlots; });
        if (stop) return;
        slot = &slots[filled % kSlots];
      }
      // The slot is the thread's alone until it is counted as filled.
      const Taken got = ReadWhole(fd, slot->bytes.get(), buffer_size);
      const bool last = got.failed || got.size < buffer_size;
      {
        std::lock_guard lock(mutex);
        slot->taken = got;
        ++filled;
        ended = last;
      }
      changed.notify_all();
      if (last) return;
    }
  }
};

std::unique_ptr<ReadAhead> ReadAhead::Start(int fd, std::size_t buffer_size) {
  auto shared = std::make_shared<Shared>();
  shared->fd = fd;
  shared->buffer_size = buffer_size;
  for (Shared::Slot& slot : shared->slots) slot.bytes = std::make_unique<char[]>(buffer_size);
  // The thread takes no signal: each is handled where the program expects it, in its own
  // thread.
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  std::unique_ptr<ReadAhead> ahead(new ReadAhead(shared));
  try {
    ahead->thread_ = std::thread([shared] { shared->Run(); });
  } catch (const std::system_error&) {
    ahead.reset();
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return ahead;
}

ReadAhead::~ReadAhead() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(shared_->mutex);
    shared_->stop = true;
  }
  shared_->changed.notify_all();
  thread_.join();
}

ReadAhead::Taken ReadAhead::Take(char* to) {
  Shared& shared = *shared_;
  std::unique_lock lock(shared.mutex);
  shared.changed.wait(lock, [&shared] { return shared.filled > shared.taken || shared.ended; });
  if (shared.filled == shared.taken) return {};
  // The slot is the reader's alone until it is counted as taken.
  Shared::Slot& slot = shared.slots[shared.taken % Shared::kSlots];
  lock.unlock();
  const Taken taken = slot.taken;
  std::memcpy(to, slot.bytes.get(), taken.size);
  lock.lock();
  ++shared.taken;
  lock.unlock();
  shared.changed.notify_all();
  return taken;
}

}  // namespace platform::dos::internal
