#include "install/elevation.h"

#include <sys/socket.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QStandardPaths>

#include "core/text/messages.h"

namespace zendril {
namespace {

// Longer than any outcome line; a peer sending more is not one of ours.
constexpr qint64 kMaxOutcomeLine = 64;

struct ElevationHookState {
    std::optional<bool> admin;
    bool recording = false;
    std::vector<QStringList> requests;
};
ElevationHookState& Hook() {
    static ElevationHookState state;
    return state;
}

bool IsOutcomeMessage(int index) {
    switch (index) {
        case msg::Installed:
        case msg::InstallFailed:
        case msg::Uninstalled:
        case msg::UninstallFailed:
        case msg::Associated:
        case msg::AssociationFailed:
        case msg::NoPrivilege:
            return true;
    }
    return false;
}

// Root (the elevated copy) or this process's own user.
bool TrustedPeer(qintptr descriptor) {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
        return false;
    return peer.uid == 0 || peer.uid == getuid();
}

}  // namespace

bool IsUserAnAdmin() {
    if (Hook().admin)
        return *Hook().admin;
    return geteuid() == 0;
}

bool RunElevated(const QString& programFile, const QStringList& arguments) {
    if (Hook().recording) {
        Hook().requests.push_back(QStringList{programFile} + arguments);
        return true;
    }
    const QString pkexec = QStandardPaths::findExecutable(QStringLiteral("pkexec"));
    if (pkexec.isEmpty())
        return false;
    return QProcess::startDetached(pkexec, QStringList{programFile} + arguments);
}

QByteArray FormatOutcome(const VerbOutcome& outcome) {
    if (outcome.messages.empty())
        return "done\n";
    QByteArray line = QByteArray::number(static_cast<int>(outcome.type));
    for (int index : outcome.messages) line += ' ' + QByteArray::number(index);
    return line + '\n';
}

std::optional<VerbOutcome> ParseOutcome(const QByteArray& line) {
    if (line.size() > kMaxOutcomeLine)
        return std::nullopt;
    QByteArray text = line;
    if (text.endsWith('\n'))
        text.chop(1);
    if (text == "done")
        return VerbOutcome{};
    const QList<QByteArray> words = text.split(' ');
    if (words.size() < 2 || words.size() > 3)
        return std::nullopt;
    // Digits only: no signs, blanks or leading zeros that toInt would take.
    auto number = [](const QByteArray& word) -> std::optional<int> {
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
        if (!index || !IsOutcomeMessage(*index))
            return std::nullopt;
        outcome.messages.push_back(*index);
    }
    return outcome;
}

QString HandBackName(qint64 processId) {
    return QStringLiteral("ravok-zendril-%1").arg(processId);
}

bool SendOutcome(qint64 requester, const VerbOutcome& outcome) {
    QLocalSocket socket;
    socket.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
    socket.connectToServer(HandBackName(requester));
    if (!socket.waitForConnected(5000))
        return false;
    socket.write(FormatOutcome(outcome));
    const bool sent = socket.waitForBytesWritten(5000);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(1000);
    return sent;
}

HandBackListener::HandBackListener(QObject* parent)
    : QObject(parent), server_(new QLocalServer(this)) {
    server_->setSocketOptions(QLocalServer::AbstractNamespaceOption);
    server_->listen(HandBackName(QCoreApplication::applicationPid()));
    connect(server_, &QLocalServer::newConnection, this, &HandBackListener::Accept);
}

bool HandBackListener::Listening() const {
    return server_->isListening();
}

void HandBackListener::Accept() {
    while (QLocalSocket* peer = server_->nextPendingConnection()) {
        connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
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
            peer->disconnect(this);
            peer->abort();
            if (const auto outcome = ParseOutcome(line.left(line.indexOf('\n') + 1)))
                emit outcomeReceived(*outcome);
        };
        connect(peer, &QLocalSocket::readyRead, this, take);
        if (peer->bytesAvailable() > 0)
            take();
    }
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
    Hook().requests.clear();
}

const std::vector<QStringList>& ElevationTestHook::Requests() {
    return Hook().requests;
}

}  // namespace zendril
