// The module's player database MirePlay.dat and the usage reports in MF-Usage.txt.
#pragma once

#include <cstddef>

inline constexpr std::size_t kPlayerRecordSize = 115;

// Writes the two reports into IgmPath's MF-Usage.txt, a line for every record of its
// MirePlay.dat.
void WriteUsageReports();
