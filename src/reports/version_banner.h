// The version banner the program ends with: its name, version, compile date and credits. A run
// of the usage reports ends with it, as every interactive run does.
#pragma once

// The banner's first lines, its name and version and its compile date, each after a blank line
// and with a blank line after the last; the start-up summary opens with them too.
void ShowVersionHeading();
// The whole banner: the heading, then the credits; white is left for what follows.
void ShowVersionBanner();
