// A file read ahead of its reader: a thread of its own reads the next buffers while the reader
// works on the last, so that on a long pass over a large file the system's copy of its bytes
// overlaps the reader's work on them instead of coming before it.
#pragma once

#include <cstddef>
#include <memory>
#include <thread>
#include <utility>

namespace platform::dos::internal {

class ReadAhead {
 public:
  // What one buffer's read gave: its bytes, and whether the read failed after them.
  struct Taken {
    std::size_t size = 0;
    bool failed = false;
  };

  // Reads `fd` from its offset on, `buffer_size` bytes a buffer, a few buffers ahead; null
  // where no thread can be started (the reader then reads for itself). Each buffer's storage
  // holds `room_before` bytes before it, as the reader's does. The descriptor must stay open,
  // and be read by nobody else, until the ReadAhead is gone.
  static std::unique_ptr<ReadAhead> Start(int fd, std::size_t buffer_size, std::size_t room_before);
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;
  // Stops reading and waits for the thread.
  ~ReadAhead();

  // Hands over the next buffer, waiting for it if need be: `storage` (room_before and
  // buffer_size bytes, as allocated by the reader) becomes the buffer's storage, its bytes after
  // the room, and the storage given back is read into next; the room's bytes go with the
  // reader. A whole buffer unless the file ended or a read failed; after the end or a failure,
  // nothing more, and `storage` stays as it is.
  Taken Take(std::unique_ptr<char[]>& storage);

 private:
  struct Shared;
  explicit ReadAhead(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
  std::shared_ptr<Shared> shared_;
  std::thread thread_;
};

}  // namespace platform::dos::internal
