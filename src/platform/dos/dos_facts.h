// What the host knows of a DOS name without opening it: whether something is there, whether it
// is a regular file, its size and the time it was last changed.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform::dos {

struct FileFacts {
  int error = 0;         // a DOS error that kept the facts from being known (0: they are known)
  bool exists = false;   // something is there under the name, in any spelling
  bool regular = false;  // it is a regular file (a symbolic link counts as what it points to)
  std::uint64_t size = 0;
  std::int64_t modified = 0;  // seconds since 1970-01-01 UTC
};

// The facts of the file the name stands for. A symbolic link is followed only where the file
// layer follows it to read the file; any other gives kAccessDenied, and nothing of what it names.
FileFacts LookUpFile(std::string_view dos_name);

// The facts of a lock file: of the name itself, as the lock routines take it. A link there is a
// lock, dangling or not, with the link's own facts.
FileFacts LookUpLock(std::string_view dos_name);

}  // namespace platform::dos
