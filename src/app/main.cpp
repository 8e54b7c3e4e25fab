#include <QApplication>

#include "app/main_window.h"
#include "install/verbs.h"

int main(int argc, char** argv) {
    // An installer verb without a display (under pkexec, or from a script)
    // runs before any window could be asked for.
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    if (const std::optional<int> exitCode = zendril::RunVerbWithoutDisplay(arguments))
        return *exitCode;

    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Zendril 2.2"));

    // The first command-line argument is handled at the window's first
    // activation, once the window is on screen.
    zendril::TZendril2MainForm window;

    // The translation editor exists with the window's rooms; the built-in
    // translation is applied to both windows before either is shown.
    window.RunStartUpSteps();

    window.show();
    return app.exec();
}
