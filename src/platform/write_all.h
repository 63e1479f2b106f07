// Writing to a file descriptor in full with write() alone, so that a signal handler can write too.
#pragma once

#include <string_view>

namespace platform {

// Writes all of data, again after an interruption; false when the descriptor is closed or a
// write failed, and the rest is then not written.
bool WriteAll(int fd, std::string_view data);

}  // namespace platform
