#include "online/update_check.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>

#include "core/text/messages.h"
#include "core/text/trace.h"
#include "core/text/trace_ids.h"
#include "ui/dialogs.h"
#include "ui/links.h"

namespace zendril {
namespace {

// Pieces read from the reply at a time; also what Qt may hold for us unread.
constexpr qint64 kReadPiece = 16 * 1024;

bool IsThisMachine(const QUrl& url) {
    const QString host = url.host();
    return host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
           QHostAddress(host).isLoopback();
}

// The desktop's proxy settings, except for this machine itself, which is
// never reached through a proxy.
class SystemProxies : public QNetworkProxyFactory {
  public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override {
        if (IsThisMachine(query.url()) || QHostAddress(query.peerHostName()).isLoopback())
            return {QNetworkProxy(QNetworkProxy::NoProxy)};
        return systemProxyForQuery(query);
    }
};

// Under the test harness the program never reaches past this machine.
bool MayContact(const QUrl& url) {
    return qEnvironmentVariableIsEmpty("ZENDRIL_TEST") || IsThisMachine(url);
}

}  // namespace

TCheckUpdateThread::TCheckUpdateThread(QObject* parent) : QObject(parent) {}

void TCheckUpdateThread::Execute() {
    text_ = UpdateFileText(limits.maxBytes);
    const QUrl address(site + FProductId + QStringLiteral("/update.dat"));
    const QString scheme = address.scheme();
    if (!address.isValid() ||
        (scheme != QLatin1String("https") && scheme != QLatin1String("http")) ||
        !MayContact(address)) {
        Post(update::NotChecked);
        deleteLater();
        return;
    }
    network_ = new QNetworkAccessManager(this);
    network_->setProxyFactory(new SystemProxies);
    QNetworkRequest request(address);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("ravok Update"));
    request.setRawHeader("Accept", "*/*");
    // A site that stops sending ends the check instead of holding it open.
    request.setTransferTimeout(limits.timeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    reply_ = network_->get(request);
    reply_->setReadBufferSize(kReadPiece);
    connect(reply_, &QNetworkReply::readyRead, this, &TCheckUpdateThread::ReadSome);
    connect(reply_, &QNetworkReply::finished, this, &TCheckUpdateThread::Finished);
}

void TCheckUpdateThread::ReadSome() {
    while (!cut_ && reply_->bytesAvailable() > 0) {
        const QByteArray piece = reply_->read(kReadPiece);
        if (piece.isEmpty())
            break;
        if (!text_.Append(std::string_view(piece.constData(), static_cast<size_t>(piece.size())))) {
            // Enough: the version is at the beginning, and the rest must not
            // be waited for or kept.
            cut_ = true;
            reply_->abort();
        }
    }
}

void TCheckUpdateThread::Finished() {
    if (done_)
        return;
    done_ = true;
    if (!cut_)
        ReadSome();
    // An error page is not the update file, and a transfer that broke off
    // (time-out, reset) gave only part of it.
    const int status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool opened = (cut_ || reply_->error() == QNetworkReply::NoError) && status / 100 == 2;
    const ProgramVersion own{FVersionMajor, FVersionMinor, FVersionRelease, FVersionBuild};
    if (const auto result = UpdateCheckResult(opened, opened ? text_.Text() : std::string(), own))
        Post(*result);
    reply_->deleteLater();
    deleteLater();
}

void TCheckUpdateThread::Post(int result) {
    if (FNotifyWindow)
        QCoreApplication::postEvent(FNotifyWindow,
                                    new UpdateCheckedEvent(FNotifyMessage, result & 0x7F));
}

TCheckUpdateThread* StartUpdateCheck(const QString& productId, uint32_t major, uint32_t minor,
                                     uint32_t release, uint32_t build, QObject* window,
                                     uint32_t message, const UpdateCheckLimits& limits) {
    // Owned by the window, so a window closed first takes the check with it.
    auto* check = new TCheckUpdateThread(window ? window : QCoreApplication::instance());
    check->FProductId = productId;
    check->FVersionMajor = major;
    check->FVersionMinor = minor;
    check->FVersionRelease = release;
    check->FVersionBuild = build;
    check->FNotifyWindow = window;
    check->FNotifyMessage = message;
    check->site = ReadLinkSettings().site;
    check->limits = limits;
    check->Execute();
    return check;
}

void WMUpdateChecked(int wParam, const QString& site) {
    TracePoint(trace::WMUpdateChecked);
    if ((wParam & 0xFF) != update::NewerVersion)
        return;
    const QString question = QString::fromStdString(MessageText(msg::NewVersion)) + '\r' +
                             QString::fromStdString(MessageText(msg::DownloadQuestion));
    if (ShowMessageDialog(question, DialogType::Confirmation, buttons::YesNo) == result::Yes)
        OpenUrl(QUrl(site + QStringLiteral("computer.php?id=zendril")));
}

UpdateCheckReceiver::UpdateCheckReceiver(QObject* window, QString site)
    : QObject(window), site_(std::move(site)) {
    window->installEventFilter(this);
}

bool UpdateCheckReceiver::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == static_cast<QEvent::Type>(kUpdateCheckedMessage)) {
        if (const auto* checked = dynamic_cast<UpdateCheckedEvent*>(event)) {
            WMUpdateChecked(checked->WParam(), site_);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace zendril
