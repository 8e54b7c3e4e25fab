#include <QApplication>

#include "app/main_window.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Zendril 2.2"));

    // The first command-line argument is handled at the window's first
    // activation, once the window is on screen.
    zendril::TZendril2MainForm window;

    // The translation room creates its editor window and applies the
    // built-in translation here, before the window is shown.

    window.show();
    return app.exec();
}
