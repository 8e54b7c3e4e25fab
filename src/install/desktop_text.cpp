/*
 * Reads and writes the text of desktop entries and similar key files, working on strings alone. A
 * command passes through two layers: each argument is quoted for the Exec rules, then the result
 * is escaped as a key-file value; reading undoes them in reverse order, and field codes are
 * replaced last. For whole files, one function parses groups into maps and another changes chosen
 * keys while keeping the other lines. The last one finds the desktop folder in a user-dirs text.
 */
#include "install/desktop_text.h"

namespace zendril {
namespace {

bool IsControl(QChar c) {
    return c.unicode() < 0x20 || c.unicode() == 0x7f;
}

// Characters an Exec argument may hold only inside double quotes.
bool IsReserved(QChar c) {
    static const QString kReserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    return kReserved.contains(c);
}

// Inside double quotes these four take a backslash.
bool NeedsBackslashInQuotes(QChar c) {
    return c == '"' || c == '`' || c == '$' || c == '\\';
}

}  // namespace

// Only a space at the very start needs "\s", because readers trim the value and would lose it;
// inner spaces stay plain. A tab becomes "\t", and a single backslash becomes two.
QString EscapeKeyFileValue(const QString& value) {
    QString out;
    out.reserve(value.size() + 8);
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c == '\\')
            out += QLatin1String("\\\\");
        else if (c == '\n')
            out += QLatin1String("\\n");
        else if (c == '\t')
            out += QLatin1String("\\t");
        else if (c == '\r')
            out += QLatin1String("\\r");
        else if (c == ' ' && i == 0)
            out += QLatin1String("\\s");
        else
            out += c;
    }
    return out;
}

// Takes one left-to-right pass, so a doubled backslash followed by "n" gives a backslash and an
// "n", not a line break. An unknown pair such as "\q" is kept whole, and so is a lone backslash at
// the end.
QString UnescapeKeyFileValue(const QString& value) {
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c != '\\' || i + 1 == value.size()) {
            out += c;
            continue;
        }
        const QChar next = value[++i];
        if (next == 's')
            out += ' ';
        else if (next == 'n')
            out += '\n';
        else if (next == 't')
            out += '\t';
        else if (next == 'r')
            out += '\r';
        else if (next == '\\')
            out += '\\';
        else
            out += QStringView(value).mid(i - 1, 2);
    }
    return out;
}

// Both layers add backslashes: "a$b" becomes "a\$b" in quotes and then "a\\$b" in the file, and
// one backslash ends up as four. A "%" is doubled so that it is not read as a field code. Control
// characters make the whole argument fail.
std::optional<QString> QuoteExecArgument(const QString& argument) {
    QString quoted = QStringLiteral("\"");
    for (const QChar c : argument) {
        if (IsControl(c))
            return std::nullopt;
        if (NeedsBackslashInQuotes(c))
            quoted += '\\';
        else if (c == '%')
            quoted += '%';
        quoted += c;
    }
    quoted += '"';
    return EscapeKeyFileValue(quoted);
}

// One refused argument refuses the line, so no shortened command comes out. fieldCodes is added as
// it stands, since quoting would turn "%f" into the plain text "%%f". "/opt/my app/z" with "%f"
// gives the quoted path, a space and %f.
std::optional<QString> ExecLine(const QString& program, const QStringList& arguments,
                                const QString& fieldCodes) {
    std::optional<QString> line = QuoteExecArgument(program);
    if (!line)
        return std::nullopt;
    for (const QString& argument : arguments) {
        const std::optional<QString> quoted = QuoteExecArgument(argument);
        if (!quoted)
            return std::nullopt;
        *line += ' ' + *quoted;
    }
    if (!fieldCodes.isEmpty())
        *line += ' ' + fieldCodes;
    return line;
}

