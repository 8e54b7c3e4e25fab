// The command-line verbs of the installer ("install", "uninstall",
// "uninstallmn", "uninstallme", "ext"), run by the window at its first
// activation or, without a display, before any window exists.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

namespace zendril {

class ElevatedRun;
class Installer;
struct VerbOutcome;

// True when verb (compared without letter case) is one of the installer's.
bool IsInstallVerb(const QString& verb);

// What a verb came to.
struct VerbRun {
    // An error was reported, or the all-users half handed back failed.
    bool failed = false;
    // The second argument is given and is not a process id; nobody was told.
    bool badProcessId = false;
    // "uninstallmn" without rights: the elevated copy it asked for, whose
    // outcome comes later (CompleteElevatedVerb). Owned by the caller.
    ElevatedRun* waiting = nullptr;
};

// Runs verb; arguments are the ones after it. With a requester (a process id
// and the token of its socket name), an all-users verb does only its
// all-users half and hands the outcome back to the requester, which does the
// user's own half; nothing of the requesting user's is touched here. Without
// one the whole verb runs here and reports through installer. owner becomes
// the parent of an elevated run started here.
VerbRun RunInstallVerb(const QString& verb, const QStringList& arguments, Installer& installer,
                       QObject* owner);

// The requesting side's end of an elevated verb: completes the all-users half
// the copy reported with the user's own half, reports the result through
// installer, and answers the copy (roll back or not).
void CompleteElevatedVerb(Installer& installer, const VerbOutcome& outcome, ElevatedRun& run);

// Without a display (no DISPLAY, no WAYLAND_DISPLAY, as under pkexec) an
// installer verb runs without any window.
bool IsVerbWithoutDisplay(const QStringList& arguments);

// Runs the verb of arguments (the program's own, its name first) in the
// running QCoreApplication: the text of each dialog goes to standard error.
// The exit code: 0 after an information dialog or none, 1 after an error, a
// second argument that is not a process id, or a declined elevation.
int RunVerbWithoutDisplay(const QStringList& arguments);

}  // namespace zendril
