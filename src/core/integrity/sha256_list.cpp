#include "core/integrity/sha256_list.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "core/format/part_name.h"
#include "core/fs/file.h"
#include "core/fs/replacement.h"

namespace zendril {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Undoes the escapes of an escaped line's name; false for any other escape
// or a backslash at the end.
bool Unescape(std::string_view text, std::string& name) {
    name.clear();
    name.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            name.push_back(text[i]);
            continue;
        }
        if (++i == text.size())
            return false;
        switch (text[i]) {
            case '\\':
                name.push_back('\\');
                break;
            case 'n':
                name.push_back('\n');
                break;
            case 'r':
                name.push_back('\r');
                break;
            default:
                return false;
        }
    }
    return true;
}

bool NeedsEscape(std::string_view name) {
    return name.find_first_of("\\\n\r") != std::string_view::npos;
}

// The permission bits a new file gets here: 0666 less the umask, read where
// reading does not change it for the other threads.
mode_t NewFileMode() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0) {
            const unsigned long mask = std::strtoul(line.c_str() + 6, nullptr, 8);
            return static_cast<mode_t>(0666 & ~mask);
        }
    }
    return 0644;
}

}  // namespace

const Sha256Entry* Sha256List::Find(std::string_view name) const {
    const auto at = std::lower_bound(
        byName.begin(), byName.end(), name,
        [this](size_t k, std::string_view wanted) { return entries[k].name < wanted; });
    if (at == byName.end() || entries[*at].name != name)
        return nullptr;
    return &entries[*at];
}

void Sha256List::Index() {
    byName.resize(entries.size());
    for (size_t k = 0; k < byName.size(); ++k) byName[k] = k;
    std::stable_sort(byName.begin(), byName.end(),
                     [this](size_t a, size_t b) { return entries[a].name < entries[b].name; });
}

bool ValidListName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.size() <= NAME_MAX &&
           name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

int64_t ListLinesOfSet(int64_t partCount) {
    return partCount < 0 ? 2 : partCount + 2;
}

Sha256ListParser::Sha256ListParser(int64_t maxLines)
    : maxLines_(maxLines < 0 ? 0 : maxLines),
      byteBudget_(static_cast<uint64_t>(maxLines_) <= UINT64_MAX / (kMaxListLine + 1)
                      ? static_cast<uint64_t>(maxLines_) * (kMaxListLine + 1)
                      : UINT64_MAX) {}

void Sha256ListParser::Cut() {
    // Said at the first line not read: a whole one past the last line the
    // set allows, or the one that ran past the bytes they can take.
    list_.problems.push_back({lineNumber_ + 1, ListLineFault::BeyondSet});
    cut_ = true;
    pending_.clear();
    overlong_ = false;
}

void Sha256ListParser::Feed(std::string_view bytes) {
    if (cut_)
        return;
    // A line too long to be used costs no memory, but reading it costs
    // time: the lines a set can have bound the bytes too.
    bool overBudget = false;
    if (bytes.size() > byteBudget_ - bytesSeen_) {
        bytes = bytes.substr(0, static_cast<size_t>(byteBudget_ - bytesSeen_));
        overBudget = true;
    }
    bytesSeen_ += bytes.size();
    while (!bytes.empty()) {
        if (lineNumber_ >= maxLines_)
            return Cut();
        const size_t end = bytes.find('\n');
        const std::string_view piece = bytes.substr(0, end);
        if (!overlong_) {
            if (pending_.size() + piece.size() > kMaxListLine) {
                // Only its number is kept: a damaged list costs no memory.
                overlong_ = true;
                pending_.clear();
            } else {
                pending_.append(piece);
            }
        }
        if (end == std::string_view::npos)
            break;
        Line(pending_);
        pending_.clear();
        overlong_ = false;
        bytes.remove_prefix(end + 1);
    }
    if (overBudget)
        Cut();
}

