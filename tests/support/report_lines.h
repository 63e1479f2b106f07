// The usage report file's lines as the tests expect them: the two headings, and the sample
// tree's players in each report.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

inline const std::vector<std::string> kReport1Heading = {
    "          Mirefen IGM:   Visitors Info Report:    ",
    std::string(75, '='),
    "                      Wisdom     Max    Str.   Def.   Charm         Visits ",
    "LORD Name             Points     HPs.   Pts.   Pts.   Pts.   Gems   Today  ",
    std::string(75, '='),
};

// Report 2 starts after two one-space lines that part it from report 1.
inline const std::vector<std::string> kReport2Heading = {
    " ",
    " ",
    "           MIREFEN IGM:   Visitors Info Report #2:    ",
    std::string(77, '='),
    "                      Gold       Kids             Forest   HPs      Lair Inn ",
    "LORD Name             Coins      Adopted  Lays    Fights   Gained   Status   ",
    std::string(77, '='),
};

// The four players of the sample tree, as each report lists them.
inline const std::vector<std::string> kSamplePlayers1 = {
    "Bramblewick           950        50     12     9      3      7      2     ",
    "`!Marsh `#Witch       4210       175    48     40     22     31     5     ",
    "Old Tallow            0          20     5      3      1      0      0     ",
    "Fen Warden Ilse       1875       96     27     21     9      12     1     ",
};
inline const std::vector<std::string> kSamplePlayers2 = {
    "Bramblewick           12000      0        1       14       35               ",
    "`!Marsh `#Witch       880450     2        6       57       140      Sleeping",
    "Old Tallow            25         0        0       0        0                ",
    "Fen Warden Ilse       64300      1        3       33       78       Sleeping",
};

}  // namespace testing_support
