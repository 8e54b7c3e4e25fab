// The update check: at each start the program asks the maker's site, in the
// background, whether a newer version exists, and offers the download page
// when one does. Nothing is shown unless a newer version is found.
#pragma once

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <cstdint>
#include <string>

#include "core/text/update_file.h"

class QNetworkAccessManager;
class QNetworkReply;

namespace zendril {

// The event number the window receives the result as.
inline constexpr uint32_t kUpdateCheckedMessage = 1025;

// The result posted to the notify window; its type is the notify message.
class UpdateCheckedEvent : public QEvent {
  public:
    UpdateCheckedEvent(uint32_t message, int wParam)
        : QEvent(static_cast<QEvent::Type>(message)), wParam_(wParam) {}
    int WParam() const { return wParam_; }

  private:
    int wParam_;
};

// How long the transfer may stall and how much of the file is read.
struct UpdateCheckLimits {
    int timeoutMs = 30000;
    size_t maxBytes = kUpdateFileLimit;
};

// One check. It lives on the window's thread, but Qt Network does the waiting
// in the event loop, so the window never waits for the site. It posts at most
// one result and deletes itself when done.
class TCheckUpdateThread : public QObject {
    Q_OBJECT

  public:
    explicit TCheckUpdateThread(QObject* parent = nullptr);

    QPointer<QObject> FNotifyWindow;
    uint32_t FNotifyMessage = 0;
    QString FProductId;
    uint32_t FVersionMajor = 0;
    uint32_t FVersionMinor = 0;
    uint32_t FVersionRelease = 0;
    uint32_t FVersionBuild = 0;

    // The maker's site, ending with "/"; the file is site/<product>/update.dat.
    QString site;
    UpdateCheckLimits limits;

    // Sends the request; the rest follows as the reply arrives.
    void Execute();

  private:
    void ReadSome();
    void Finished();
    void Post(int result);

    QNetworkAccessManager* network_ = nullptr;
    QNetworkReply* reply_ = nullptr;
    UpdateFileText text_;
    bool cut_ = false;   // the limit was reached and the transfer stopped
    bool done_ = false;  // the result is out
};

// Starts a check of productId's update file against the version given and
// returns at once. The result (update::NotChecked, UpToDate, NewerVersion)
// comes later as an UpdateCheckedEvent of type message to window; a window
// gone by then gets nothing. The site is the "Links/Site" setting
// (ZENDRIL_SITE overrides it).
TCheckUpdateThread* StartUpdateCheck(const QString& productId, uint32_t major, uint32_t minor,
                                     uint32_t release, uint32_t build, QObject* window,
                                     uint32_t message, const UpdateCheckLimits& limits = {});

// The window's handler of the result: on a newer version it asks whether to
// download it and, on Yes, opens the download page under site.
void WMUpdateChecked(int wParam, const QString& site);

// Hands the update-check events window receives to WMUpdateChecked.
class UpdateCheckReceiver : public QObject {
    Q_OBJECT

  public:
    UpdateCheckReceiver(QObject* window, QString site);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QString site_;
};

}  // namespace zendril