void Sha256ListParser::Line(std::string_view line) {
    ++lineNumber_;
    auto problem = [this](ListLineFault fault) { list_.problems.push_back({lineNumber_, fault}); };
    if (overlong_)
        return problem(ListLineFault::TooLong);
    // A list written on Windows ends its lines in "\r\n"; a name ending in a
    // carriage return is written escaped, so nothing is lost.
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    while (!line.empty() && IsBlank(line.front())) line.remove_prefix(1);
    if (line.empty() || line.front() == '#')
        return;  // blank lines and comments are part of the format
    const bool escaped = line.front() == '\\';
    if (escaped)
        line.remove_prefix(1);
    size_t blank = 0;
    while (blank < line.size() && !IsBlank(line[blank])) ++blank;
    if (blank == line.size())
        return problem(ListLineFault::Unreadable);
    const std::string_view hex = line.substr(0, blank);
    if (!std::all_of(hex.begin(), hex.end(), IsHexDigit))
        return problem(ListLineFault::BadHex);
    Sha256Entry entry;
    if (!ParseSha256Hex(hex, entry.digest))
        return problem(ListLineFault::WrongLength);
    // One blank, then the mode: " " for text, "*" for binary, which are the
    // same bytes here. Without a mode the name follows the blank at once.
    std::string_view rest = line.substr(blank + 1);
    if (rest.size() >= 2 && (rest.front() == ' ' || rest.front() == '*'))
        rest.remove_prefix(1);
    if (escaped) {
        if (!Unescape(rest, entry.name))
            return problem(ListLineFault::BadEscape);
    } else {
        entry.name.assign(rest);
    }
    // "./name" is what the tools write for a file named so on their command
    // line; it is the same file.
    if (entry.name.size() > 2 && entry.name.compare(0, 2, "./") == 0)
        entry.name.erase(0, 2);
    if (entry.name.empty())
        return problem(ListLineFault::NoName);
    if (entry.name.find('/') != std::string::npos || entry.name == "." || entry.name == "..")
        return problem(ListLineFault::OutsideFolder);
    if (!ValidListName(entry.name))
        return problem(ListLineFault::BadName);
    entry.line = lineNumber_;
    list_.entries.push_back(std::move(entry));
}

Sha256List Sha256ListParser::Finish() {
    if (!cut_ && (overlong_ || !pending_.empty()))
        Line(pending_);
    pending_.clear();
    overlong_ = false;

    // Two lines that name one file: which of them is right cannot be told,
    // so neither is used.
    list_.Index();
    std::vector<bool> dropped(list_.entries.size(), false);
    bool anyDropped = false;
    for (size_t k = 1; k < list_.byName.size(); ++k) {
        const size_t a = list_.byName[k - 1];
        const size_t b = list_.byName[k];
        if (list_.entries[a].name == list_.entries[b].name) {
            dropped[a] = dropped[b] = true;
            anyDropped = true;
        }
    }
    if (anyDropped) {
        std::vector<Sha256Entry> kept;
        kept.reserve(list_.entries.size());
        for (size_t k = 0; k < list_.entries.size(); ++k) {
            if (dropped[k])
                list_.problems.push_back({list_.entries[k].line, ListLineFault::DuplicateName});
            else
                kept.push_back(std::move(list_.entries[k]));
        }
        list_.entries = std::move(kept);
        list_.Index();
        std::stable_sort(
            list_.problems.begin(), list_.problems.end(),
            [](const ListLineProblem& a, const ListLineProblem& b) { return a.line < b.line; });
    }
    return std::move(list_);
}

Sha256List ParseSha256List(std::string_view text, int64_t maxLines) {
    Sha256ListParser parser(maxLines);
    parser.Feed(text);
    return parser.Finish();
}

Sha256ListRead ReadSha256List(const std::string& path, int64_t maxLines) {
    Sha256ListRead read;
    // Opened without blocking and judged by the descriptor, not the name.
    FileResult<FileHandle> opened = OpenRegularForReading(path);
    if (!opened) {
        read.error = opened.Error();
        return read;
    }
    FileHandle file = std::move(*opened);
    Sha256ListParser parser(maxLines);
    char buffer[64 << 10];
    // A short read is the end only when the next read says so: one that
    // failed after some bytes came must not pass for a shorter list.
    while (!parser.Full()) {
        const FileResult<size_t> n = ReadFully(file.Get(), buffer, sizeof buffer);
        if (!n) {
            read.error = n.Error();
            return read;
        }
        if (*n == 0)
            break;
        parser.Feed(std::string_view(buffer, *n));
    }
    read.list = parser.Finish();
    return read;
}

std::string FormatSha256Line(const Sha256Entry& entry) {
    std::string line;
    const bool escape = NeedsEscape(entry.name);
    line.reserve(2 * kSha256Size + 4 + entry.name.size() * (escape ? 2 : 1));
    if (escape)
        line.push_back('\\');
    line += Sha256Hex(entry.digest);
    line += "  ";
    if (!escape) {
        line += entry.name;
    } else {
        for (char c : entry.name) {
            if (c == '\\')
                line += "\\\\";
            else if (c == '\n')
                line += "\\n";
            else if (c == '\r')
                line += "\\r";
            else
                line.push_back(c);
        }
    }
    line.push_back('\n');
    return line;
}

std::string FormatSha256List(const std::vector<Sha256Entry>& entries) {
    std::string text;
    for (const Sha256Entry& entry : entries) text += FormatSha256Line(entry);
    return text;
}

