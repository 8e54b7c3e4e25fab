/*
 * Carries one outcome line from an elevated copy to the window that started it, and one answer
 * line back, over a local socket. On the window's side ElevatedRun starts the copy with the
 * listener's process id and token; on the other, ParseRequester turns these back into the address
 * that HandBackConnection opens. Both ends build the name with HandBackName and ask the kernel who
 * the peer is before they read or write a line. The run is over when both the helper process and
 * the conversation have ended, in either order. Rights and starting go through one process-wide
 * hook state, which tests can set.
 */
#include "install/elevation.h"

#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <cerrno>

#include "core/text/messages.h"

namespace zendril {
namespace {

// Longer than any outcome or answer line; a peer sending more is not one of
// ours.
constexpr qint64 kMaxOutcomeLine = 64;
// A multiple of 4, because FreshToken fills whole 32-bit words. The 16 bytes become the 32
// hexadecimal digits that IsToken expects.
constexpr int kTokenBytes = 16;

// Without an admin value the effective user decides, and without a helper pkexec is looked up.
struct ElevationHookState {
    std::optional<bool> admin;
    bool recording = false;
    std::vector<QStringList> requests;
    QString helper;
    QStringList helperArguments;
};
ElevationHookState& Hook() {
    static ElevationHookState state;
    return state;
}

// The messages an outcome may name, from their number on the line.
std::optional<MessageId> OutcomeMessage(int index) {
    // The number comes from the peer, so it is held against a list. A further message that a verb
    // may end with has to be added here, or ParseOutcome refuses its whole line.
    const auto id = static_cast<MessageId>(index);
    switch (id) {
        case msg::Installed:
        case msg::InstallFailed:
        case msg::Uninstalled:
        case msg::UninstallFailed:
        case msg::Associated:
        case msg::AssociationFailed:
        case msg::NoPrivilege:
            return id;
        default:
            break;
    }
    return std::nullopt;
}

// Read in both directions, by FormatOutcome and ParseOutcome. None is absent on purpose: such an
// outcome falls through to the dialog form.
const std::pair<SystemHalf, const char*> kHalves[] = {
    {SystemHalf::Installed, "install done"},
    {SystemHalf::InstallIncomplete, "install incomplete"},
    {SystemHalf::NotCopied, "install notcopied"},
    {SystemHalf::Removed, "uninstall done"},
    {SystemHalf::NotRemoved, "uninstall failed"},
};

std::optional<uid_t> PeerUser(qintptr descriptor) {
    ucred peer{};
    socklen_t size = sizeof peer;
    // The kernel fills in these credentials, so they do not rest on anything the peer sends.
    if (getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
        return std::nullopt;
    return peer.uid;
}

// Root (the elevated copy) or this process's own user.
bool TrustedPeer(qintptr descriptor) {
    const std::optional<uid_t> user = PeerUser(descriptor);
    return user && (*user == 0 || *user == getuid());
}

// The line without its end; nothing when it is longer than any of ours.
std::optional<QByteArray> OneLine(QByteArray line) {
    // The line end counts towards the limit: 64 bytes with it pass, 65 do not.
    if (line.size() > kMaxOutcomeLine)
        return std::nullopt;
    if (line.endsWith('\n'))
        line.chop(1);
    return line;
}

// Checks the form alone. Upper-case digits are refused because toHex writes lower-case ones.
bool IsToken(const QString& text) {
    if (text.size() != 2 * kTokenBytes)
        return false;
    for (const QChar c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

QByteArray FreshToken() {
    quint32 words[kTokenBytes / 4];
    QRandomGenerator::system()->fillRange(words);
    return QByteArray(reinterpret_cast<const char*>(words), kTokenBytes).toHex();
}

}  // namespace

bool IsUserAnAdmin() {
    if (Hook().admin)
        return *Hook().admin;
    return geteuid() == 0;
}

qint64 RunElevated(const QString& programFile, const QStringList& arguments) {
    if (Hook().recording) {
        // The 0 returned here reads as "not started", so ElevatedRun::Start gives false while
        // requests are recorded.
        Hook().requests.push_back(QStringList{programFile} + arguments);
        return 0;
    }
    QString helper = Hook().helper;
    QStringList helperArguments = Hook().helperArguments;
    if (helper.isEmpty()) {
        helper = QStandardPaths::findExecutable(QStringLiteral("pkexec"));
        if (helper.isEmpty())
            return 0;
    }
    qint64 pid = 0;
    // The command is the helper, its own arguments, the program, then the program's arguments.
    // Detached, it is not waited for, and its process id is the one handed back.
    if (!QProcess::startDetached(helper, helperArguments + QStringList{programFile} + arguments, {},
                                 &pid))
        return 0;
    return pid;
}

QByteArray FormatOutcome(const VerbOutcome& outcome) {
    // A half comes before everything else: type and messages are not sent along with it.
    for (const auto& [half, text] : kHalves)
        if (outcome.half == half)
            return QByteArray(text) + '\n';
    if (outcome.messages.empty())
        return "done\n";
    // Type number 1 with message numbers 7 and 8 gives "1 7 8". ParseOutcome takes one or two
    // messages with numbers up to 99, so anything beyond that would be refused at the other end.
    QByteArray line = QByteArray::number(static_cast<int>(outcome.type));
    for (MessageId id : outcome.messages) line += ' ' + QByteArray::number(static_cast<int>(id));
    return line + '\n';
}

std::optional<VerbOutcome> ParseOutcome(const QByteArray& line) {
    const std::optional<QByteArray> text = OneLine(line);
    if (!text)
        return std::nullopt;
    if (*text == "done")
        return VerbOutcome{};
    // Must come before the split below, since "install done" also has two words and would fail
    // there as a number.
    for (const auto& [half, name] : kHalves)
        if (*text == name)
            return VerbOutcome{DialogType::Information, {}, half};
    const QList<QByteArray> words = text->split(' ');
    if (words.size() < 2 || words.size() > 3)
        return std::nullopt;
    // Digits only: no signs, blanks or leading zeros that toInt would take.
    auto number = [](const QByteArray& word) -> std::optional<int> {
        // "0" and "42" pass, "07" and "100" do not. Two digits also rule out an overflow in toInt.
        if (word.isEmpty() || word.size() > 2 || (word.size() > 1 && word[0] == '0'))
            return std::nullopt;
        for (char c : word)
            if (c < '0' || c > '9')
                return std::nullopt;
        return word.toInt();
    };
    const std::optional<int> type = number(words[0]);
    if (!type || (*type != static_cast<int>(DialogType::Error) &&
                  *type != static_cast<int>(DialogType::Information)))
        return std::nullopt;
    VerbOutcome outcome{static_cast<DialogType>(*type), {}};
    for (qsizetype i = 1; i < words.size(); ++i) {
        const std::optional<int> index = number(words[i]);
        const std::optional<MessageId> id = index ? OutcomeMessage(*index) : std::nullopt;
        // One unknown index refuses the whole line, so a dialog is not shown with part of its text
        // missing.
        if (!id)
            return std::nullopt;
        outcome.messages.push_back(*id);
    }
    return outcome;
}

QByteArray FormatAnswer(HandBackAnswer answer) {
    return answer == HandBackAnswer::RollBack ? "rollback\n" : "ok\n";
}

std::optional<HandBackAnswer> ParseAnswer(const QByteArray& line) {
    const std::optional<QByteArray> text = OneLine(line);
    // An overlong line leaves text empty, which equals neither word and so ends as nothing.
    if (text == "ok")
        return HandBackAnswer::Ok;
    if (text == "rollback")
        return HandBackAnswer::RollBack;
    return std::nullopt;
}

std::optional<qint64> ParseProcessId(const QString& text) {
    // Ten digits are at most 9999999999, which fits a qint64, so toLongLong cannot overflow. "007"
    // gives 7, while "000" is refused below as not positive.
    if (text.isEmpty() || text.size() > 10)
        return std::nullopt;
    for (const QChar c : text)
        if (c < '0' || c > '9')
            return std::nullopt;
    const qint64 id = text.toLongLong();
    return id > 0 ? std::optional<qint64>(id) : std::nullopt;
}

std::optional<Requester> ParseRequester(const QString& processId, const QString& token) {
    const std::optional<qint64> id = ParseProcessId(processId);
    if (!id || !IsToken(token))
        return std::nullopt;
    return Requester{*id, token.toLatin1()};
}

QString HandBackName(const Requester& requester) {
    // Process id 4242 gives "ravok-zendril-4242-" and the 32 digits. Window and copy must build
    // the same text, or the copy finds no listener.
    return QStringLiteral("ravok-zendril-%1-%2")
        .arg(requester.processId)
        .arg(QString::fromLatin1(requester.token));
}

uid_t RequestingUser() {
    const QString text = qEnvironmentVariable("PKEXEC_UID");
    bool ok = false;
    // 4294967295 still fits, while 4294967296 clears ok and leads to the fallback.
    const uint user = text.toUInt(&ok);
    // Digits only, as pkexec writes it.
    if (ok && !text.isEmpty() && text.size() <= 10 &&
        std::all_of(text.begin(), text.end(), [](QChar c) { return c >= '0' && c <= '9'; }))
        return static_cast<uid_t>(user);
    return getuid();
}

// Constructor and destructor are defined here because the header only declares QLocalSocket, and
// unique_ptr needs the complete type to delete it.
HandBackConnection::HandBackConnection() = default;
HandBackConnection::~HandBackConnection() = default;

bool HandBackConnection::Open(const Requester& requester, uid_t user) {
    socket_ = std::make_unique<QLocalSocket>();
    // Has to match the listener's option: an abstract name and a socket file of the same name are
    // different addresses.
    socket_->setSocketOptions(QLocalSocket::AbstractNamespaceOption);
    socket_->connectToServer(HandBackName(requester));
    if (!socket_->waitForConnected(5000)) {
        // An empty socket_ is what makes a later Send return nothing at once.
        socket_.reset();
        return false;
    }
    // The name may have been taken by someone else: only the user who asked
    // is told anything.
    const std::optional<uid_t> listener = PeerUser(socket_->socketDescriptor());
    // Credentials that cannot be read count as a refusal, just like another user's.
    if (!listener || *listener != user) {
        socket_->abort();
        socket_.reset();
        return false;
    }
    return true;
}

std::optional<HandBackAnswer> HandBackConnection::Send(const VerbOutcome& outcome) {
    if (!socket_)
        return std::nullopt;
    socket_->write(FormatOutcome(outcome));
    if (!socket_->waitForBytesWritten(5000)) {
        socket_->abort();
        return std::nullopt;
    }
    // The user may take their time over a question; a closed window ends
    // the wait.
    while (!socket_->canReadLine() && socket_->bytesAvailable() <= kMaxOutcomeLine &&
           socket_->waitForReadyRead(-1)) {
    }
    // Reads one byte more than a valid line may have, so that OneLine can tell an overlong line
    // from one that just fits.
    const QByteArray line = socket_->read(kMaxOutcomeLine + 1);
    socket_->disconnectFromServer();
    // The disconnect may already be complete; otherwise it gets up to one second.
    if (socket_->state() != QLocalSocket::UnconnectedState)
        socket_->waitForDisconnected(1000);
    // Without a line end indexOf gives -1, so left(0) passes on an empty line, and a cut-off
    // "rollback" is not acted on.
    return ParseAnswer(line.left(line.indexOf('\n') + 1));
}

HandBackListener::HandBackListener(QObject* parent)
    : QObject(parent), server_(new QLocalServer(this)) {
    server_->setSocketOptions(QLocalServer::AbstractNamespaceOption);
    address_.processId = QCoreApplication::applicationPid();
    // A name nobody else can guess, so nobody can hold it first; a taken
    // one (only by chance) is given up for another.
    for (int attempt = 0; attempt < 4 && !server_->isListening(); ++attempt) {
        address_.token = FreshToken();
        server_->listen(HandBackName(address_));
    }
    connect(server_, &QLocalServer::newConnection, this, &HandBackListener::Accept);
}

bool HandBackListener::Listening() const {
    return server_->isListening();
}

// Does nothing before an outcome has come, after the first answer, or once the peer has gone. The
// connection is left for the copy to close.
void HandBackListener::Answer(HandBackAnswer answer) {
    if (!answering_)
        return;
    answering_->write(FormatAnswer(answer));
    answering_->flush();
    answering_ = nullptr;
}

void HandBackListener::Accept() {
    while (QLocalSocket* peer = server_->nextPendingConnection()) {
        // Connected before the peer is checked, so a refused peer is also deleted when its abort
        // ends the connection. deleteLater is needed because this runs inside the socket's own
        // signal.
        connect(peer, &QLocalSocket::disconnected, this, [this, peer] {
            if (answering_ == peer)
                answering_ = nullptr;
            peer->deleteLater();
            emit peerClosed();
        });
        if (!TrustedPeer(peer->socketDescriptor())) {
            peer->abort();
            continue;
        }
        auto take = [this, peer] {
            // One line per connection; the rest is not read.
            if (!peer->canReadLine() && peer->bytesAvailable() <= kMaxOutcomeLine &&
                peer->state() == QLocalSocket::ConnectedState)
                return;
            const QByteArray line = peer->read(kMaxOutcomeLine + 1);
            // Bytes that arrive later must not run take again for the same peer.
            disconnect(peer, &QLocalSocket::readyRead, this, nullptr);
            const auto outcome = ParseOutcome(line.left(line.indexOf('\n') + 1));
            // A closed server means that another peer's outcome has already been taken.
            if (!outcome || !server_->isListening()) {
                peer->abort();
                return;
            }
            // One outcome per request: nobody else is heard after it.
            server_->close();
            // Set before the signal, so that a slot may call Answer straight away.
            answering_ = peer;
            emit outcomeReceived(*outcome);
        };
        connect(peer, &QLocalSocket::readyRead, this, take);
        // Data that came before the connect above may bring no further readyRead, so it is taken
        // now.
        if (peer->bytesAvailable() > 0)
            take();
    }
}

ElevatedRun::ElevatedRun(QObject* parent) : QObject(parent), listener_(new HandBackListener(this)) {
    connect(listener_, &HandBackListener::outcomeReceived, this,
            [this](const VerbOutcome& outcome) {
                talking_ = true;
                emit outcomeReceived(outcome);
            });
    connect(listener_, &HandBackListener::peerClosed, this, [this] {
        if (!talking_)
            return;
        talking_ = false;
        // Without a way to watch pkexec, the copy's goodbye is its end.
        if (helperFd_ < 0)
            helperRunning_ = false;
        MaybeFinished();
    });
}

ElevatedRun::~ElevatedRun() {
    // Closing the descriptor only ends the watching; pkexec and the copy run on.
    if (helperFd_ >= 0)
        ::close(helperFd_);
}

bool ElevatedRun::Start(const QString& programFile, const QString& verb) {
    if (!listener_->Listening())
        return false;
    const Requester& address = listener_->Address();
    // The order verb, process id, token is the one in which the copy reads its arguments.
    const qint64 pid = RunElevated(programFile, {verb, QString::number(address.processId),
                                                 QString::fromLatin1(address.token)});
    if (pid <= 0)
        return false;
    helperRunning_ = true;
    // pkexec is not this process's child (it is started detached, so that it
    // outlives a closed window); a process descriptor still says when it ends.
    helperFd_ = static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0u));
    if (helperFd_ < 0) {
        // pkexec has already ended. The check is queued, so that finished comes after Start has
        // returned to its caller.
        if (errno == ESRCH) {
            helperRunning_ = false;
            QMetaObject::invokeMethod(this, &ElevatedRun::MaybeFinished, Qt::QueuedConnection);
        }
        return true;
    }
    // A process descriptor becomes readable when its process ends.
    helperWatch_ = new QSocketNotifier(helperFd_, QSocketNotifier::Read, this);
    connect(helperWatch_, &QSocketNotifier::activated, this, &ElevatedRun::HelperEnded);
    return true;
}

void ElevatedRun::HelperEnded() {
    // The descriptor stays readable from now on, so an enabled notifier would fire over and over.
    helperWatch_->setEnabled(false);
    helperRunning_ = false;
    MaybeFinished();
}

void ElevatedRun::MaybeFinished() {
    // Reached from the helper's end and from the conversation's end; whichever comes last gets
    // through. finished_ is not reset, so one object serves one run.
    if (finished_ || helperRunning_ || talking_)
        return;
    finished_ = true;
    emit finished();
}

void ElevationTestHook::SetAdmin(std::optional<bool> admin) {
    Hook().admin = admin;
}

void ElevationTestHook::Start() {
    Hook().recording = true;
    Hook().requests.clear();
}

void ElevationTestHook::Stop() {
    Hook().recording = false;
    // Requests must be read before Stop, which empties the list.
    Hook().requests.clear();
}

const std::vector<QStringList>& ElevationTestHook::Requests() {
    return Hook().requests;
}

void ElevationTestHook::SetHelper(const QString& program, const QStringList& arguments) {
    // An empty program brings back the search for pkexec.
    Hook().helper = program;
    Hook().helperArguments = arguments;
}

}  // namespace zendril
