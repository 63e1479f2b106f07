// MIRECFG.EXE: the set-up program of the Mirefen module for LORD.
#include "platform/start.h"
#include "shell/start_up.h"

int main(int, char** argv) {
  if (!platform::StartPlatform(argv[0])) return 1;
  RunProgram();
}
