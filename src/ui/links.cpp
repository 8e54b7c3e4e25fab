#include "ui/links.h"

#include <QDesktopServices>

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
    // Without a browser or mail program the address is shown instead, so the
    // user can copy it rather than wonder why nothing happened.
    if (!QDesktopServices::openUrl(url))
        ShowMessageDialog(OwnTextWithPath(own::LinkNotOpened, url.toString().toStdString()),
                          DialogType::Warning, buttons::OK);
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
