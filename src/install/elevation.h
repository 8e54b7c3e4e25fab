// Rights and the hand-back between a window and the elevated copy it
// started: the copy runs under pkexec (no display), does its verb, and tells
// the window over a local socket named from the window's process id which
// dialog to show.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include "core/engine/host.h"

class QLocalServer;

namespace zendril {

// The effective user is root.
bool IsUserAnAdmin();

// Starts programFile through pkexec with arguments and returns at once. A
// missing pkexec or a declined prompt does nothing and shows nothing.
bool RunElevated(const QString& programFile, const QStringList& arguments);

// What a verb ended with: the dialog it showed (or would have shown), by
// message indexes joined by a line break. No dialog when messages is empty.
struct VerbOutcome {
    DialogType type = DialogType::Information;
    std::vector<int> messages;
    bool operator==(const VerbOutcome&) const = default;
};
// One line: "done" or "<type> <index>[ <index>]".
QByteArray FormatOutcome(const VerbOutcome& outcome);
// The reverse. Only the dialogs a verb can end with are accepted (an error or
// an information, the installer's own message indexes); anything else, or
// more than a short line, gives nothing.
std::optional<VerbOutcome> ParseOutcome(const QByteArray& line);

// The socket name a window with this process id listens on.
QString HandBackName(qint64 processId);

// Sends outcome to the window whose process id is requester; false when no
// such window listens.
bool SendOutcome(qint64 requester, const VerbOutcome& outcome);

// The window's end: listens on its own name and reports each outcome sent by
// root or by its own user; other peers are dropped unread.
class HandBackListener : public QObject {
    Q_OBJECT

  public:
    explicit HandBackListener(QObject* parent = nullptr);
    bool Listening() const;

  signals:
    void outcomeReceived(const zendril::VerbOutcome& outcome);

  private:
    void Accept();
    QLocalServer* server_;
};

// Tests: who is admin and what pkexec would have been asked to run.
class ElevationTestHook {
  public:
    static void SetAdmin(std::optional<bool> admin);
    // While started, RunElevated records instead of starting anything.
    static void Start();
    static void Stop();
    static const std::vector<QStringList>& Requests();  // program, then arguments
};

}  // namespace zendril
