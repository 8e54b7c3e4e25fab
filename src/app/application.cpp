/*
 * Catches what an event handler throws at the dispatch call and passes it on as an exception_ptr,
 * through a queued call when caught on another thread.
 */
#include "app/application.h"

#include <QMetaObject>
#include <QThread>

#include "online/error_report.h"

namespace zendril {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ReportEscaped(std::current_exception());
        // Tells Qt the event was handled, so the exception goes no further.
        return true;
    }
}

void Application::ReportEscaped(const std::exception_ptr& error) {
    QCoreApplication* app = QCoreApplication::instance();
    // Without an application object the report runs on the calling thread.
    if (app && QThread::currentThread() != app->thread()) {
        // Dialogs belong to the window's thread.
        QMetaObject::invokeMethod(
            app, [error] { ApplicationEventsException(error); }, Qt::QueuedConnection);
        return;
    }
    ApplicationEventsException(error);
}

}  // namespace zendril
