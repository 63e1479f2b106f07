// The entry point and start-up: the configuration summary or the first-run choices.
#pragma once

// The whole run: derives StartDir, runs StartUp, shows the banner and ends with status 0.
[[noreturn]] void RunProgram();
void StartUp();
