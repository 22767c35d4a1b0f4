// AnalysisSession::SaveBest: the Save command without its dialog. The caller passes the name
// chosen in the dialog; the extension of the best result replaces the one typed.
#include <cerrno>

#include "analysis/analysis_session.h"
#include "analysis/result_file_move.h"
#include "base/user_messages.h"
#include "converters/converter_runner.h"
#include "platform/file_util.h"
#include "platform/process_runner.h"

namespace pelmora {

SaveOutcome AnalysisSession::SaveBest(const std::string& chosenName, std::string* savedAs) {
  if (!running_ && best_.CanSave() && Image1Frames() > 1) {
    host_.ShowMessage(AnimatedNotSavedMessage(Image1Frames()));
    return SaveOutcome::Failed;
  }
  if (running_ || !display_.saveEnabled) return SaveOutcome::NothingToSave;
  const std::string target = ChangeFileExt(chosenName, best_.BestExtension);
  if (savedAs) *savedAs = target;
  if (FileExists(target) &&
      !host_.AskYesNo("The file " + Quoted(target) + " already exists. Overwrite?")) {
    host_.ShowMessage("Saving canceled!");
    return SaveOutcome::Canceled;
  }
  // The old file is replaced only once the new bytes are complete, so a failed write keeps it.
  if (!best_.BestData.empty()) {
    const std::string_view bytes(reinterpret_cast<const char*>(best_.BestData.data()),
                                 best_.BestData.size());
    if (!ReplaceFileContents(target, bytes)) {
      host_.ShowMessage("Can't write file " + Quoted(target) + ": " + SystemErrorText(errno));
      return SaveOutcome::Failed;
    }
    return SaveOutcome::Saved;
  }
  const std::string bestFile = best_.BestFilePath();
  if (!MoveResultFile(bestFile, target)) {
    host_.ShowMessage("Can't rename file " + Quoted(bestFile) + " to " + Quoted(target));
    return SaveOutcome::Failed;
  }
  return SaveOutcome::Saved;
}

}  // namespace pelmora