// The reverse of ExecLine, but strict: text that breaks the quoting rules gives nullopt instead of
// a guess. The value "a b" %f x%%, with those quotes, gives the words "a b", the field code %f and
// "x%". An empty value gives an empty list, not a failure.
std::optional<std::vector<ExecWord>> SplitExecLine(const QString& value) {
    const QString line = UnescapeKeyFileValue(value);
    std::vector<ExecWord> words;
    ExecWord word;
    bool inWord = false;
    bool inQuotes = false;
    // inWord, not the text's length, decides whether there is a word: several spaces in a row add
    // nothing, while a pair of empty quotes adds an empty argument.
    auto finish = [&] {
        if (inWord)
            words.push_back(word);
        word = ExecWord();
        inWord = false;
    };
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        // At the end of the line this is a null character, which fits none of the tests below, so
        // a trailing backslash or "%" is refused.
        const QChar next = i + 1 < line.size() ? line[i + 1] : QChar();
        if (inQuotes) {
            if (c == '"') {
                inQuotes = false;
            } else if (c == '\\') {
                if (!NeedsBackslashInQuotes(next))
                    return std::nullopt;
                word.text += next;
                ++i;
            } else if (c == '%') {
                if (next != '%')
                    return std::nullopt;
                word.text += '%';
                ++i;
            } else if (NeedsBackslashInQuotes(c)) {
                return std::nullopt;
            } else {
                word.text += c;
            }
            continue;
        }
        if (c == ' ') {
            finish();
        } else if (c == '"') {
            // Quotes may open in the middle of a plain word and carry it on, but not directly
            // after a field code.
            if (word.fieldCode)
                return std::nullopt;
            inQuotes = true;
            inWord = true;
        } else if (c == '%') {
            if (next == '%') {
                if (word.fieldCode)
                    return std::nullopt;
                word.text += '%';
                inWord = true;
                ++i;
            } else if (next.isLetter() && !inWord) {
                // A field code has to be a word by itself: "--in=%f" is refused because a word has
                // already begun, and "%fx" by the check on fieldCode further down. Any letter
                // passes here; ExpandExecLine decides which ones count.
                word.text = QString(c) + next;
                word.fieldCode = true;
                inWord = true;
                ++i;
            } else {
                return std::nullopt;
            }
        } else if (IsReserved(c) || word.fieldCode) {
            return std::nullopt;
        } else {
            word.text += c;
            inWord = true;
        }
    }
    if (inQuotes)
        return std::nullopt;
    // The last word has no space after it to end it.
    finish();
    return words;
}

// The four file codes each become file, unchanged and as a single argument, so spaces in its name
// do no harm. Other field codes, such as "%i", are dropped.
QStringList ExpandExecLine(const std::vector<ExecWord>& words, const QString& file) {
    QStringList command;
    for (const ExecWord& word : words) {
        if (!word.fieldCode)
            command << word.text;
        else if (word.text == QLatin1String("%f") || word.text == QLatin1String("%u") ||
                 word.text == QLatin1String("%F") || word.text == QLatin1String("%U"))
            command << file;
    }
    return command;
}

QString WithoutMnemonic(const QString& caption) {
    QString out;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        // An "&" at the very end has nothing to mark and is kept. "&Merge" gives "Merge", and "A
        // && B" gives "A & B".
        if (caption[i] == '&' && i + 1 < caption.size()) {
            ++i;  // "&&" keeps one "&"; "&x" keeps "x"
        }
        out += caption[i];
    }
    return out;
}

namespace {

// "[name]" gives name; anything else nothing.
std::optional<QString> GroupHeader(QStringView line) {
    // "[]" counts as a header with an empty name, which differs from no header at all.
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']')
        return line.mid(1, line.size() - 2).toString();
    return std::nullopt;
}

QStringList LinesOf(const QString& text) {
    QStringList lines = text.split('\n');
    for (QString& line : lines)
        if (line.endsWith('\r'))
            line.chop(1);
    return lines;
}

// The key of a "key=value" line, trimmed; empty for other lines.
QString KeyOf(QStringView line) {
    if (line.trimmed().startsWith('#'))
        return {};
    const qsizetype eq = line.indexOf('=');
    // Only the first "=" divides, so a value may hold more of them. A line that starts with "="
    // has no key.
    return eq <= 0 ? QString() : line.left(eq).trimmed().toString();
}

}  // namespace

