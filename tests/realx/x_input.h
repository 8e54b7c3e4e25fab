// Real input for the window tests on an X server: xdotool sends each event
// with XTEST, as a mouse or keyboard would, to whatever window is under the
// pointer or has the server's focus; nothing is made up inside Qt.
#pragma once

#include <QDebug>
#include <QPoint>
#include <QProcess>
#include <QStringList>
#include <QWidget>

namespace zendril::realx {

inline bool XInput(const QStringList& args) {
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), args);
    if (!tool.waitForFinished(10000) || tool.exitStatus() != QProcess::NormalExit ||
        tool.exitCode() != 0) {
        qWarning() << "xdotool" << args << "failed:" << tool.readAllStandardError();
        return false;
    }
    return true;
}

// A click at point of widget, placed by the server's own idea of where the
// window is: the window manager may have moved it since Qt last heard.
inline bool ClickAt(QWidget* widget, QPoint point) {
    QWidget* window = widget->window();
    const QPoint at = widget->mapTo(window, point);
    return XInput({"mousemove", "--window", QString::number(window->winId()),
                   QString::number(at.x()), QString::number(at.y()), "click", "1"});
}

inline bool Keys(const QStringList& keys) {
    return XInput(QStringList{"key", "--delay", "20"} + keys);
}

}  // namespace zendril::realx
