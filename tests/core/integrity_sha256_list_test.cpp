/*
 * Checks SHA-256 lists from their text to their place on disk: parsing lines into entries and
 * numbered problems, formatting entries back, writing a list so that a failure leaves nothing half
 * done, and matching its names to the parts of a set. Small numbered digests stand in for real
 * ones, so a table row can say which digest it expects. The file tests work in a temporary folder
 * and look at its whole content afterwards, which also shows files left behind. Some of them call
 * sha256sum through the shell, change the owner of a link or lower a limit of the process.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/fs/replacement.h"
#include "core/integrity/sha256.h"
#include "core/integrity/sha256_list.h"
#include "test_files.h"

namespace zendril {
namespace {

using testing::Bytes;
using testing::ReadFile;
using testing::TempFolder;
using testing::WriteFile;

// Digest number n: the SHA-256 of the single byte n.
Sha256Digest D(int n) {
    // The cast keeps the low 8 bits, so digests repeat every 256 numbers: D(2999) is the digest of
    // byte 183, since 2999 - 11 * 256 = 183. Two entries need numbers that differ in those bits if
    // a mix-up between them is to be noticed.
    const uint8_t byte = static_cast<uint8_t>(n);
    return Sha256Of(&byte, 1);
}

std::string Hex(int n) {
    return Sha256Hex(D(n));
}

std::string Text(const std::string& path) {
    const Bytes bytes = ReadFile(path);
    return std::string(bytes.begin(), bytes.end());
}

std::vector<std::string> Names(const std::vector<Sha256Entry>& entries) {
    std::vector<std::string> names;
    for (const Sha256Entry& entry : entries) names.push_back(entry.name);
    return names;
}

// Every entry of a folder, hidden ones included.
std::vector<std::string> FolderEntries(const std::string& folder) {
    // The set is sorted, so the result does not depend on the order in which the file system
    // returns the names.
    const std::set<std::string> names = testing::FolderNames(folder);
    return {names.begin(), names.end()};
}

int Shell(const std::string& command) {
    const int status = std::system(command.c_str());
    // std::system returns a wait status, not the exit code itself. A shell ended by a signal gives
    // -1, which none of the callers expects.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// --- reading -----------------------------------------------------------------

struct ReadCase {
    const char* what;
    std::string text;
    std::vector<std::string> names;  // the good lines' names, in order
    // Pairs of line number and fault in ascending line order; the first line is 1, and blank and
    // comment lines count too.
    std::vector<ListLineProblem> problems;
};

// The rows also fix which fault wins. A line with no blank after its first word is Unreadable,
// even when that word is a good digest. A word with a wrong character is BadHex whatever its
// length ("xyz" as well as 63 digits and a 'g'), while 63 or 65 good digits are WrongLength. A
// digest and one blank with nothing behind them is NoName.
std::vector<ReadCase> ReadCases() {
    const std::string h = Hex(1);
    std::string upper = h;
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    using F = ListLineFault;
    // A line is a digest, a blank, an optional mode character (blank or '*') and the name. So
    // three blanks before "f" give the name " f", and two blanks with nothing after them give the
    // name " ". A backslash before the digest turns on the escapes for backslash, newline and
    // carriage return; without it a backslash in the name is plain text. A name used twice loses
    // all its lines, the first included, and each of them is reported.
    return {
        {"two spaces", h + "  f\n", {"f"}, {}},
        {"upper-case digits", upper + "  f\n", {"f"}, {}},
        {"binary mode", h + " *f\n", {"f"}, {}},
        {"one blank only", h + " f\n", {"f"}, {}},
        {"a tab, then the mode", h + "\t f\n", {"f"}, {}},
        {"blanks before the digest", "  \t" + h + "  f\n", {"f"}, {}},
        {"comments and blank lines", "# made by hand\n\n" + h + "  f\n\n", {"f"}, {}},
        {"Windows line ends", h + "  f\r\n" + Hex(2) + "  g\r\n", {"f", "g"}, {}},
        {"no newline at the end", h + "  f", {"f"}, {}},
        {"a name beginning with a blank", h + "   f\n", {" f"}, {}},
        {"a name that is a blank", h + "  \n", {" "}, {}},
        {"spaces, tabs and UTF-8 in the name", h + "  a b\tc \xc3\xbc\n", {"a b\tc \xc3\xbc"}, {}},
        {"a backslash in a line that is not escaped", h + "  a\\b\n", {"a\\b"}, {}},
        {"escaped backslash", "\\" + h + "  a\\\\b\n", {"a\\b"}, {}},
        {"escaped newline", "\\" + h + "  n\\nl\n", {"n\nl"}, {}},
        {"escaped carriage return", "\\" + h + "  c\\rr\n", {"c\rr"}, {}},
        {"escaped line without escapes", "\\" + h + "  f\n", {"f"}, {}},
        {"a leading ./", h + "  ./f\n", {"f"}, {}},
        {"unknown escape", "\\" + h + "  a\\tb\n", {}, {{1, F::BadEscape}}},
        {"backslash at the end", "\\" + h + "  f\\\n", {}, {{1, F::BadEscape}}},
        {"digest alone", h + "\n", {}, {{1, F::Unreadable}}},
        {"digest and a blank", h + " \n", {}, {{1, F::NoName}}},
        {"a word", "hello\n", {}, {{1, F::Unreadable}}},
        {"not hexadecimal", std::string(63, 'a') + "g  f\n", {}, {{1, F::BadHex}}},
        {"one digit too many", h + "0  f\n", {}, {{1, F::WrongLength}}},
        {"one digit too few", h.substr(1) + "  f\n", {}, {{1, F::WrongLength}}},
        {"a folder", h + "  sub/f\n", {}, {{1, F::OutsideFolder}}},
        {"the parent folder", h + "  ../f\n", {}, {{1, F::OutsideFolder}}},
        {"an absolute path", h + "  /etc/passwd\n", {}, {{1, F::OutsideFolder}}},
        {"dot dot", h + "  ..\n", {}, {{1, F::OutsideFolder}}},
        {"dot", h + "  .\n", {}, {{1, F::OutsideFolder}}},
        {"./ alone", h + "  ./\n", {}, {{1, F::OutsideFolder}}},
        {".// leads to the root", h + "  .//etc\n", {}, {{1, F::OutsideFolder}}},
        {"escaped way out", "\\" + h + "  ..\\n/f\n", {}, {{1, F::OutsideFolder}}},
        {"zero byte", h + "  a" + std::string(1, '\0') + "b\n", {}, {{1, F::BadName}}},
        {"name too long", h + "  " + std::string(256, 'n') + "\n", {}, {{1, F::BadName}}},
        {"line too long",
         h + "  " + std::string(kMaxListLine, 'n') + "\n" + h + "  f\n",
         {"f"},
         {{1, F::TooLong}}},
        {"one file named twice",
         h + "  f\n" + Hex(2) + "  g\n" + Hex(3) + "  f\n",
         {"g"},
         {{1, F::DuplicateName}, {3, F::DuplicateName}}},
        {"damaged lines among good ones",
         h + "  a\nxyz  b\n" + h + "  c\n" + h + "  ../d\n" + h + "  e",
         {"a", "c", "e"},
         {{2, F::BadHex}, {4, F::OutsideFolder}}},
    };
}

TEST(Sha256ListReading, EachLineIsUsedOrReportedWithItsNumber) {
    for (const ReadCase& c : ReadCases()) {
        SCOPED_TRACE(c.what);
        // Both ways must give the same list, so a line, an escape or a "\r\n" may be split between
        // two calls of Feed at any byte.
        for (const bool byteByByte : {false, true}) {
            Sha256List list;
            if (byteByByte) {
                Sha256ListParser parser;
                // The view points at the loop variable, which holds the next byte on the following
                // pass, so the parser has to copy what it wants to keep.
                for (char byte : c.text) parser.Feed(std::string_view(&byte, 1));
                list = parser.Finish();
            } else {
                list = ParseSha256List(c.text);
            }
            EXPECT_EQ(Names(list.entries), c.names) << "byte by byte: " << byteByByte;
            // An assertion and not an expectation: the loop below indexes both vectors by the same
            // k.
            ASSERT_EQ(list.problems.size(), c.problems.size()) << "byte by byte: " << byteByByte;
            for (size_t k = 0; k < c.problems.size(); ++k) {
                EXPECT_EQ(list.problems[k].line, c.problems[k].line);
                EXPECT_EQ(list.problems[k].fault, c.problems[k].fault);
            }
            for (const Sha256Entry& entry : list.entries) {
                // Holds because the good lines of the table use Hex(1), except those named "g",
                // which use Hex(2). A new row has to keep to that.
                EXPECT_EQ(entry.digest, D(entry.name == "g" ? 2 : 1));
                // Compares addresses: Find hands out a pointer into the list's own entries, so it
                // is good only as long as the list is.
                EXPECT_EQ(list.Find(entry.name), &entry);
            }
        }
    }
}

TEST(Sha256ListReading, FindComparesWholeNamesByteForByte) {
    const Sha256List list =
        ParseSha256List(Hex(1) + "  film.ZDP\n" + Hex(2) + "  film.ZDP0\n" + Hex(3) + "  a\n");
    // The names are prefixes of one another or differ only in case, so a prefix match or a match
    // that ignores case would return an entry where null is expected.
    ASSERT_NE(list.Find("film.ZDP0"), nullptr);
    EXPECT_EQ(list.Find("film.ZDP0")->digest, D(2));
    EXPECT_EQ(list.Find("film.ZDP0")->line, 2);
    EXPECT_EQ(list.Find("film.zdp0"), nullptr);
    EXPECT_EQ(list.Find("film.ZDP1"), nullptr);
    EXPECT_EQ(list.Find("film"), nullptr);
    EXPECT_EQ(list.Find(""), nullptr);
}

// A list longer than a list of its set can be is read only so far: what is
// kept and said does not grow with the rest of it.
TEST(Sha256ListReading, AListIsNotReadPastTheLinesOfItsSet) {
    const std::string h = Hex(1);
    const std::string good = h + "  f\n" + Hex(2) + "  g\n";
    using F = ListLineFault;
    const struct {
        const char* what;
        std::string text;
        int64_t maxLines;
        std::vector<std::string> names;
        std::vector<ListLineProblem> problems;
    } cases[] = {
        {"as many lines as allowed", good, 2, {"f", "g"}, {}},
        {"the last allowed line without its newline",
         h + "  f\n" + Hex(2) + "  g",
         2,
         {"f", "g"},
         {}},
        {"one line more", good + Hex(3) + "  h\n", 2, {"f", "g"}, {{3, F::BeyondSet}}},
        {"a byte more", good + "x", 2, {"f", "g"}, {{3, F::BeyondSet}}},
        {"blank lines count", "\n\n" + good, 2, {}, {{3, F::BeyondSet}}},
        {"junk lines, then many more",
         "a\nb\n" + std::string(100000, '\n'),
         3,
         {},
         {{1, F::Unreadable}, {2, F::Unreadable}, {4, F::BeyondSet}}},
        {"one line longer than all the allowed lines can take",
         h + "  f\n" + std::string(3 * (kMaxListLine + 1), 'n'),
         2,
         {"f"},
         {{2, F::BeyondSet}}},
        {"a twice named file before the end",
         good + h + "  f\n" + "more\n",
         3,
         {"g"},
         {{1, F::DuplicateName}, {3, F::DuplicateName}, {4, F::BeyondSet}}},
        {"no line allowed", good, 0, {}, {{1, F::BeyondSet}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The whole text in one call, single bytes, and pieces of 7 that cut the lines at shifting
        // places. With one large piece the loop cannot stop early, so Feed itself has to stop
        // inside the piece.
        for (const size_t piece : {c.text.size() + 1, size_t{1}, size_t{7}}) {
            SCOPED_TRACE(piece);
            Sha256ListParser parser(c.maxLines);
            // Feeding ends as soon as the parser is full, as a reader of a file would do it; the
            // BeyondSet problem must be in the list even though the rest was never handed over.
            for (size_t at = 0; at < c.text.size() && !parser.Full(); at += piece)
                parser.Feed(std::string_view(c.text).substr(at, piece));
            const Sha256List list = parser.Finish();
            EXPECT_EQ(Names(list.entries), c.names);
            ASSERT_EQ(list.problems.size(), c.problems.size());
            for (size_t k = 0; k < c.problems.size(); ++k) {
                EXPECT_EQ(list.problems[k].line, c.problems[k].line) << k;
                EXPECT_EQ(list.problems[k].fault, c.problems[k].fault) << k;
            }
        }
    }
    EXPECT_EQ(ListLinesOfSet(4), 6) << "each part's line, the whole file's and one more";
}

// Bytes this process has asked of read(2) so far.
int64_t BytesRead() {
    std::FILE* io = std::fopen("/proc/self/io", "r");
    // The caller asserts that the first count is not negative, so a system without this file fails
    // the test and does not pass it by comparing -1 with -1.
    if (io == nullptr)
        return -1;
    long long bytes = -1;
    char key[32];
    long long value = 0;
    // Each line reads "name: number". The width 31 leaves room for the terminating zero in key,
    // and the loop ends when a line no longer yields both values, the end of the file included.
    while (std::fscanf(io, "%31[^:]: %lld\n", key, &value) == 2) {
        // rchar counts what the read calls returned, also when it came from the page cache. A
        // counter of real disk reads would miss a file that has just been written.
        if (std::string(key) == "rchar")
            bytes = value;
    }
    std::fclose(io);
    return bytes;
}

class Sha256ListFiles : public ::testing::Test {
  protected:
    // Declared before dir_, which is a reference to the path it holds and is initialised from it.
    TempFolder folder_;
    const std::string& dir_ = folder_.Path();
};

TEST_F(Sha256ListFiles, ReadingAMissingListOrOneThatIsNoFile) {
    EXPECT_EQ(ReadSha256List(dir_ + "/none.sha256", kAnyListLines).error, ENOENT);
    // Only failure is required here and for the pipe below; which error number it is stays open.
    EXPECT_NE(ReadSha256List(dir_, kAnyListLines).error, 0);
    // A pipe in the list's place is never opened: nothing waits for a writer.
    ASSERT_EQ(::mkfifo((dir_ + "/pipe.sha256").c_str(), 0600), 0);
    EXPECT_NE(ReadSha256List(dir_ + "/pipe.sha256", kAnyListLines).error, 0);
}

// Reading a list of a set costs what the set's lines can take, whatever the
// file holds beyond them: a sparse terabyte of one endless line, or a
// million short lines.
TEST_F(Sha256ListFiles, AListOfASetIsReadOnlyToWhatTheSetCanHold) {
    const int64_t lines = ListLinesOfSet(4);
    // Six lines of the greatest length, each with its newline. The 64 KiB on top leave room for a
    // last read that goes past the limit and for what BytesRead itself reads.
    const int64_t mostBytes = lines * static_cast<int64_t>(kMaxListLine + 1) + (64 << 10);
    const std::string head = Hex(1) + "  film.ZDP\n";
    const std::string endless = dir_ + "/endless.sha256";
    WriteFile(endless, Bytes(head.begin(), head.end()));
    // The file grows to 1 TiB of zero bytes that take up no space where sparse files are
    // supported. They contain no newline, so everything after the first line is one line without
    // an end.
    ASSERT_EQ(::truncate(endless.c_str(), int64_t{1} << 40), 0);
    std::string many = head;
    for (int i = 0; i < 1000000; ++i) many += "x\n";
    WriteFile(dir_ + "/many.sha256", Bytes(many.begin(), many.end()));
    const struct {
        const char* name;
        int64_t stoppedAt;  // the BeyondSet line
        size_t problems;
    } cases[] = {{"endless.sha256", 2, 1}, {"many.sha256", lines + 1, size_t(lines)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken right before the read and compared right after it, since any other reading by the
        // process in between would be counted too.
        const int64_t before = BytesRead();
        ASSERT_GE(before, 0);
        const Sha256ListRead read = ReadSha256List(dir_ + "/" + c.name, lines);
        EXPECT_LE(BytesRead() - before, mostBytes);
        ASSERT_EQ(read.error, 0);
        EXPECT_EQ(Names(read.list.entries), std::vector<std::string>{"film.ZDP"});
        ASSERT_EQ(read.list.problems.size(), c.problems);
        EXPECT_EQ(read.list.problems.back().line, c.stoppedAt);
        EXPECT_EQ(read.list.problems.back().fault, ListLineFault::BeyondSet);
    }
    // Without a bound every line is read: the cut above is the bound's.
    EXPECT_EQ(ReadSha256List(dir_ + "/many.sha256", kAnyListLines).list.problems.size(),
              size_t{1000000});
}

TEST_F(Sha256ListFiles, ReadingAListLargerThanOneRead) {
    std::vector<Sha256Entry> entries;
    // With names of 5 to 8 characters a line takes 72 to 75 bytes, so the 3000 lines come to about
    // 220 KB.
    for (int i = 0; i < 3000; ++i) entries.push_back({"part" + std::to_string(i), D(i)});
    WriteFile(dir_ + "/l", Bytes{});
    const std::string text = FormatSha256List(entries);
    // Keeps the test meaningful: if the lines ever became shorter or fewer, a list that fits into
    // one block would no longer check lines cut between two reads.
    ASSERT_GT(text.size(), size_t{64} << 10);
    WriteFile(dir_ + "/l", Bytes(text.begin(), text.end()));
    const Sha256ListRead read = ReadSha256List(dir_ + "/l", kAnyListLines);
    ASSERT_EQ(read.error, 0);
    EXPECT_TRUE(read.list.problems.empty());
    ASSERT_EQ(read.list.entries.size(), entries.size());
    EXPECT_EQ(read.list.entries[2999].name, "part2999");
    EXPECT_EQ(read.list.entries[2999].digest, D(2999));
    EXPECT_EQ(read.list.entries[2999].line, 3000);
}

// --- writing -----------------------------------------------------------------

TEST(Sha256ListWriting, LinesAreWrittenAsTheChecksumToolsWriteThem) {
    const std::string h = Hex(7);
    // The leading backslash appears only when the name holds a backslash, a newline or a carriage
    // return. A tab, a blank or UTF-8 goes out unchanged, and " lead" has three blanks before it:
    // two of the format and one of its own.
    const struct {
        std::string name;
        std::string line;
    } cases[] = {
        {"film.avi.ZDP", h + "  film.avi.ZDP\n"},
        {"sp ace", h + "  sp ace\n"},
        {" lead", h + "   lead\n"},
        {"t\tab", h + "  t\tab\n"},
        {"\xc3\xbc.txt", h + "  \xc3\xbc.txt\n"},
        {"a\\b", "\\" + h + "  a\\\\b\n"},
        {"n\nl", "\\" + h + "  n\\nl\n"},
        {"c\rr", "\\" + h + "  c\\rr\n"},
        {"\\\n\r", "\\" + h + "  \\\\\\n\\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(FormatSha256Line({c.name, D(7)}), c.line);
        // Parsing the line must return the same name, so a change to the escapes on one side alone
        // fails here.
        const Sha256List back = ParseSha256List(c.line);
        ASSERT_EQ(back.entries.size(), 1u);
        EXPECT_EQ(back.entries[0].name, c.name);
        EXPECT_EQ(back.entries[0].digest, D(7));
    }
}

TEST_F(Sha256ListFiles, WritingANewList) {
    const std::string path = dir_ + "/film.avi.ZDP.sha256";
    const std::vector<Sha256Entry> entries{{"film.avi.ZDP", D(1)}, {"film.avi", D(2)}};
    // The mask belongs to the whole process, so it is put back before the first assertion, which
    // could leave the test early. A new file asked for with 0666 gets 0666 & ~027 = 0640, the mode
    // expected below.
    const mode_t mask = ::umask(027);
    const int error = WriteSha256List(path, entries, ListReplace::Never);
    ::umask(mask);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(Text(path), FormatSha256List(entries));
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // The list is the sole entry, so no temporary file stays behind after a successful write.
    EXPECT_EQ(FolderEntries(dir_), std::vector<std::string>{"film.avi.ZDP.sha256"});
}

TEST_F(Sha256ListFiles, ANameTakenIsLeftAloneUnlessReplacingWasAgreed) {
    const std::string path = dir_ + "/l.sha256";
    const std::vector<Sha256Entry> entries{{"f", D(1)}};
    for (const char* what : {"file", "link to nowhere"}) {
        SCOPED_TRACE(what);
        ::unlink(path.c_str());
        if (std::string(what) == "file") {
            WriteFile(path, {'o', 'l', 'd'});
            ASSERT_EQ(::chmod(path.c_str(), 0604), 0);
        } else {
            ASSERT_EQ(::symlink((dir_ + "/nowhere").c_str(), path.c_str()), 0);
        }
        // A link that leads nowhere counts as a taken name too, although opening it for reading
        // would say that nothing is there.
        EXPECT_EQ(WriteSha256List(path, entries, ListReplace::Never), EEXIST);
        if (std::string(what) == "file") {
            EXPECT_EQ(Text(path), "old");
        }
        // In the round with the link this also shows that the file "nowhere" was not created
        // through it.
        EXPECT_EQ(FolderEntries(dir_), std::vector<std::string>{"l.sha256"});
    }
    ::unlink(path.c_str());
    WriteFile(path, {'o', 'l', 'd'});
    // An odd mode that a new file would not get under a usual mask, so finding it again after the
    // write means it was carried over from the old list.
    ASSERT_EQ(::chmod(path.c_str(), 0604), 0);
    ASSERT_EQ(WriteSha256List(path, entries, ListReplace::Allowed), 0);
    EXPECT_EQ(Text(path), FormatSha256List(entries));
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0604u);  // the user's bits stay
    EXPECT_EQ(FolderEntries(dir_), std::vector<std::string>{"l.sha256"});
}

TEST_F(Sha256ListFiles, AnotherUsersLinkIsNotFollowed) {
    const std::string path = dir_ + "/l.sha256";
    WriteFile(dir_ + "/theirs", {'x'});
    ASSERT_EQ(::symlink((dir_ + "/theirs").c_str(), path.c_str()), 0);
    // Giving the link away takes privilege; without it the test stops here. The link must be
    // refused even though replacing is allowed below, and its target must keep its content.
    ASSERT_EQ(::lchown(path.c_str(), 65534, 65534), 0);
    EXPECT_EQ(WriteSha256List(path, {{"f", D(1)}}, ListReplace::Allowed), EPERM);
    EXPECT_EQ(Text(dir_ + "/theirs"), "x");
}

TEST_F(Sha256ListFiles, ANameThatLeavesTheFolderIsNeverWritten) {
    // The bad name comes second, after a good entry. One such name refuses the whole list with
    // EINVAL, and the empty folder at the end shows that the good entry was not written either.
    for (const char* name : {"", ".", "..", "sub/f", "/etc/passwd"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(WriteSha256List(dir_ + "/l", {{"f", D(1)}, {name, D(2)}}, ListReplace::Never),
                  EINVAL);
    }
    EXPECT_TRUE(FolderEntries(dir_).empty());
}

// A write that fails half way (here: the file size limit, as a full disk
// would) leaves the old list whole, or no list, and nothing beside it.
TEST_F(Sha256ListFiles, AFailedWriteLeavesNoHalfList) {
    std::vector<Sha256Entry> entries;
    // Each line takes more than 70 bytes, so the list is over 140 KB and is sure to run into the
    // limit of 16 KiB set below.
    for (int i = 0; i < 2000; ++i) entries.push_back({"part" + std::to_string(i), D(i)});
    const std::string path = dir_ + "/l.sha256";
    struct sigaction ignore {
    }, old{};
    ignore.sa_handler = SIG_IGN;
    // Going past the file size limit raises SIGXFSZ, which ends the process by default. With the
    // signal ignored the write fails with EFBIG instead and the code under test can react to it.
    ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &old), 0);
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
    // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
    // soft one again afterwards without privilege.
    const rlimit small{size_t{16} << 10, limit.rlim_max};
    // The new list comes first, because its check wants an empty folder and the second round
    // leaves the old list there.
    for (const bool replacing : {false, true}) {
        SCOPED_TRACE(replacing ? "replacing a list" : "a new list");
        if (replacing)
            WriteFile(path, {'o', 'l', 'd'});
        // Set after the old list is written and lifted right after the call, so the limit meets
        // WriteSha256List and not the test's own files or output.
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        const int error =
            WriteSha256List(path, entries, replacing ? ListReplace::Allowed : ListReplace::Never);
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
        EXPECT_EQ(error, EFBIG);
        if (replacing) {
            EXPECT_EQ(Text(path), "old");
            EXPECT_EQ(FolderEntries(dir_), std::vector<std::string>{"l.sha256"});
        } else {
            EXPECT_TRUE(FolderEntries(dir_).empty());
        }
    }
    ::sigaction(SIGXFSZ, &old, nullptr);
}

TEST_F(Sha256ListFiles, AMissingFolderIsReportedByItsError) {
    EXPECT_EQ(WriteSha256List(dir_ + "/missing/l.sha256", {{"f", D(1)}}, ListReplace::Never),
              ENOENT);
}

// The step that names the new file, with and without an unnamed file.
TEST_F(Sha256ListFiles, ANewFileTakesOnlyAFreeName) {
    for (const bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed" : "hidden name");
        const std::string target = dir_ + "/t";
        ::unlink(target.c_str());
        {
            Replacement replacement;
            // Declared after the replacement and therefore closed before it is destroyed at the
            // end of the block. The checks follow the block so that they see the folder after both
            // are gone.
            FileHandle file = replacement.Create(target, unnamed).Value();
            ASSERT_TRUE(file.Valid());
            // The content is written before CommitNew gives the file its name, so whoever finds
            // the name finds the whole content.
            ASSERT_EQ(::write(file.Get(), "new", 3), 3);
            ASSERT_TRUE(replacement.CommitNew(file.Get()));
        }
        EXPECT_EQ(Text(target), "new");
        {
            Replacement replacement;
            FileHandle file = replacement.Create(target, unnamed).Value();
            ASSERT_TRUE(file.Valid());
            ASSERT_EQ(::write(file.Get(), "other", 5), 5);
            // The name was free in the block above and is now taken by its file. The commit has to
            // fail and leave "new" in place, and the single entry "t" shows that the refused file
            // has gone.
            EXPECT_EQ(replacement.CommitNew(file.Get()).Error(), EEXIST);
        }
        EXPECT_EQ(Text(target), "new");
        EXPECT_EQ(FolderEntries(dir_), std::vector<std::string>{"t"});
    }
}

// --- the checksum tools themselves ---------------------------------------------

// Names that need care: blanks, a tab, escapes, UTF-8.
const std::vector<std::string>& AwkwardNames() {
    // "-dash" looks like an option to a command, so the shell commands below have to guard against
    // it.
    static const std::vector<std::string> names{
        "film.avi.ZDP", "sp ace", " lead", "t\tab", "\xc3\xbc.txt", "a\\b", "n\nl", "c\rr", "-dash",
    };
    return names;
}

TEST_F(Sha256ListFiles, TheChecksumToolChecksOurList) {
    const std::string files = dir_ + "/set";
    ASSERT_EQ(::mkdir(files.c_str(), 0700), 0);
    std::vector<Sha256Entry> entries;
    int n = 0;
    for (const std::string& name : AwkwardNames()) {
        // Length and fill byte both depend on n, so the digests differ and a line with the wrong
        // name would fail the check.
        const Bytes content(1000 + n, static_cast<uint8_t>(n));
        WriteFile(files + "/" + name, content);
        entries.push_back({name, Sha256Of(content.data(), content.size())});
        ++n;
    }
    ASSERT_EQ(WriteSha256List(files + "/list.sha256", entries, ListReplace::Never), 0);
    // The list holds bare names, so the tool has to run inside the folder. With --strict a badly
    // formatted line fails the check too; otherwise the tool would only warn about it.
    EXPECT_EQ(Shell("cd '" + files + "' && sha256sum --strict -c list.sha256 >/dev/null"), 0);
    // And it tells a changed file: the check above could not pass blindly.
    WriteFile(files + "/a\\b", {'x'});
    // The tool exits with 1 when a digest does not match.
    EXPECT_EQ(Shell("cd '" + files + "' && sha256sum -c list.sha256 >/dev/null 2>&1"), 1);
}

TEST_F(Sha256ListFiles, WeReadWhatTheChecksumToolWrites) {
    const std::string files = dir_ + "/set";
    ASSERT_EQ(::mkdir(files.c_str(), 0700), 0);
    std::vector<Sha256Entry> expected;
    int n = 0;
    for (const std::string& name : AwkwardNames()) {
        const Bytes content(500 + n, static_cast<uint8_t>(n * 3));
        WriteFile(files + "/" + name, content);
        expected.push_back({name, Sha256Of(content.data(), content.size())});
        ++n;
    }
    // With -b the tool marks each name with '*' in place of the second blank, so both spellings of
    // the mode are read. The test *mode below is true for the non-empty string, which is binary
    // mode.
    for (const char* mode : {"", "-b "}) {
        SCOPED_TRACE(*mode ? "binary" : "text");
        // The list goes to the parent folder so that '*' does not pick it up. The "--" ends the
        // options, which lets "-dash" from the wildcard pass as a file name.
        ASSERT_EQ(Shell(std::string("cd '") + files + "' && sha256sum " + mode +
                        "-- * ./-dash > ../" + "tool.sha256"),
                  0);
        const Sha256ListRead read = ReadSha256List(dir_ + "/tool.sha256", kAnyListLines);
        ASSERT_EQ(read.error, 0);
        // "-dash" came twice, the second time as "./-dash": the same file.
        ASSERT_EQ(read.list.problems.size(), 2u);
        EXPECT_EQ(read.list.problems[0].fault, ListLineFault::DuplicateName);
        for (const Sha256Entry& want : expected) {
            SCOPED_TRACE(want.name);
            const Sha256Entry* got = read.list.Find(want.name);
            // A name that occurs twice keeps neither line, even though both lines have the same
            // digest here.
            if (want.name == "-dash") {
                EXPECT_EQ(got, nullptr);
                continue;
            }
            ASSERT_NE(got, nullptr);
            EXPECT_EQ(got->digest, want.digest);
            // Byte for byte the line we would write, in text mode.
            if (!*mode) {
                EXPECT_NE(Text(dir_ + "/tool.sha256").find(FormatSha256Line(want)),
                          std::string::npos);
            }
        }
    }
}

// --- a run of selected parts --------------------------------------------------

TEST(Sha256ListUpdating, FreshLinesReplaceOrJoinTheOldOnes) {
    // Numbers stand for digests throughout: want gives the expected name and n of D(n) for each
    // line, in order.
    const std::vector<Sha256Entry> old{
        {"f.ZDP", D(0)}, {"f.ZDP0", D(1)}, {"f", D(9)}, {"notes.txt", D(5)}};
    const struct {
        const char* what;
        // A fresh line takes the place of the old line with its name, and a line with a new name
        // goes to the end. When an old part's digest changes and no fresh line for "f" comes with
        // it, the old line for "f" is dropped, because it describes the file before the change. A
        // part that is merely new leaves it alone.
        std::vector<Sha256Entry> fresh;
        std::vector<std::pair<std::string, int>> want;
    } cases[] = {
        {"a part rewritten the same",
         {{"f.ZDP0", D(1)}},
         {{"f.ZDP", 0}, {"f.ZDP0", 1}, {"f", 9}, {"notes.txt", 5}}},
        {"a part that changed: the whole file's line cannot hold",
         {{"f.ZDP0", D(2)}},
         {{"f.ZDP", 0}, {"f.ZDP0", 2}, {"notes.txt", 5}}},
        {"a new part",
         {{"f.ZDP1", D(3)}},
         {{"f.ZDP", 0}, {"f.ZDP0", 1}, {"f", 9}, {"notes.txt", 5}, {"f.ZDP1", 3}}},
        {"a whole run with its own whole-file line",
         {{"f.ZDP", D(4)}, {"f.ZDP0", D(2)}, {"f", D(8)}},
         {{"f.ZDP", 4}, {"f.ZDP0", 2}, {"f", 8}, {"notes.txt", 5}}},
        {"nothing fresh", {}, {{"f.ZDP", 0}, {"f.ZDP0", 1}, {"f", 9}, {"notes.txt", 5}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The last argument names the whole file, the one line that may disappear; "notes.txt"
        // stays in every row.
        const std::vector<Sha256Entry> got = UpdatedSha256Entries(old, c.fresh, "f");
        ASSERT_EQ(got.size(), c.want.size());
        for (size_t k = 0; k < got.size(); ++k) {
            EXPECT_EQ(got[k].name, c.want[k].first);
            EXPECT_EQ(got[k].digest, D(c.want[k].second));
        }
    }
}

// --- names ----------------------------------------------------------------------

TEST(Sha256ListNames, TheListIsNamedAfterTheSet) {
    // A list is written with the letters in upper case however the pattern spells them. Reading
    // tries the pattern's own spelling first and then the upper-case one, which gives one
    // candidate and not two when they are the same.
    EXPECT_EQ(Sha256ListPath("/d/film.avi.ZDP#"), "/d/film.avi.ZDP.sha256");
    EXPECT_EQ(Sha256ListPath("film.avi.zdp#"), "film.avi.ZDP.sha256");
    EXPECT_EQ(Sha256ListCandidates("/d/film.avi.zdp#"),
              (std::vector<std::string>{"/d/film.avi.zdp.sha256", "/d/film.avi.ZDP.sha256"}));
    EXPECT_EQ(Sha256ListCandidates("/d/film.avi.ZDP#"),
              std::vector<std::string>{"/d/film.avi.ZDP.sha256"});
    // The folder goes, then the part extension alone: "film.avi" keeps its own extension.
    EXPECT_EQ(WholeFileListName("/d/film.avi.ZDP#"), "film.avi");
    EXPECT_EQ(WholeFileListName("/d/film.ZDP#"), "film");
}

TEST(Sha256ListNames, TheWholeFilesListIsNamedAfterIt) {
    EXPECT_EQ(WholeFileListPath("/d/film.avi.ZDP#"), "/d/film.avi.sha256");
    EXPECT_EQ(WholeFileListPath("/d/film.avi.zdp#"), "/d/film.avi.sha256");
    EXPECT_EQ(WholeFileListPath("film.ZDP#"), "film.sha256");
}

TEST_F(Sha256ListFiles, WhatLiesAtTheWholeFilesListsName) {
    const std::string path = dir_ + "/film.sha256";
    // The exact text that counts as OneLine. The table varies it by a '*', another name or a
    // second line, and each of these gives Other, even where the digest itself is still right.
    const std::string line = FormatSha256Line({"film", D(4)});
    using S = WholeListState;
    const struct {
        const char* what;
        // Puts the object in place. A failed ASSERT inside ends only the lambda and not the test,
        // but it is still recorded as a failure.
        std::function<void()> make;
        S state;
    } cases[] = {
        {"nothing", [] {}, S::Missing},
        {"the line a split writes", [&] { WriteFile(path, Bytes(line.begin(), line.end())); },
         S::OneLine},
        {"the line in binary mode",
         [&] {
             const std::string text = Hex(4) + " *film\n";
             WriteFile(path, Bytes(text.begin(), text.end()));
         },
         S::Other},
        {"another file's line",
         [&] {
             const std::string text = FormatSha256Line({"other", D(4)});
             WriteFile(path, Bytes(text.begin(), text.end()));
         },
         S::Other},
        {"a second line",
         [&] {
             const std::string text = line + FormatSha256Line({"notes", D(5)});
             WriteFile(path, Bytes(text.begin(), text.end()));
         },
         S::Other},
        {"notes",
         [&] {
             WriteFile(path, {'m', 'i', 'n', 'e', '\n'});
         },
         S::Other},
        {"an empty file", [&] { WriteFile(path, {}); }, S::Other},
        {"a link to nowhere",
         [&] { ASSERT_EQ(::symlink((dir_ + "/nowhere").c_str(), path.c_str()), 0); }, S::Other},
        {"a folder", [&] { ASSERT_EQ(::mkdir(path.c_str(), 0700), 0); }, S::NotRegular},
        {"a pipe", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, S::NotRegular},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The previous row may have left a file, a link, a folder or a pipe at this name, and
        // mkdir, mkfifo and symlink fail on a taken one.
        ASSERT_EQ(Shell("rm -rf '" + path + "'"), 0);
        c.make();
        Sha256Digest digest{};
        EXPECT_EQ(LookAtWholeFileList(path, "film", &digest), c.state);
        // The digest is checked for this state only; no row says what it holds after the others.
        if (c.state == S::OneLine) {
            EXPECT_EQ(digest, D(4));
        }
    }
}

TEST_F(Sha256ListFiles, FindingTheListBesideTheFirstPart) {
    EXPECT_EQ(FindSha256List(dir_ + "/f.zdp#"), "");
    WriteFile(dir_ + "/f.ZDP.sha256", {});
    // The pattern is in lower case and only the upper-case list exists, so the second candidate is
    // found. Once the lower-case list is there as well, it wins below.
    EXPECT_EQ(FindSha256List(dir_ + "/f.zdp#"), dir_ + "/f.ZDP.sha256");
    WriteFile(dir_ + "/f.zdp.sha256", {});
    EXPECT_EQ(FindSha256List(dir_ + "/f.zdp#"), dir_ + "/f.zdp.sha256");
    // A folder with the right name is no list, so the result is empty, the same as when nothing is
    // there.
    ASSERT_EQ(::mkdir((dir_ + "/g.ZDP.sha256").c_str(), 0700), 0);
    EXPECT_EQ(FindSha256List(dir_ + "/g.ZDP#"), "");
}

TEST(Sha256ListNames, PartIndexOfAName) {
    // The index is one above the number in the name: "f.ZDP" is 0 and "f.ZDP9" is 10. Each part
    // has one accepted spelling, so leading zeros, signs and blanks give -1, as do ten digits,
    // other letters after the number and a name in another case.
    const struct {
        const char* name;
        int64_t index;
    } cases[] = {
        {"f.ZDP", 0},         {"f.ZDP0", 1},   {"f.ZDP9", 10},          {"f.ZDP16777214", 16777215},
        {"f.ZDP00", -1},      {"f.ZDP01", -1}, {"f.ZDP-1", -1},         {"f.ZDP+1", -1},
        {"f.ZDP1x", -1},      {"f", -1},       {"f.zdp", -1},           {"g.ZDP", -1},
        {"f.ZDP.sha256", -1}, {"f.ZDP 1", -1}, {"f.ZDP1234567890", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(PartIndexOfListName(c.name, "f.ZDP"), c.index) << c.name;
}

TEST(Sha256ListNames, WhatAListCoversOfASet) {
    // Line n holds the digest D(n - 1), so the lines run from 1 for film.ZDP to 7 for film.ZDP01.
    const Sha256List list =
        ParseSha256List(Hex(0) + "  film.ZDP\n" + Hex(1) + "  film.zdp1\n" + Hex(2) +
                        "  film.ZDP1\n" + Hex(3) + "  film\n" + Hex(4) + "  film.ZDP7\n" + Hex(5) +
                        "  notes.txt\n" + Hex(6) + "  film.ZDP01\n");
    // Spelled in lower case: its own spelling first, then the split's.
    ASSERT_NE(PartListEntry(list, "/d/film.zdp#", 2), nullptr);
    EXPECT_EQ(PartListEntry(list, "/d/film.zdp#", 2)->digest, D(1));
    EXPECT_EQ(PartListEntry(list, "/d/film.ZDP#", 2)->digest, D(2));
    EXPECT_EQ(PartListEntry(list, "/d/film.zdp#", 0)->digest, D(0));
    EXPECT_EQ(PartListEntry(list, "/d/film.zdp#", 1), nullptr);
    const ListCoverage coverage = CoverageOf(list, "/d/film.zdp#", 4);
    EXPECT_EQ(coverage.parts, (std::vector<int64_t>{0, 2}));
    EXPECT_TRUE(coverage.wholeFile);
    // film.ZDP7 is part 8 of a set of 4: no part of this one.
    EXPECT_EQ(coverage.unknownLines, (std::vector<int64_t>{5, 6, 7}));
    EXPECT_FALSE(CoverageOf(ParseSha256List(""), "/d/film.ZDP#", 4).wholeFile);
}

TEST(Sha256ListNames, PartsAListHasNoLineFor) {
    const struct {
        std::vector<int64_t> listed;
        int64_t count;
        // Each range includes both ends. For part 2 of a set of 9, the gaps are 0 to 1 and 3 to 8;
        // a single missing part gives a range like {1, 1}.
        std::vector<PartRange> unlisted;
    } cases[] = {
        {{0, 3}, 4, {{1, 2}}}, {{2}, 9, {{0, 1}, {3, 8}}},
        {{0, 1, 2, 3}, 4, {}},  // all: nothing left out
        {{}, 4, {}},            // none: the list is of no part of the set
        {{8}, 9, {{0, 7}}},    {{0, 2, 4}, 5, {{1, 1}, {3, 3}}},
    };
    for (const auto& c : cases) {
        ListCoverage coverage;
        coverage.parts = c.listed;
        EXPECT_EQ(UnlistedParts(coverage, c.count), c.unlisted)
            << ::testing::PrintToString(c.listed);
    }
}

TEST(Sha256ListUpdating, AChangedDigestIsTold) {
    const std::vector<Sha256Entry> old{{"f.ZDP", D(0)}, {"f.ZDP0", D(1)}};
    // Only a name that is in both lists with different digests counts as a change.
    EXPECT_FALSE(Sha256DigestsChanged(old, {{"f.ZDP0", D(1)}}));
    EXPECT_FALSE(Sha256DigestsChanged(old, {{"f.ZDP1", D(7)}})) << "a new line changes nothing";
    // The new line comes first and the changed one second, so the search must not stop at a name
    // that the old list lacks.
    EXPECT_TRUE(Sha256DigestsChanged(old, {{"f.ZDP1", D(7)}, {"f.ZDP", D(3)}}));
    EXPECT_FALSE(Sha256DigestsChanged({}, {{"f.ZDP", D(3)}}));
}

TEST(Sha256ListNames, PartsComeFirstInPartOrder) {
    // The parts are ordered by index, so "f.ZDP10" with index 11 comes last among them. The names
    // that are no parts follow, with "f" still before "notes".
    std::vector<Sha256Entry> entries{{"f", D(0)},      {"f.ZDP10", D(0)}, {"notes", D(0)},
                                     {"f.ZDP1", D(0)}, {"f.ZDP", D(0)},   {"f.ZDP0", D(0)}};
    OrderSha256Entries(entries, "f.ZDP");
    EXPECT_EQ(Names(entries),
              (std::vector<std::string>{"f.ZDP", "f.ZDP0", "f.ZDP1", "f.ZDP10", "f", "notes"}));
}

}  // namespace
}  // namespace zendril