// Values come back still escaped; UnescapeKeyFileValue is a separate step. Blank lines and
// comments count towards maxLines as well, and reading simply stops there, keeping what was found.
// Entries before the first header are ignored.
KeyFileGroups ParseKeyFile(const QString& text, int maxLines) {
    KeyFileGroups groups;
    std::map<QString, QString>* current = nullptr;
    int count = 0;
    for (const QString& raw : LinesOf(text)) {
        if (++count > maxLines)
            break;
        const QStringView line = QStringView(raw).trimmed();
        if (line.isEmpty() || line.front() == '#')
            continue;
        if (const auto name = GroupHeader(line)) {
            current = &groups[*name];
            continue;
        }
        const QString key = KeyOf(line);
        if (!current || key.isEmpty())
            continue;
        const QString value = line.mid(line.indexOf('=') + 1).trimmed().toString();
        // emplace leaves an existing key alone, so the first of several equal keys wins, even when
        // its group is opened again later.
        current->emplace(key, value);
    }
    return groups;
}

// Values are written as given, so the caller escapes them. None of the keys may be empty, because
// KeyOf's empty result stands for lines to be kept. Setting x=2 and y=3 in group A of "[A]",
// "x=1", blank, "[B]" gives "[A]", "x=2", "y=3", blank, "[B]".
QString SetKeyFileValues(const QString& text, const QString& group,
                         const std::map<QString, QString>& values) {
    QStringList lines = text.isEmpty() ? QStringList() : LinesOf(text);
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    std::map<QString, bool> written;
    QStringList out;
    bool inGroup = false;
    bool sawGroup = false;
    auto addMissing = [&] {
        // After the group's last entry, before blank lines that separate it.
        qsizetype at = out.size();
        while (at > 0 && out[at - 1].trimmed().isEmpty()) --at;
        for (const auto& [key, value] : values)
            if (!written[key]) {
                out.insert(at++, key + '=' + value);
                written[key] = true;
            }
    };
    for (const QString& line : lines) {
        if (const auto name = GroupHeader(QStringView(line).trimmed())) {
            // The next header closes the group, so missing keys go in before that header is added
            // to out.
            if (inGroup)
                addMissing();
            inGroup = *name == group;
            sawGroup = sawGroup || inGroup;
            out << line;
            continue;
        }
        // Outside the group the key is left empty, so equal keys of other groups pass through
        // untouched.
        const QString key = inGroup ? KeyOf(line) : QString();
        const auto it = values.find(key);
        if (it == values.end()) {
            out << line;
        } else if (!written[key]) {
            out << key + '=' + it->second;
            written[key] = true;
        }  // a repeated key of ours is dropped: readers differ on which wins
    }
    if (inGroup)
        addMissing();
    if (!sawGroup) {
        if (!out.isEmpty() && !out.back().trimmed().isEmpty())
            out << QString();
        out << '[' + group + ']';
        addMissing();
    }
    // Line ends come out as plain "\n", with one after the last line, whatever the input had.
    return out.join('\n') + '\n';
}

// The last well-formed entry wins, and one that is neither absolute nor under $HOME clears an
// earlier find. A line whose value lacks its quotes is passed over and changes nothing. Empty
// means no folder was found.
QString DesktopDirFromUserDirs(const QString& text, const QString& home) {
    QString found;
    for (const QString& raw : LinesOf(text)) {
        const QString line = raw.trimmed();
        static const QString kKey = QStringLiteral("XDG_DESKTOP_DIR=");
        if (!line.startsWith(kKey))
            continue;
        QString value = line.mid(kKey.size());
        if (value.size() < 2 || !value.startsWith('"') || !value.endsWith('"'))
            continue;
        value = value.mid(1, value.size() - 2);
        QString unquoted;
        for (qsizetype i = 0; i < value.size(); ++i) {
            if (value[i] == '\\' && i + 1 < value.size())
                ++i;
            unquoted += value[i];
        }
        // "$HOME" must be the whole value or be followed by "/", so "$HOMEX/a" does not match.
        // With home "/home/u", "$HOME/Desk" gives "/home/u/Desk": mid(5) drops the five characters
        // of "$HOME".
        if (unquoted == QLatin1String("$HOME") || unquoted.startsWith(QLatin1String("$HOME/")))
            found = home.isEmpty() ? QString() : home + unquoted.mid(5);
        else if (unquoted.startsWith('/'))
            found = unquoted;
        else
            found.clear();
    }
    return found;
}

}  // namespace zendril
