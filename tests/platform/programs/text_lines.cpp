// Reads a text file through the DOS room's reader, for the tests that make its reads fail: every
// line in turn, then how the reading ended. Arguments: the host folder that is drive C:, the
// file's DOS name, and "batches" (lines taken many at a time, cut to 1024 characters) or "lines"
// (one at a time, cut to 255).
// Prints "lines N" and then "error E" or "end".
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dos/dos.h"

namespace dos = platform::dos;

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: text_lines DRIVE-C-FOLDER DOS-NAME batches|lines\n");
    return 2;
  }
  dos::SetDriveMap({{'C', argv[1]}});
  dos::TextReader reader;
  if (int error = reader.Open(argv[2]); error != dos::kOk) {
    std::printf("open error %d\n", error);
    return 1;
  }
  long lines = 0;
  if (std::strcmp(argv[3], "batches") == 0) {
    std::vector<dos::TextLine> batch(256);
    for (std::size_t got; (got = reader.ReadLines(batch, 1024, false)) > 0;)
      lines += static_cast<long>(got);
  } else {
    std::string line;
    while (!reader.AtEnd()) {
      reader.ReadLine(line, 255);
      if (reader.error() != dos::kOk) break;
      ++lines;
    }
  }
  std::printf("lines %ld\n", lines);
  if (reader.error() != dos::kOk)
    std::printf("error %d\n", reader.error());
  else
    std::printf("end\n");
  return 0;
}
