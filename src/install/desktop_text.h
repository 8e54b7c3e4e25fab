// The text forms of the freedesktop files the installer writes and reads:
// desktop-entry values and Exec lines, and simple key files (desktop entries,
// mimeapps.list, the uninstall entry). Pure functions, bounded by their
// input, so they can be fuzzed on their own.
#pragma once

#include <QString>
#include <QStringList>
#include <map>
#include <optional>
#include <vector>

namespace zendril {

// A string value of a key file: backslash, newline, tab and carriage return
// escaped, a leading blank kept as "\s".
QString EscapeKeyFileValue(const QString& value);
// The reverse; unknown escapes are kept as they stand.
QString UnescapeKeyFileValue(const QString& value);

// One argument of an Exec line, double-quoted and escaped so that launchers
// pass it on unchanged, then escaped as a key-file value. Nothing for a text
// with a control character (a newline included): no launcher agrees on those,
// so such a path is refused rather than risk running something else.
std::optional<QString> QuoteExecArgument(const QString& argument);
// An Exec value: the quoted program, then the arguments (each quoted), then
// the field codes as they stand (e.g. "%f"). Nothing when one is refused.
std::optional<QString> ExecLine(const QString& program, const QStringList& arguments = {},
                                const QString& fieldCodes = {});
// One word of a split Exec line: a literal argument or a field code ("%f").
struct ExecWord {
    QString text;
    bool fieldCode = false;
    bool operator==(const ExecWord&) const = default;
};
// Splits an Exec value as a launcher does: key-file unescaping, then quoting
// and "%%". Nothing for a line a launcher would reject (an open quote, a
// reserved character outside quotes, a bad escape, a field code inside
// quotes or inside a word).
std::optional<std::vector<ExecWord>> SplitExecLine(const QString& value);
// The command a launcher runs for one file: each %f and %u becomes file,
// other field codes are dropped.
QStringList ExpandExecLine(const std::vector<ExecWord>& words, const QString& file);

// A caption without its keyboard mark: "&Merge" gives "Merge", "&&" gives "&".
QString WithoutMnemonic(const QString& caption);

// Groups of a key file, each a map of key to raw (still escaped) value.
// Comments, blank lines and lines without "=" are skipped; for a key given
// twice the first wins, as desktop readers do. Lines past maxLines are not
// read.
using KeyFileGroups = std::map<QString, std::map<QString, QString>>;
KeyFileGroups ParseKeyFile(const QString& text, int maxLines = 100000);

// Returns text with the keys of values set in group: an existing key's line
// is replaced in place, missing keys are added at the end of the group (the
// group is added at the end when missing). Every other line stays as it is,
// so entries written by others survive.
QString SetKeyFileValues(const QString& text, const QString& group,
                         const std::map<QString, QString>& values);

// The desktop folder named in a user-dirs.dirs text (XDG_DESKTOP_DIR="..."),
// with "$HOME" expanded; empty when the text names none or names a relative
// path.
QString DesktopDirFromUserDirs(const QString& text, const QString& home);

}  // namespace zendril
