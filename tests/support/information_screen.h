// Test support: the information screen as the operator must see it, rows 1 to 17, written out
// independently of the program's own table.
#pragma once

#include <array>
#include <string_view>

namespace hof {

inline constexpr std::array<std::string_view, 17> kExpectedInformationScreen = {
    "           CORRECT  ORVANTE  DOOR  HALL of FAME  MIS-ALIGMNMENT",
    "           ====================================================",
    "",
    "     There have been reports of the ZUZAVU.VUZ and ORVHOF.ANS files ",
    "     not being displayed correctly. By running this program you will",
    "     create two(2) new replacement files,  NEWHOF.ASC and NEWHOF.ANS",
    "     The program reads the ZUZAVU.VUZ & ORVHOFF.ANS files and create",
    "     replacement files.  If you are satisfied with the output files,",
    "     then delete the ORVHOF files  and replace  them with the NEWHOF",
    "     files (but be sure to rename them to ZUZAVU.VUZ and ORVHOF.ANS).",
    "",
    "     You only need to run this program IF the Bulletins and/or the",
    "     HOF displays from within the Game Doors look out of alignment.",
    "",
    "     If you have any questions or problems, please call me voice at",
    "     800-555-0142 (9am-9:30pm EST) any day! ",
    "",
};

}  // namespace hof
