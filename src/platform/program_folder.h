// The program folder: where "Pelmora.ini", "TmpImg", "Errors.log" and "BestStat.log" live.
// It is $PELMORA_HOME when that is set (tests give each case its own), else the folder of the
// executable when it can be written, else $XDG_DATA_HOME/pelmora (default
// ~/.local/share/pelmora). Every path returned ends in '/' for folders.
#pragma once

#include <string>

namespace pelmora {

// Looked up on every call, so a test may change PELMORA_HOME between cases. The folder is made
// when it is missing (a failure shows later, when a file in it cannot be written).
std::string ProgramFolder();

std::string SettingsFilePath();   // ProgramFolder() + "Pelmora.ini"
std::string TmpImgFolder();       // ProgramFolder() + "TmpImg/"
std::string ErrorsLogPath();      // ProgramFolder() + "Errors.log"
std::string BestStatLogPath();    // ProgramFolder() + "BestStat.log"
std::string TmpResizePath();      // TmpImgFolder() + "TmpResize.bmp"

// Makes "TmpImg" when it does not exist; a failure is not reported (the steps that write
// there report their own failures).
void CreateTmpImgFolder();

}  // namespace pelmora
