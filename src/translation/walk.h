// The translation text gives one line per translatable text of the main
// window, in the order the controls were created. This walk names those
// lines: a control's objectName for its caption, with ".hint" for its hint.
#pragma once

#include <QStringList>

class QWidget;

namespace zendril {

QStringList TranslationWalk(const QWidget* window);

}  // namespace zendril
