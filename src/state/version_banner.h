// The version banner the program ends with: its name, version, compile date and credits.
#pragma once

void ShowVersionBanner();
