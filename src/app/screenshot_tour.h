// The screenshots of the README, taken by the program itself: with PELMORA_SCREENSHOTS set to
// a folder, the window waits until its start-up work (the command-line image and its analysis)
// is done, saves the Images, Analysis and Converters tabs, runs the batch of its settings,
// saves the Batch tab, and closes. scripts/screenshots.sh runs it under xvfb-run.
#pragma once

#include <QString>

namespace pelmora {

class TForm1;

void StartScreenshotTour(TForm1& window, const QString& folder);

}  // namespace pelmora
