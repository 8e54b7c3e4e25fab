// Rights and the hand-back between a window and the elevated copy it started.
//
// The window listens on a local socket whose name holds its process id and a
// random token, then starts the copy through pkexec with the verb, the id and
// the token. The copy runs as root without a display and with root's own
// home, so it does only the all-users half of its verb; it tells the window
// what came of it, after checking that the listener is the user who asked.
// The window does the user's own half (the Send To entry, replacing the
// user's own installation) in its own folders, as that user, and shows the
// result. Nothing the copy does depends on what the window says, except
// whether to roll back the all-users half it has just written.
#pragma once

#include <sys/types.h>
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

#include "core/engine/host.h"
#include "core/text/messages.h"

class QLocalServer;
class QLocalSocket;
class QSocketNotifier;

namespace zendril {

// The effective user is root.
bool IsUserAnAdmin();

// Starts programFile through pkexec with arguments and returns at once: the
// process id of pkexec, 0 when it could not be started. A declined prompt
// shows nothing.
qint64 RunElevated(const QString& programFile, const QStringList& arguments);

// What the all-users half of an installation or removal came to, for the
// requesting side to complete with the user's own half.
enum class SystemHalf {
    None,               // not a half: the outcome is a whole dialog
    Installed,          // everything written
    InstallIncomplete,  // the program copied, something after it failed
    NotCopied,          // the program could not be copied
    Removed,
    NotRemoved,
};

// What a verb ended with: the dialog it showed (or would have shown), by
// message indexes joined by a line break, or the all-users half of an
// installation or removal. No dialog when messages is empty.
struct VerbOutcome {
    DialogType type = DialogType::Information;
    std::vector<MessageId> messages;
    SystemHalf half = SystemHalf::None;
    bool operator==(const VerbOutcome&) const = default;
};
// One line: "done", "<type> <index>[ <index>]", or "install done",
// "install incomplete", "install notcopied", "uninstall done",
// "uninstall failed".
QByteArray FormatOutcome(const VerbOutcome& outcome);
// The reverse. Only the dialogs a verb can end with are accepted (an error or
// an information, the installer's own message indexes) and the halves above;
// anything else, or more than a short line, gives nothing.
std::optional<VerbOutcome> ParseOutcome(const QByteArray& line);

// The requesting side's answer, once it has completed its half: whether the
// copy rolls back the all-users half it wrote.
enum class HandBackAnswer { Ok, RollBack };
QByteArray FormatAnswer(HandBackAnswer answer);
std::optional<HandBackAnswer> ParseAnswer(const QByteArray& line);

// Who asked for an elevated verb: the process id of the window (the second
// command-line argument) and the token of its socket name (the third).
struct Requester {
    qint64 processId = 0;
    QByteArray token;  // 32 lower-case hexadecimal digits
};
// The second argument as a process id: digits only, not 0.
std::optional<qint64> ParseProcessId(const QString& text);
// Both arguments; nothing when either is not of its form.
std::optional<Requester> ParseRequester(const QString& processId, const QString& token);

// The socket name a requester listens on.
QString HandBackName(const Requester& requester);

// The user who asked for this elevated copy: PKEXEC_UID as pkexec sets it,
// otherwise the user this process runs as.
uid_t RequestingUser();

// The elevated copy's end of one hand-back.
class HandBackConnection {
  public:
    HandBackConnection();
    ~HandBackConnection();
    // Connects to the requester's name; false when nobody listens there or
    // the listener is not user. Nothing has been sent then.
    bool Open(const Requester& requester, uid_t user);
    // Sends outcome and waits for the answer; nothing when the requester
    // closed without one (which counts as Ok: nothing is rolled back).
    std::optional<HandBackAnswer> Send(const VerbOutcome& outcome);

  private:
    std::unique_ptr<QLocalSocket> socket_;
};

// The requesting side's end: listens on a name of its own process id and a
// fresh token, takes one outcome from root or from its own user, and answers
// it. Other peers are dropped unread.
class HandBackListener : public QObject {
    Q_OBJECT

  public:
    explicit HandBackListener(QObject* parent = nullptr);
    bool Listening() const;
    const Requester& Address() const { return address_; }
    // The answer to the outcome last received; once per outcome.
    void Answer(HandBackAnswer answer);

  signals:
    void outcomeReceived(const zendril::VerbOutcome& outcome);
    // A peer's connection has ended, whatever it sent.
    void peerClosed();

  private:
    void Accept();

    QLocalServer* server_;
    Requester address_;
    QLocalSocket* answering_ = nullptr;
};

// One elevated copy asked for by this process: listens, starts the copy, and
// tells what it reports and when pkexec has ended.
class ElevatedRun : public QObject {
    Q_OBJECT

  public:
    explicit ElevatedRun(QObject* parent = nullptr);
    ~ElevatedRun() override;
    // Starts programFile elevated with verb and this process as requester.
    // False when nothing could be started: nothing is reported then.
    bool Start(const QString& programFile, const QString& verb);
    void Answer(HandBackAnswer answer) { listener_->Answer(answer); }

  signals:
    void outcomeReceived(const zendril::VerbOutcome& outcome);
    // pkexec has ended (declined, or the copy has finished) and no
    // conversation with the copy is open.
    void finished();

  private:
    void HelperEnded();
    void MaybeFinished();

    HandBackListener* listener_;
    QSocketNotifier* helperWatch_ = nullptr;
    int helperFd_ = -1;
    bool helperRunning_ = false;
    bool talking_ = false;
    bool finished_ = false;
};

// Tests: who is admin, what pkexec would have been asked to run, and a
// stand-in program that takes pkexec's place.
class ElevationTestHook {
  public:
    static void SetAdmin(std::optional<bool> admin);
    // While started, RunElevated records instead of starting anything.
    static void Start();
    static void Stop();
    static const std::vector<QStringList>& Requests();  // program, then arguments
    // RunElevated starts program with arguments, then what pkexec would get.
    static void SetHelper(const QString& program, const QStringList& arguments);
};

}  // namespace zendril
