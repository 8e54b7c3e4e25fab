// The maker's addresses the window shows and opens, and the one way links
// leave the program.
#pragma once

#include <QString>
#include <QUrl>
#include <vector>

namespace zendril {

// Read from the group "Links" of QSettings("ravok", "Zendril2") (keys Site,
// HelpSite, Author, AuthorMail), falling back to built-in addresses under the
// reserved "example" domain. ZENDRIL_SITE, when set, replaces both site
// addresses (tests point them at a local server). Site addresses always end
// with "/".
struct LinkSettings {
    QString site;        // the maker's web site: update file, error report
    QString helpSite;    // host of the help and translations pages
    QString author;      // credit line shown in the header
    QString authorMail;  // address for mail to the author
};

LinkSettings ReadLinkSettings();

// The site address as the header shows it: without scheme and trailing "/".
QString DisplayAddress(const QString& site);

// Opens url with the desktop's default handler. When none takes it, a warning
// shows the address for the user to copy; when the desktop's launcher starts
// but fails, the warning comes once the launcher has ended.
void OpenUrl(const QUrl& url);

// Launchers started by OpenUrl that have not ended yet.
int RunningLinkLaunchers();

// While started, OpenUrl records the address instead of opening it.
class UrlOpenTestHook {
  public:
    static void Start();
    static void Stop();
    static const std::vector<QUrl>& Opened();
};

}  // namespace zendril