int WriteSha256List(const std::string& path, const std::vector<Sha256Entry>& entries,
                    ListReplace replace) {
    for (const Sha256Entry& entry : entries) {
        if (!ValidListName(entry.name))
            return EINVAL;
    }
    struct stat existing;
    if (replace == ListReplace::Never && ::lstat(path.c_str(), &existing) == 0)
        return EEXIST;  // known now; the final step checks again
    if (replace == ListReplace::Allowed && SymbolicLinkOwner(path) == LinkOwner::Foreign)
        return EPERM;
    auto failed = [](int code) { return code != 0 ? code : EIO; };

    Replacement replacement;
    FileResult<FileHandle> created = replacement.Create(path);
    if (!created)
        return created.Error();
    FileHandle file = std::move(*created);
    if (replace == ListReplace::Allowed && !replacement.PlaceAllowed())
        return EPERM;
    // Made private at first; a new list is as readable as any new file, a
    // replaced one keeps the bits and owner the user gave the old one.
    const int moded = ::fchmod(file.Get(), NewFileMode());
    (void)moded;
    replacement.TakeOver(file.Get());

    std::string chunk;
    auto flush = [&]() -> int {
        const FileResult<size_t> n = WriteFully(file.Get(), chunk.data(), chunk.size());
        if (!n)
            return n.Error();
        if (*n != chunk.size())
            return EIO;  // the file took no more and said why not
        chunk.clear();
        return 0;
    };
    for (const Sha256Entry& entry : entries) {
        chunk += FormatSha256Line(entry);
        if (chunk.size() >= (size_t{64} << 10)) {
            if (const int error = flush())
                return error;
        }
    }
    if (const int error = flush())
        return error;
    // The list must survive a power cut once its name says it is there.
    if (::fsync(file.Get()) != 0)
        return failed(errno);
    const FileStatus named = replace == ListReplace::Allowed ? replacement.Commit(file.Get())
                                                             : replacement.CommitNew(file.Get());
    return named.Error();
}

std::vector<Sha256Entry> UpdatedSha256Entries(const std::vector<Sha256Entry>& old,
                                              const std::vector<Sha256Entry>& fresh,
                                              std::string_view wholeFileName) {
    Sha256List freshList;
    freshList.entries = fresh;
    freshList.Index();
    std::vector<bool> used(fresh.size(), false);
    bool changed = false;
    const bool freshWhole = freshList.Find(wholeFileName) != nullptr;
    std::vector<Sha256Entry> result;
    result.reserve(old.size() + fresh.size());
    for (const Sha256Entry& entry : old) {
        if (const Sha256Entry* now = freshList.Find(entry.name)) {
            const size_t k = static_cast<size_t>(now - freshList.entries.data());
            if (used[k])
                continue;  // old named it twice; one line is enough
            used[k] = true;
            changed = changed || now->digest != entry.digest;
            result.push_back(*now);
        } else {
            result.push_back(entry);
        }
    }
    for (size_t k = 0; k < fresh.size(); ++k) {
        // Of two fresh lines for one file, the one Find gives counts.
        if (!used[k] && freshList.Find(fresh[k].name) == &freshList.entries[k]) {
            used[k] = true;
            result.push_back(fresh[k]);
        }
    }
    if (changed && !freshWhole) {
        result.erase(std::remove_if(result.begin(), result.end(),
                                    [&](const Sha256Entry& e) { return e.name == wholeFileName; }),
                     result.end());
    }
    return result;
}

bool Sha256DigestsChanged(const std::vector<Sha256Entry>& old,
                          const std::vector<Sha256Entry>& fresh) {
    Sha256List oldList;
    oldList.entries = old;
    oldList.Index();
    return std::any_of(fresh.begin(), fresh.end(), [&](const Sha256Entry& entry) {
        const Sha256Entry* was = oldList.Find(entry.name);
        return was != nullptr && was->digest != entry.digest;
    });
}

std::string Sha256ListPath(const std::string& pattern) {
    return PartPath(pattern, 0) + ".sha256";
}

std::vector<std::string> Sha256ListCandidates(const std::string& pattern) {
    std::vector<std::string> candidates{PartPathAsNamed(pattern, 0) + ".sha256"};
    const std::string written = Sha256ListPath(pattern);
    if (written != candidates.front())
        candidates.push_back(written);
    return candidates;
}

std::string FindSha256List(const std::string& pattern) {
    for (const std::string& candidate : Sha256ListCandidates(pattern)) {
        if (KindOf(candidate) == FileKind::Regular)
            return candidate;
    }
    return {};
}

std::string WholeFileListName(const std::string& pattern) {
    return FileNameOf(RemoveExtension(PartPath(pattern, 0)));
}

