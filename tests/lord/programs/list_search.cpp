// Runs the add-on list's search with the commands' front end, for the tests that make its reads
// fail: each row that the search completes is printed as a line as it is completed. Arguments:
// the host folder that is drive C: and the LORD folder's DOS name; the module's folder is
// C:\DOORS\LORD\MIREFEN\. Ends with the program's run-time error where a read fails.
#include <cstdio>
#include <string_view>

#include "config/igm_config.h"
#include "lord/add_on_list.h"
#include "platform/dos/dos.h"
#include "platform/front_end.h"
#include "platform/front_ends/command_front_end.h"
#include "state/program_state.h"

namespace {

class PrintedRows final : public platform::CommandFrontEnd::RowSink {
 public:
  void Row(std::string_view line) override {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: list_search DRIVE-C-FOLDER LORD-FOLDER\n");
    return 2;
  }
  platform::dos::SetDriveMap({{'C', argv[1]}});
  PrintedRows rows;
  platform::CommandFrontEnd front_end;
  front_end.SetRowSink(&rows);
  platform::SetFrontEnd(&front_end);
  IgmPath = "C:\\DOORS\\LORD\\MIREFEN\\";
  StartDir = "C:\\DOORS\\LORD\\MIREFEN\\";
  LordPath = argv[2];
  bool lacks_last_name = false;
  std::printf("%s\n", FindIgmEntryAndListEnd(lacks_last_name) ? "found" : "not found");
  platform::SetFrontEnd(nullptr);
  return 0;
}
