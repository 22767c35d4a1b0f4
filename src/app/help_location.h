// Where the user manual is, and which section answers for which part of the window.
#pragma once

#include <QString>
#include <QUrl>

namespace pelmora {

// The manual's sections by help context: 0 the contents, 1 and 2 the left column and the
// "Images" tab, 3 "Analysis", 4 "Converters", 5 "Batch", 6 "Options".
QString HelpAnchor(int context);
// help.html beside the program (portable use), in the installation's data folder, else
// docs/help.html of the source tree; with the context's anchor.
QUrl HelpUrl(int context);

}  // namespace pelmora
