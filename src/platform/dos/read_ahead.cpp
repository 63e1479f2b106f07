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
  static constexpr std::size_t kSlots = 8;
  // The thread, finding every slot full, waits until half of them are free again; the reader,
  // finding none full, waits until half of them are, or the last buffer is read. Each wakes
  // the other a few times a ring rather than for every buffer, which would cost more than the
  // buffer's copy.
  static constexpr std::size_t kHalf = kSlots / 2;
  struct Slot {
    std::unique_ptr<char[]> bytes;
    Taken taken;
  };

  int fd = -1;
  std::size_t buffer_size = 0;
  std::size_t room_before = 0;
  std::mutex mutex;
  std::condition_variable space;  // the thread waits here for free slots
  std::condition_variable data;   // the reader waits here for full ones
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
        if (!stop && filled - taken == kSlots)
          space.wait(lock, [this] { return stop || filled - taken <= kHalf; });
        if (stop) return;
        slot = &slots[filled % kSlots];
      }
      // The slot is the thread's alone until it is counted as filled.
      const Taken got = ReadWhole(fd, slot->bytes.get() + room_before, buffer_size);
      const bool last = got.failed || got.size < buffer_size;
      bool wake = false;
      {
        std::lock_guard lock(mutex);
        slot->taken = got;
        ++filled;
        ended = last;
        wake = last || filled - taken >= kHalf;
      }
      if (wake) data.notify_one();
      if (last) return;
    }
  }
};

std::unique_ptr<ReadAhead> ReadAhead::Start(int fd, std::size_t buffer_size,
                                            std::size_t room_before) {
  auto shared = std::make_shared<Shared>();
  shared->fd = fd;
  shared->buffer_size = buffer_size;
  shared->room_before = room_before;
  for (Shared::Slot& slot : shared->slots)
    slot.bytes = std::make_unique<char[]>(room_before + buffer_size);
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
  shared_->space.notify_one();
  thread_.join();
}

ReadAhead::Taken ReadAhead::Take(std::unique_ptr<char[]>& storage) {
  Shared& shared = *shared_;
  std::unique_lock lock(shared.mutex);
  if (shared.filled == shared.taken && !shared.ended) {
    shared.data.wait(
        lock, [&shared] { return shared.filled - shared.taken >= Shared::kHalf || shared.ended; });
  }
  if (shared.filled == shared.taken) return {};
  // The slot is the reader's alone until it is counted as taken.
  Shared::Slot& slot = shared.slots[shared.taken % Shared::kSlots];
  lock.unlock();
  const Taken taken = slot.taken;
  // The buffers change places, not their bytes; the room before them is the reader's.
  storage.swap(slot.bytes);
  std::memcpy(storage.get(), slot.bytes.get(), shared.room_before);
  lock.lock();
  ++shared.taken;
  const bool wake = shared.filled - shared.taken <= Shared::kHalf;
  lock.unlock();
  if (wake) shared.space.notify_one();
  return taken;
}

}  // namespace platform::dos::internal
