// Runs the check that Install makes under the add-on list's lock, for the tests that make its
// reads fail, with the batch front end. Arguments: the host folder that is drive C: and the
// list's DOS name; the module's folders are C:\DOORS\LORD\MIREFEN\ and C:\DOORS\MIRE\.
// Prints what the check tells, or ends with the program's run-time error.
#include <cstdio>

#include "config/igm_config.h"
#include "lord/add_on_list.h"
#include "platform/dos/dos.h"
#include "platform/front_end.h"
#include "platform/front_ends/batch_front_end.h"
#include "state/program_state.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: list_check DRIVE-C-FOLDER DOS-NAME\n");
    return 2;
  }
  platform::dos::SetDriveMap({{'C', argv[1]}});
  platform::BatchFrontEnd front_end;
  platform::SetFrontEnd(&front_end);
  IgmPath = "C:\\DOORS\\LORD\\MIREFEN\\";
  StartDir = "C:\\DOORS\\MIRE\\";
  const ListCheck check = CheckList(argv[2], "InstallIgm");
  std::printf("%s\n", check.holds_igm_entry ? "holds the entry" : "no entry");
  std::printf("%s\n", check.lacks_last_name ? "lacks the last name" : "ends with a name");
  platform::SetFrontEnd(nullptr);
  return 0;
}
