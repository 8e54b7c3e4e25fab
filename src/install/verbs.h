// The command-line verbs of the installer ("install", "uninstall",
// "uninstallmn", "uninstallme", "ext"), run by the window at its first
// activation or, without a display, before any window exists.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace zendril {

class Installer;

// True when verb (compared without letter case) is one of the installer's.
bool IsInstallVerb(const QString& verb);

// Runs the verb. requester, when not empty, is the decimal process id of the
// window that asked for it; it is told the outcome (sendOutcome) or only that
// the verb has finished. False when requester is not a process id: nothing
// is sent then.
bool RunInstallVerb(const QString& verb, const QString& requester, Installer& installer,
                    bool sendOutcome);

// Without a display (no DISPLAY, no WAYLAND_DISPLAY, as under pkexec) a verb
// runs here, without any window: the text of each dialog goes to standard
// error, the outcome to the requester. The exit code: 0 after an
// information dialog or none, 1 after an error. Nothing when the arguments
// hold no verb or a display is there.
std::optional<int> RunVerbWithoutDisplay(const QStringList& arguments);

}  // namespace zendril
