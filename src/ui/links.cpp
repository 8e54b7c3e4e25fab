#include "ui/links.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>

#include "core/text/own_texts.h"
#include "core/text/trace.h"
#include "core/text/trace_ids.h"
#include "ui/dialogs.h"
#include "ui/settings_keys.h"

namespace zendril {
namespace {

struct UrlHookState {
    bool active = false;
    std::vector<QUrl> opened;
};
UrlHookState& UrlHook() {
    static UrlHookState state;
    return state;
}

int gRunningLaunchers = 0;

// Without a browser or mail program the address is shown instead, so the
// user can copy it rather than wonder why nothing happened.
void ShowLinkNotOpened(const QUrl& url) {
    ShowMessageDialog(OwnTextWithPath(own::LinkNotOpened, url.toString().toStdString()),
                      DialogType::Warning, buttons::OK);
}

QString WithSlash(QString address) {
    if (!address.endsWith('/'))
        address += '/';
    return address;
}

}  // namespace

LinkSettings ReadLinkSettings() {
    QSettings stored = settings::Open();
    LinkSettings links;
    links.site = stored.value(settings::LinkSite.Name(), QStringLiteral("https://ravok.example/"))
                     .toString();
    links.helpSite = stored.value(settings::LinkHelpSite.Name(), links.site).toString();
    links.author =
        stored.value(settings::LinkAuthor.Name(), QStringLiteral("Programmed by ravok")).toString();
    links.authorMail =
        stored.value(settings::LinkAuthorMail.Name(), QStringLiteral("zendril@ravok.example"))
            .toString();
    const QString override = qEnvironmentVariable("ZENDRIL_SITE");
    if (!override.isEmpty())
        links.site = links.helpSite = override;
    links.site = WithSlash(links.site);
    links.helpSite = WithSlash(links.helpSite);
    return links;
}

QString DisplayAddress(const QString& site) {
    const QUrl url(site);
    QString shown = url.isValid() && !url.host().isEmpty()
                        ? url.toString(QUrl::RemoveScheme | QUrl::StripTrailingSlash)
                        : site;
    while (shown.startsWith('/')) shown.remove(0, 1);
    while (shown.endsWith('/')) shown.chop(1);
    return shown;
}

void OpenUrl(const QUrl& url) {
    TracePoint(trace::OpenUrl);
    if (UrlHook().active) {
        UrlHook().opened.push_back(url);
        return;
    }
    // The desktop's launcher finds the browser or mail program. It starts
    // even where there is none and then ends with an error, which only a
    // launcher the program watches can tell.
    const QString launcher = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (launcher.isEmpty()) {
        // Another desktop (or a sandbox's portal): Qt's own way, which says
        // only whether something started.
        if (!QDesktopServices::openUrl(url))
            ShowLinkNotOpened(url);
        return;
    }
    // The launcher may wait for the browser it starts. It runs behind a shell
    // that waits for it and hands on its exit status, so that a program
    // closed meanwhile ends only the shell, never the launcher or the browser.
    auto* process = new QProcess(QCoreApplication::instance());
    process->setProgram(QStringLiteral("/bin/sh"));
    process->setArguments({QStringLiteral("-c"), QStringLiteral("\"$0\" \"$1\" & wait $!"),
                           launcher, QString::fromLatin1(url.toEncoded())});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    ++gRunningLaunchers;
    auto ended = [process, url](bool opened) {
        // A process ends once: finished or failed to start, never both.
        if (process->property("ended").toBool())
            return;
        process->setProperty("ended", true);
        --gRunningLaunchers;
        process->deleteLater();
        if (!opened)
            ShowLinkNotOpened(url);
    };
    QObject::connect(process, &QProcess::finished, process,
                     [ended](int code, QProcess::ExitStatus status) {
                         ended(status == QProcess::NormalExit && code == 0);
                     });
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [ended](QProcess::ProcessError error) {
                         if (error == QProcess::FailedToStart)
                             ended(false);
                     });
    process->start();
}

int RunningLinkLaunchers() {
    return gRunningLaunchers;
}

void UrlOpenTestHook::Start() {
    UrlHook().active = true;
    UrlHook().opened.clear();
}

void UrlOpenTestHook::Stop() {
    UrlHook().active = false;
    UrlHook().opened.clear();
}

const std::vector<QUrl>& UrlOpenTestHook::Opened() {
    return UrlHook().opened;
}

}  // namespace zendril