std::string WholeFileListPath(const std::string& pattern) {
    return RemoveExtension(PartPath(pattern, 0)) + ".sha256";
}

std::string FindWholeFileList(const std::string& pattern) {
    std::string path = WholeFileListPath(pattern);
    return KindOf(path) == FileKind::Regular ? path : std::string();
}

WholeListState LookAtWholeFileList(const std::string& path, std::string_view name,
                                   Sha256Digest* digest) {
    FileKind kind = FileKind::Missing;
    FileResult<FileHandle> opened = OpenRegularForReading(path, &kind);
    if (!opened) {
        // A link to nowhere still takes the name.
        struct stat entry;
        if (kind == FileKind::Missing && opened.Error() == ENOENT &&
            ::lstat(path.c_str(), &entry) != 0)
            return WholeListState::Missing;
        return kind == FileKind::Regular || kind == FileKind::Missing ? WholeListState::Other
                                                                      : WholeListState::NotRegular;
    }
    // One byte more than the longest line: a longer file is not one line.
    std::string text(kMaxListLine + 2, '\0');
    const FileResult<size_t> got = ReadFully(opened->Get(), text.data(), text.size());
    if (!got)
        return WholeListState::Other;
    text.resize(*got);
    const Sha256List list = ParseSha256List(text, 1);
    if (list.entries.size() != 1 || list.entries[0].name != name ||
        text != FormatSha256Line(list.entries[0]))
        return WholeListState::Other;
    if (digest != nullptr)
        *digest = list.entries[0].digest;
    return WholeListState::OneLine;
}

int64_t PartIndexOfListName(std::string_view name, std::string_view firstPartName) {
    if (name.size() < firstPartName.size() || name.substr(0, firstPartName.size()) != firstPartName)
        return -1;
    const std::string_view number = name.substr(firstPartName.size());
    if (number.empty())
        return 0;
    // As PartExtension writes it: no sign, no leading zero but for 0 itself.
    if (number.size() > 9 || (number.size() > 1 && number.front() == '0') ||
        !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return -1;
    int64_t value = 0;
    for (char c : number) value = value * 10 + (c - '0');
    return value + 1;
}

const Sha256Entry* PartListEntry(const Sha256List& list, const std::string& pattern,
                                 int64_t index) {
    if (const Sha256Entry* named = list.Find(FileNameOf(PartPathAsNamed(pattern, index))))
        return named;
    return list.Find(FileNameOf(PartPath(pattern, index)));
}

ListCoverage CoverageOf(const Sha256List& list, const std::string& pattern, int64_t partCount) {
    ListCoverage coverage;
    const std::string asNamed = FileNameOf(PartPathAsNamed(pattern, 0));
    const std::string written = FileNameOf(PartPath(pattern, 0));
    const std::string whole = WholeFileListName(pattern);
    for (const Sha256Entry& entry : list.entries) {
        int64_t index = PartIndexOfListName(entry.name, asNamed);
        if (index < 0)
            index = PartIndexOfListName(entry.name, written);
        if (index >= 0 && index < partCount)
            coverage.parts.push_back(index);
        else if (entry.name == whole)
            coverage.wholeFile = true;
        else
            coverage.unknownLines.push_back(entry.line);
    }
    std::sort(coverage.parts.begin(), coverage.parts.end());
    // One part under both spellings is still one part.
    coverage.parts.erase(std::unique(coverage.parts.begin(), coverage.parts.end()),
                         coverage.parts.end());
    return coverage;
}

std::vector<PartRange> UnlistedParts(const ListCoverage& coverage, int64_t partCount) {
    std::vector<PartRange> ranges;
    if (coverage.parts.empty() || static_cast<int64_t>(coverage.parts.size()) >= partCount)
        return ranges;
    int64_t next = 0;  // the first part not yet placed
    for (int64_t part : coverage.parts) {
        if (part > next)
            ranges.push_back({next, part - 1});
        next = part + 1;
    }
    if (next < partCount)
        ranges.push_back({next, partCount - 1});
    return ranges;
}

void OrderSha256Entries(std::vector<Sha256Entry>& entries, std::string_view firstPartName) {
    std::stable_sort(entries.begin(), entries.end(),
                     [&](const Sha256Entry& a, const Sha256Entry& b) {
                         const int64_t ia = PartIndexOfListName(a.name, firstPartName);
                         const int64_t ib = PartIndexOfListName(b.name, firstPartName);
                         // Parts first, by index; the rest keep their order.
                         if (ia < 0 || ib < 0)
                             return ia >= 0 && ib < 0;
                         return ia < ib;
                     });
}

}  // namespace zendril
