// Messages for standard error: control bytes shown escaped, text kept as it is.
#include "platform/run_error.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(EscapeControls, ControlBytesAreShownAndTextIsKept) {
  struct Case {
    std::string message;
    std::string shown;
  };
  const Case cases[] = {
      {"Runtime error 3 at LockFile C:\\DOORS\\LORD\\3RDPARTY.DAX.",
       "Runtime error 3 at LockFile C:\\DOORS\\LORD\\3RDPARTY.DAX."},
      // A folder name that would retitle and clear the terminal.
      {"C:\\\x1b]0;owned\x07\x1b[2J\\MIREFEN.CFX", "C:\\\\x1b]0;owned\\x07\\x1b[2J\\MIREFEN.CFX"},
      {std::string("a\0b\tc\nd\re\x7f", 10), "a\\x00b\\x09c\\x0ad\\x0de\\x7f"},
      // C1 controls, alone (CSI 0x9b) and in UTF-8 (U+009B); printable UTF-8 stays.
      {"x\x9b"
       "2Jy",
       "x\\x9b2Jy"},
      {"x\xc2\x9b"
       "2Jy",
       "x\\xc2\\x9b2Jy"},
      {"Mire\xc3\xa9 \xe2\x94\x80 \xf0\x9f\x90\x89", "Mire\xc3\xa9 \xe2\x94\x80 \xf0\x9f\x90\x89"},
      // Bytes that are no UTF-8 at all: a stray continuation byte is a C1 control on a terminal
      // that reads bytes; the rest are shown as they are.
      {"\xe2\x94 \x82 \xa0\xff", "\xe2\\x94 \\x82 \xa0\xff"},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::EscapeControls(c.message), c.shown) << c.shown;
}

}  // namespace
