#include "app/application.h"
#include "app/main_window.h"
#include "core/fs/file.h"
#include "install/verbs.h"
#include "online/error_report.h"

int main(int argc, char** argv) {
    // Before anything is opened: a closed standard stream must not become a
    // part file that Qt's warnings are then written into.
    zendril::ReserveStandardStreams();
    // An installer verb without a display (under pkexec, or from a script)
    // runs before any window could be asked for.
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    if (const std::optional<int> exitCode = zendril::RunVerbWithoutDisplay(arguments))
        return *exitCode;

    // Its notify() sends any exception that escapes an event handler to the
    // unexpected-error report.
    zendril::Application app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Zendril 2.2"));

    // The first command-line argument is handled at the window's first
    // activation, once the window is on screen.
    zendril::TZendril2MainForm window;

    // The translation editor exists with the window's rooms; the built-in
    // translation is applied to both windows before either is shown.
    window.RunStartUpSteps();

    window.show();
    // An unexpected error before the loop starts has already ended the program.
    if (zendril::ProgramEnding())
        return zendril::kUnexpectedErrorExit;
    return app.exec();
}
