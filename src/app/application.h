// The program's QApplication: every exception that escapes an event handler,
// on any thread, ends in the unexpected-error report on the window's thread.
#pragma once

#include <QApplication>
#include <exception>

namespace zendril {

class Application : public QApplication {
    Q_OBJECT

  public:
    Application(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Hands error to the report on the window's thread.
    static void ReportEscaped(const std::exception_ptr& error);
};

}  // namespace zendril
