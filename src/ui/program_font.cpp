#include "ui/program_font.h"

#include <QApplication>
#include <QFontDatabase>

namespace zendril {

QFont ProgramFont() {
    QFont font = QFontDatabase::families().contains(QStringLiteral("Tahoma"))
                     ? QFont(QStringLiteral("Tahoma"))
                     : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(11);
    return font;
}

void UseProgramFont() {
    // Without a class name this also drops the desktop theme's fonts for
    // single widget classes (message boxes, menus, lists).
    QApplication::setFont(ProgramFont());
}

}  // namespace zendril
