// The split engine through a fake host: bytes written, every failure row,
// refusals, time-outs on the injectable clock, cancel.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <algorithm>
#include <climits>
#include <csignal>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "core/engine/split_engine.h"
#include "core/format/header.h"
#include "core/format/part_name.h"
#include "core/fs/file.h"
#include "core/plan/plan_actions.h"
#include "core/run/run_messages.h"
#include "core/text/format.h"
#include "core/text/messages.h"
#include "core/text/own_texts.h"
#include "plain_user.h"
#include "split_test_support.h"

namespace zendril {
namespace {

using testing::Bytes;
using testing::ExpectedParts;
using testing::PatternBytes;
using testing::ReadFile;
using testing::TempFolder;
using testing::WriteFile;

struct Shown {
    std::string text;
    DialogType type;
};

class FakeHost : public Host {
  public:
    void RowStatus(int64_t row, PartStatus status) override {
        rows[row].push_back(PartStatusText(status));
        if (onRow)
            onRow(row, status);
    }
    void Progress(int percent) override { progress.push_back(percent); }
    void SecondsRemaining(uint32_t seconds) override { estimates.push_back(seconds); }
    void EnterPause() override {}
    void WaitWhilePaused() override {
        ++waits;
        if (onWait)
            onWait();
    }
    bool CancelRequested() override { return cancel; }
    std::optional<std::string> AskForMissingPart(const std::string&, const std::string&) override {
        return std::nullopt;
    }
    void RunStarted() override {
        started = true;
        if (onStart)
            onStart();
    }
    void RunEnding() override { ending = true; }
    void Tell(const RunProblem& problem) override {
        const RunMessage message = ProblemMessage(problem);
        shown.push_back({message.text, message.type});
    }
    ReplaceAnswer AskReplace(const ReplaceQuestion&) override {
        ADD_FAILURE() << "a split asks no replace question";
        return ReplaceAnswer::Keep;
    }
    // The words the run ended with, as the front ends show them.
    void ShowEnd(const SplitReport& report) {
        for (const RunMessage& message : EndMessages(report))
            shown.push_back({message.text, message.type});
    }
    uint32_t TickCount() override {
        now += step;
        if (onTick)
            onTick(now);
        return now;
    }

    std::string Last(int64_t row) const {
        auto it = rows.find(row);
        return it == rows.end() || it->second.empty() ? std::string() : it->second.back();
    }

    std::map<int64_t, std::vector<std::string>> rows;
    std::vector<int> progress;
    std::vector<uint32_t> estimates;
    std::vector<Shown> shown;
    bool started = false;
    bool ending = false;
    bool cancel = false;
    int waits = 0;
    uint32_t now = 500;
    uint32_t step = 1;
    std::function<void()> onWait;
    std::function<void()> onStart;
    std::function<void(uint32_t)> onTick;
    std::function<void(int64_t, PartStatus)> onRow;
};

// The engine as a front end runs it: the report's end messages are shown
// after it returned.
class Splitter {
  public:
    explicit Splitter(FakeHost& host, size_t blockSize = kSplitBlockSize)
        : host_(host), engine_(host, blockSize) {}
    SplitOutcome SplitParts(const SplitJob& job) {
        report = engine_.SplitParts(job);
        host_.ShowEnd(report);
        return report.outcome;
    }
    SplitReport report;

  private:
    FakeHost& host_;
    SplitEngine engine_;
};

SplitJob Job(const std::string& source, const std::string& pattern, std::vector<int64_t> sizes,
             int64_t sourceSize, bool verify) {
    SplitJob job;
    job.sourcePath = source;
    job.pattern = pattern;
    job.sizes = std::move(sizes);
    job.sourceSize = sourceSize;
    job.verify = verify;
    job.selection.assign(job.sizes.size(), true);
    for (int64_t s : job.sizes) job.total += s;
    return job;
}

std::string Joined(MessageId first, MessageId second, long long code) {
    return JoinedMessage(first, second, "", code);
}

struct Example {
    int64_t sourceSize;
    std::vector<int64_t> sizes;
    bool verify;
};

TEST(SplitEngine, WorkedExamplesAreByteExact) {
    const Example examples[] = {
        {100, {60, 55}, true},
        {100, {60, 53}, false},
        {3000, {1024, 1989}, false},
        {100, {30, 30, 30, 27}, true},  // Add All "30 Bytes"
        {1, {15}, true},
    };
    for (const Example& e : examples) {
        for (size_t block : {size_t{7}, kSplitBlockSize}) {
            TempFolder dir;
            const Bytes source = PatternBytes(static_cast<size_t>(e.sourceSize));
            WriteFile(dir / "src.bin", source);
            FakeHost host;
            Splitter engine(host, block);
            EXPECT_EQ(engine.SplitParts(Job(dir / "src.bin", dir / "src.bin.ZDP#", e.sizes,
                                            e.sourceSize, e.verify)),
                      SplitOutcome::Succeeded);
            const std::vector<Bytes> expected = ExpectedParts(source, e.sizes, e.verify);
            for (size_t i = 0; i < e.sizes.size(); ++i) {
                EXPECT_EQ(ReadFile(PartPath(dir / "src.bin.ZDP#", static_cast<int64_t>(i))),
                          expected[i])
                    << "source " << e.sourceSize << " part " << i << " block " << block;
                EXPECT_EQ(host.Last(static_cast<int64_t>(i)), "Done");
            }
            ASSERT_EQ(host.shown.size(), 1u);
            EXPECT_EQ(host.shown[0].text, MessageText(msg::Success));
            EXPECT_EQ(host.shown[0].type, DialogType::Information);
            EXPECT_TRUE(host.started);
            EXPECT_TRUE(host.ending);
            EXPECT_EQ(host.progress.back(), 100);
        }
    }
}

TEST(SplitEngine, HeaderAndCheckBytesOfTheHundredByteExample) {
    TempFolder dir;
    const Bytes source = PatternBytes(100);
    WriteFile(dir / "a", source);
    FakeHost host;
    Splitter(host).SplitParts(Job(dir / "a", dir / "a.ZDP#", {60, 55}, 100, true));
    const Bytes first = ReadFile(dir / "a.ZDP");
    const Bytes header(first.begin(), first.begin() + 13);
    EXPECT_EQ(header, (Bytes{0x02, 0x02, 0x00, 0x00, 0x64, 0, 0, 0, 0, 0, 0, 0, 0x01}));
    uint8_t sum = 0;
    for (int k = 0; k < 46; ++k) sum = static_cast<uint8_t>(sum + source[k]);
    EXPECT_EQ(first.back(), sum);
    const Bytes second = ReadFile(dir / "a.ZDP0");
    sum = 0;
    for (int k = 46; k < 100; ++k) sum = static_cast<uint8_t>(sum + source[k]);
    EXPECT_EQ(second.size(), 55u);
    EXPECT_EQ(second.back(), sum);
}

TEST(SplitEngine, AddAllPlanCarriesTheDataItSays) {
    // 30, 30, 30, 27 bytes with verification: 16, 29, 29 and 26 data bytes.
    TempFolder dir;
    WriteFile(dir / "s", PatternBytes(100));
    SplitPlan plan;
    struct : PlanSink {
        void RowsAdded(const std::string&, int64_t, int64_t) override {}
        void Refused(const std::string&) override { ADD_FAILURE(); }
    } sink;
    AddAllParts(plan, {true, 100, "Remaining"}, "30 Bytes", sink);
    FakeHost host;
    Splitter(host).SplitParts(Job(dir / "s", dir / "s.ZDP#", plan.Sizes(), 100, true));
    const std::vector<size_t> data = {30 - 13 - 1, 29, 29, 26};
    for (int64_t i = 0; i < 4; ++i)
        EXPECT_EQ(ReadFile(PartPath(dir / "s.ZDP#", i)).size() - (i == 0 ? 14 : 1), data[i]);
}

TEST(SplitEngine, SplitSelectedWritesOnlyThatPartsBytes) {
    TempFolder dir;
    const Bytes source = PatternBytes(3000);
    WriteFile(dir / "s", source);
    const std::vector<int64_t> sizes = {1000, 1000, 1016};
    for (bool verify : {true, false}) {
        std::vector<int64_t> plan = sizes;
        if (!verify)
            plan.back() -= 3;
        SplitJob job = Job(dir / "s", dir / (verify ? "v.ZDP#" : "n.ZDP#"), plan, 3000, verify);
        job.selection = {false, true, false};
        job.total = plan[1];
        FakeHost host;
        EXPECT_EQ(Splitter(host).SplitParts(job), SplitOutcome::Succeeded);
        EXPECT_FALSE(FileExists(PartPath(job.pattern, 0)));
        EXPECT_FALSE(FileExists(PartPath(job.pattern, 2)));
        EXPECT_EQ(ReadFile(PartPath(job.pattern, 1)), ExpectedParts(source, plan, verify)[1]);
        EXPECT_EQ(host.rows.count(0), 0u);
        EXPECT_EQ(host.progress.back(), 100);
    }
}

TEST(SplitEngine, PartBeyondFourGibibytesOfASparseSource) {
    TempFolder dir;
    const std::string path = dir / "big";
    const int64_t size = int64_t{6} << 30;
    {
        FileHandle f(::open(path.c_str(), O_RDWR | O_CREAT, 0644));
        ASSERT_TRUE(f.Valid());
        ASSERT_EQ(::ftruncate(f.Get(), size), 0);
        const Bytes marker = PatternBytes(1000, 13);
        ASSERT_EQ(::pwrite(f.Get(), marker.data(), marker.size(), int64_t{5} << 30), 1000);
    }
    // Part 0: header, 16 data bytes and the check byte; part 1 up to 5 GiB;
    // part 2 the 1000 marker bytes; part 3 the rest.
    const int64_t p1Data = (int64_t{5} << 30) - 16;
    const std::vector<int64_t> sizes = {30, p1Data + 1, 1001, size - (int64_t{5} << 30) - 1000 + 1};
    SplitJob job = Job(path, dir / "big.ZDP#", sizes, size, true);
    job.selection = {true, false, true, false};
    job.total = 30 + 1001;
    FakeHost host;
    EXPECT_EQ(Splitter(host).SplitParts(job), SplitOutcome::Succeeded);
    Bytes expected = PatternBytes(1000, 13);
    expected.push_back(CheckByte(expected.data(), 1000));
    EXPECT_EQ(ReadFile(dir / "big.ZDP1"), expected);
    const Bytes first = ReadFile(dir / "big.ZDP");
    ASSERT_EQ(first.size(), 30u);
    // Four parts, total 6 GiB = 0x1_8000_0000.
    EXPECT_EQ(Bytes(first.begin(), first.begin() + 13),
              (Bytes{0x02, 0x04, 0, 0, 0, 0, 0, 0x80, 0x01, 0, 0, 0, 0x01}));
    EXPECT_FALSE(FileExists(dir / "big.ZDP0"));
}

TEST(SplitEngine, PartsWithoutDataBytesAreJustTheirCheckByte) {
    TempFolder dir;
    const Bytes source = PatternBytes(100);
    WriteFile(dir / "s", source);
    FakeHost host;
    host.step = 1000;  // a wait for data would reach the time-out at once
    const std::vector<int64_t> sizes = {14, 1, 101};
    EXPECT_EQ(Splitter(host).SplitParts(Job(dir / "s", dir / "s.ZDP#", sizes, 100, true)),
              SplitOutcome::Succeeded);
    const std::vector<Bytes> expected = ExpectedParts(source, sizes, true);
    EXPECT_EQ(ReadFile(dir / "s.ZDP").size(), 14u);
    EXPECT_EQ(ReadFile(dir / "s.ZDP0"), Bytes{0});
    for (int64_t i = 0; i < 3; ++i) {
        EXPECT_EQ(ReadFile(PartPath(dir / "s.ZDP#", i)), expected[i]);
        EXPECT_EQ(host.Last(i), "Done");
    }
}

TEST(SplitEngine, FirstPartOfOnlyTheHeaderWithoutVerification) {
    TempFolder dir;
    WriteFile(dir / "s", PatternBytes(50));
    FakeHost host;
    EXPECT_EQ(Splitter(host).SplitParts(Job(dir / "s", dir / "s.ZDP#", {13, 50}, 50, false)),
              SplitOutcome::Succeeded);
    EXPECT_EQ(ReadFile(dir / "s.ZDP").size(), 13u);
    EXPECT_EQ(ReadFile(dir / "s.ZDP0"), PatternBytes(50));
}

TEST(SplitEngine, SourceThatIsNoFileWithDataChangesNothing) {
    TempFolder dir;
    // A socket exists but can never be opened.
    const std::string socketPath = dir / "sock";
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Nobody writes to the pipe: opening it for reading would wait forever.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
    ASSERT_EQ(::mkdir((dir / "folder").c_str(), 0755), 0);
    WriteFile(dir / "empty", {});
    struct Case {
        std::string source;
        int64_t plannedSize;
        ProblemKind kind;     // what the report says of the source
        std::string message;  // the dialog
    };
    auto own = [](OwnTextId id, const std::string& path) { return OwnTextWithPath(id, path); };
    const Case cases[] = {
        {dir / "none", 100, ProblemKind::SourceNotFound,
         MessageWithPath(msg::NotFoundQuoted, dir / "none")},
        {socketPath, 100, ProblemKind::SourceNotRegular, own(own::SourceNotRegular, socketPath)},
        {dir / "fifo", 100, ProblemKind::SourceNotRegular,
         own(own::SourceNotRegular, dir / "fifo")},
        {"/dev/zero", 100, ProblemKind::SourceNotRegular, own(own::SourceNotRegular, "/dev/zero")},
        {"/dev/null", 100, ProblemKind::SourceNotRegular, own(own::SourceNotRegular, "/dev/null")},
        {dir / "folder", 100, ProblemKind::SourceIsFolder,
         own(own::SourceIsFolder, dir / "folder")},
        {dir / "empty", 0, ProblemKind::SourceEmpty, own(own::SourceEmpty, dir / "empty")},
    };
    for (const Case& c : cases) {
        FakeHost host;
        const int64_t size = c.plannedSize + kHeaderSizeV2;
        Splitter splitter(host);
        EXPECT_EQ(splitter.SplitParts(Job(c.source, dir / "x.ZDP#", {size}, c.plannedSize, false)),
                  SplitOutcome::NotStarted)
            << c.source;
        ASSERT_TRUE(splitter.report.errors.untold);
        EXPECT_EQ(splitter.report.errors.untold->kind, c.kind);
        EXPECT_EQ(splitter.report.errors.untold->path, c.source);
        ASSERT_EQ(host.shown.size(), 1u);
        EXPECT_EQ(host.shown[0].text, c.message);
        EXPECT_EQ(host.shown[0].type, DialogType::Error);
        EXPECT_FALSE(host.started);
        EXPECT_FALSE(FileExists(dir / "x.ZDP"));
    }
    ::close(fd);
}

TEST(SplitEngine, RefusalsComeBeforeAnythingIsWritten) {
    TempFolder dir;
    const Bytes source = PatternBytes(100);
    WriteFile(dir / "a.ZDP", source);
    ::link((dir / "a.ZDP").c_str(), (dir / "b.ZDP0").c_str());
    ASSERT_EQ(::symlink((dir / "a.ZDP").c_str(), (dir / "e.ZDP0").c_str()), 0);
    struct Case {
        std::vector<int64_t> sizes;
        bool verify;
        std::vector<bool> selection;
        std::string pattern;
        std::string message;
    };
    const std::string tooSmall13 = FormatText(MessageText(msg::FirstFileTooSmall), {}, {13});
    const std::string tooSmall14 = FormatText(MessageText(msg::FirstFileTooSmall), {}, {14});
    const Case cases[] = {
        {{12, 101}, false, {true, true}, dir / "c.ZDP#", tooSmall13},
        {{12, 103}, true, {false, true}, dir / "c.ZDP#", tooSmall13},  // not selected
        {{13, 102}, true, {true, true}, dir / "c.ZDP#", tooSmall14},
        // Part 0 of this pattern is the source itself, by its own name...
        {{60, 53},
         false,
         {false, true},
         dir / "a.ZDP#",
         "\"" + (dir / "a.ZDP") + "\" is the file being split; choose another name for the parts."},
        // ...and part 1 of this one by a second name.
        {{60, 53},
         false,
         {true, false},
         dir / "b.ZDP#",
         "\"" + (dir / "b.ZDP0") +
             "\" is the file being split; choose another name for the parts."},
        // ...and by a symbolic link.
        {{60, 53},
         false,
         {true, false},
         dir / "e.ZDP#",
         "\"" + (dir / "e.ZDP0") +
             "\" is the file being split; choose another name for the parts."},
    };
    for (const Case& c : cases) {
        SplitJob job = Job(dir / "a.ZDP", c.pattern, c.sizes, 100, c.verify);
        job.selection = c.selection;
        job.overwrite = true;
        FakeHost host;
        EXPECT_EQ(Splitter(host).SplitParts(job), SplitOutcome::Refused) << c.message;
        ASSERT_EQ(host.shown.size(), 1u);
        EXPECT_EQ(host.shown[0].text, c.message);
        EXPECT_EQ(host.shown[0].type, DialogType::Error);
        EXPECT_TRUE(host.rows.empty());
        EXPECT_FALSE(FileExists(dir / "c.ZDP"));
        EXPECT_FALSE(FileExists(dir / "c.ZDP0"));
    }
    EXPECT_EQ(ReadFile(dir / "a.ZDP"), source);
}

TEST(SplitEngine, RefusesAPlanThatNoLongerMatchesTheSource) {
    TempFolder dir;
    const Bytes source = PatternBytes(100);
    WriteFile(dir / "s", source);
    struct Case {
        std::vector<int64_t> sizes;
        int64_t plannedSourceSize;
        std::string message;
    };
    const Case cases[] = {
        // The file grew by one byte after the plan was made for 99 bytes.
        {{60, 52},
         99,
         "\"" + (dir / "s") +
             "\" has changed size since it was chosen; choose it again and plan its parts anew."},
        // A plan one byte short of the file.
        {{60, 52}, 100, "The parts do not cover the file exactly."},
    };
    for (const Case& c : cases) {
        SplitJob job = Job(dir / "s", dir / "s.ZDP#", c.sizes, c.plannedSourceSize, false);
        FakeHost host;
        EXPECT_EQ(Splitter(host).SplitParts(job), SplitOutcome::Refused);
        ASSERT_EQ(host.shown.size(), 1u);
        EXPECT_EQ(host.shown[0].text, c.message);
        EXPECT_FALSE(FileExists(dir / "s.ZDP"));
        EXPECT_FALSE(FileExists(dir / "s.ZDP0"));
    }
}

TEST(SplitEngine, RefusesMorePartsThanTheHeaderCounts) {
    TempFolder dir;
    WriteFile(dir / "s", PatternBytes(10));
    std::vector<int64_t> sizes(static_cast<size_t>(kMaxPartCount) + 1, 1);
    sizes[0] = 14;
    SplitJob job = Job(dir / "s", dir / "s.ZDP#", std::move(sizes), 10, false);
    FakeHost host;
    EXPECT_EQ(Splitter(host).SplitParts(job), SplitOutcome::Refused);
    ASSERT_EQ(host.shown.size(), 1u);
    EXPECT_EQ(host.shown[0].text, TooManyPartsMessage());
    EXPECT_FALSE(FileExists(dir / "s.ZDP"));
}

TEST(SplitEngine, ExistingPartsStayAndLaterPartsKeepTheirOffsets) {
    TempFolder dir;
    const Bytes source = PatternBytes(100);
    WriteFile(dir / "s", source);
    // A file that holds what the run would write is the part a run before
    // wrote.
    const Bytes kept = ExpectedParts(source, {60, 55}, true)[0];
    WriteFile(dir / "s.ZDP", kept);
    FakeHost host;
    EXPECT_EQ(Splitter(host).SplitParts(Job(dir / "s", dir / "s.ZDP#", {60, 55}, 100, true)),
              SplitOutcome::Succeeded);
    EXPECT_EQ(host.Last(0), "Already Exists");
    EXPECT_EQ(ReadFile(dir / "s.ZDP"), kept);
    EXPECT_EQ(ReadFile(dir / "s.ZDP0"), ExpectedParts(source, {60, 55}, true)[1]);
    EXPECT_EQ(host.shown.back().text,
              MessageText(msg::Success) + "\r" +
                  FormatText(OwnText(own::PartsLeftAsTheyWere),
                             {MessageText(msg::AlreadyExists), "s.ZDP"}, {}));
}

// A rerun over the set of another file of the same size must not pass its
// parts off as this file's: the merge would give back the other file.
TEST(SplitEngine, RerunOverTheSetOfAnotherSourceIsAnError) {
    const Bytes a = PatternBytes(5000, 7);
    Bytes b = a;
    b[4321] ^= 0x40;  // one byte of the last part
    for (bool verify : {true, false}) {
        for (size_t block : {size_t{7}, kSplitBlockSize}) {
            SCOPED_TRACE(::testing::Message() << "verify " << verify << " block " << block);
            TempFolder dir;
            WriteFile(dir / "a.bin", a);
            WriteFile(dir / "b.bin", b);
            const std::vector<int64_t> sizes = verify ? std::vector<int64_t>{2000, 2000, 1016}
                                                      : std::vector<int64_t>{2000, 2000, 1013};
            {
                FakeHost host;
                ASSERT_EQ(
                    Splitter(host, block)
                        .SplitParts(Job(dir / "a.bin", dir / "set.ZDP#", sizes, 5000, verify)),
                    SplitOutcome::Succeeded);
            }
            const std::vector<Bytes> parts = ExpectedParts(a, sizes, verify);
            // The same source again: every part is there.
            FakeHost same;
            EXPECT_EQ(Splitter(same, block)
                          .SplitParts(Job(dir / "a.bin", dir / "set.ZDP#", sizes, 5000, verify)),
                      SplitOutcome::Succeeded);
            for (int64_t i = 0; i < 3; ++i) EXPECT_EQ(same.Last(i), "Already Exists");
            auto left = [](const std::string& names) {
                return FormatText(OwnText(own::PartsLeftAsTheyWere),
                                  {MessageText(msg::AlreadyExists), names}, {});
            };
            EXPECT_EQ(same.shown.back().text,
                      MessageText(msg::Success) + "\r" + left("set.ZDP, set.ZDP0, set.ZDP1"));
            // The other source: its last part differs, the first two are
            // the same bytes.
            FakeHost other;
            EXPECT_EQ(Splitter(other, block)
                          .SplitParts(Job(dir / "b.bin", dir / "set.ZDP#", sizes, 5000, verify)),
                      SplitOutcome::Errors);
            EXPECT_EQ(other.Last(0), "Already Exists");
            EXPECT_EQ(other.Last(1), "Already Exists");
            EXPECT_EQ(other.Last(2), "Exists, Other Content");
            ASSERT_EQ(other.shown.size(), 1u);
            EXPECT_EQ(other.shown[0].text,
                      MessageText(msg::DoneWithErrors) + "\r" + left("set.ZDP, set.ZDP0"));
            EXPECT_EQ(other.shown[0].type, DialogType::Warning);
            EXPECT_EQ(other.progress.back(), 100);
            for (int64_t i = 0; i < 3; ++i)
                EXPECT_EQ(ReadFile(PartPath(dir / "set.ZDP#", i)), parts[static_cast<size_t>(i)]);
        }
    }
}

// Which bytes of a leftover of the part's size make it another file's.
TEST(SplitEngine, LeftoverOfThePartsSizeIsComparedByteForByte) {
    const Bytes source = PatternBytes(3000);
    const std::vector<int64_t> sizes = {1000, 1000, 1016};
    const std::vector<Bytes> parts = ExpectedParts(source, sizes, true);
    auto changed = [&](size_t part, size_t at) {
        Bytes bytes = parts[part];
        bytes[at] ^= 1;
        return bytes;
    };
    struct Case {
        const char* what;
        size_t part;
        Bytes leftover;
        std::string row;
    };
    const Case cases[] = {
        {"header: part count", 0, changed(0, 1), "Exists, Other Content"},
        {"header: total size", 0, changed(0, 4), "Exists, Other Content"},
        {"header: verification flag", 0, changed(0, 12), "Exists, Other Content"},
        {"first data byte", 0, changed(0, 13), "Exists, Other Content"},
        {"check byte", 1, changed(1, 999), "Exists, Other Content"},
        {"middle", 2, changed(2, 500), "Exists, Other Content"},
        {"data and check byte that still add up", 1,
         [&] {
             Bytes bytes = changed(1, 10);
             bytes[11] = static_cast<uint8_t>(bytes[11] + (parts[1][10] - bytes[10]));
             return bytes;
         }(),
         "Exists, Other Content"},
        {"the part itself", 1, parts[1], "Already Exists"},
    };
    for (const Case& c : cases) {
        TempFolder dir;
        WriteFile(dir / "s", source);
        const std::string path = PartPath(dir / "s.ZDP#", static_cast<int64_t>(c.part));
        WriteFile(path, c.leftover);
        SplitJob job = Job(dir / "s", dir / "s.ZDP#", sizes, 3000, true);
        FakeHost host;
        const SplitOutcome outcome = Splitter(host, 64).SplitParts(job);
        const bool same = c.row == "Already Exists";
        EXPECT_EQ(outcome, same ? SplitOutcome::Succeeded : SplitOutcome::Errors) << c.what;
        EXPECT_EQ(host.Last(static_cast<int64_t>(c.part)), c.row) << c.what;
        EXPECT_EQ(ReadFile(path), c.leftover) << c.what;
        for (size_t i = 0; i < 3; ++i) {
            if (i != c.part) {
                EXPECT_EQ(ReadFile(PartPath(dir / "s.ZDP#", static_cast<int64_t>(i))), parts[i])
                    << c.what;
            }
        }
    }
}

TEST(SplitEngine, CancelWhileComparingALeftover) {
    TempFolder dir;
    const Bytes source = PatternBytes(3000);
    WriteFile(dir / "s", source);
    const std::vector<int64_t> sizes = {3014};
    const Bytes part = ExpectedParts(source, sizes, true)[0];
    WriteFile(dir / "s.ZDP", part);
    FakeHost host;
    host.onWait = [&] {
        if (host.waits == 2)
            host.cancel = true;
    };
    EXPECT_EQ(Splitter(host, 64).SplitParts(Job(dir / "s", dir / "s.ZDP#", sizes, 3000, true)),
              SplitOutcome::Canceled);
    EXPECT_EQ(host.Last(0), "Canceled");
    EXPECT_TRUE(host.shown.empty());
    EXPECT_EQ(ReadFile(dir / "s.ZDP"), part);
}

// Names the file system cannot hold are refused before any part is
// written, not found when the part after the first is created.
TEST(SplitEngine, NamesTooLongForTheFileSystemAreRefusedFirst) {
    TempFolder dir;
    WriteFile(dir / "s", PatternBytes(100));
    const long nameMax = ::pathconf(dir.Path().c_str(), _PC_NAME_MAX);
    ASSERT_GT(nameMax, 10);
    const size_t limit = static_cast<size_t>(nameMax);
    // Folders of 200 bytes until the whole path passes PATH_MAX.
    std::string deep = dir.Path();
    while (deep.size() < PATH_MAX) deep += "/" + std::string(200, 'd');
    struct Case {
        const char* what;
        std::string pattern;
        int parts;
        std::string refused;  // the name in the message; "" when it fits
    };
    const std::string base = dir / std::string(limit - 4, 'n');  // NAME.ZDP fits exactly
    const Case cases[] = {
        {"first part fits, the second does not", base + ".ZDP#", 3, PartPath(base + ".ZDP#", 2)},
        {"every name fits", base + ".ZDP#", 1, ""},
        {"a new folder too long", dir / (std::string(limit + 1, 'f') + "/p.ZDP#"), 1,
         dir / (std::string(limit + 1, 'f') + "/p.ZDP")},
        {"new folders of a fitting length", dir / (std::string(limit, 'g') + "/p.ZDP#"), 1, ""},
        {"the whole path too long", deep + "/p.ZDP#", 1, deep + "/p.ZDP"},
    };
    for (const Case& c : cases) {
        std::vector<int64_t> sizes(static_cast<size_t>(c.parts), 1);
        sizes[0] = 113 - (c.parts - 1);
        FakeHost host;
        const SplitOutcome outcome =
            Splitter(host).SplitParts(Job(dir / "s", c.pattern, sizes, 100, false));
        if (c.refused.empty()) {
            EXPECT_EQ(outcome, SplitOutcome::Succeeded) << c.what;
            EXPECT_TRUE(FileExists(PartPath(c.pattern, 0))) << c.what;
            continue;
        }
        EXPECT_EQ(outcome, SplitOutcome::Refused) << c.what;
        ASSERT_EQ(host.shown.size(), 1u) << c.what;
        EXPECT_EQ(host.shown[0].text, OwnTextWithPath(own::PartNameTooLong, c.refused)) << c.what;
        EXPECT_EQ(host.shown[0].type, DialogType::Error);
        EXPECT_TRUE(host.rows.empty()) << c.what;
        EXPECT_EQ(KindOf(PartPath(c.pattern, 0)), FileKind::Missing) << c.what;
        EXPECT_EQ(KindOf(FolderOf(PartPath(c.pattern, 0))),
                  c.parts == 3 ? FileKind::Folder : FileKind::Missing)
            << c.what;
    }
}

TEST(SplitEngine, LeftoversThatAreNotThePartAreErrorsAndLeftAlone) {
    // A rerun after an interrupted split, a full disk, or a foreign file by a
    // part's name: none of them is the part, and none is touched.
    const Bytes source = PatternBytes(100);
    const std::vector<int64_t> sizes = {60, 55};
    const Bytes part1 = ExpectedParts(source, sizes, true)[1];
    struct Case {
        const char* what;
        Bytes leftover;  // part 1's file; empty: a fifo
        bool overwrite;
        std::string row;
    };
    const Case cases[] = {
        {"cut short", Bytes(part1.begin(), part1.begin() + 20), false, "Exists, Other Size"},
        {"longer",
         [&] {
             Bytes b = part1;
             b.push_back(1);
             return b;
         }(),
         false, "Exists, Other Size"},
        {"foreign", Bytes{'n', 'o', 't', 'e', 's'}, false, "Exists, Other Size"},
        {"fifo", {}, false, "Not a Regular File"},
        {"fifo, overwriting", {}, true, "Not a Regular File"},
    };
    for (const Case& c : cases) {
        TempFolder dir;
        WriteFile(dir / "s", source);
        const std::string leftover = dir / "s.ZDP0";
        if (c.leftover.empty()) {
            ASSERT_EQ(::mkfifo(leftover.c_str(), 0644), 0);
        } else {
            WriteFile(leftover, c.leftover);
        }
        SplitJob job = Job(dir / "s", dir / "s.ZDP#", sizes, 100, true);
        job.overwrite = c.overwrite;
        FakeHost host;
        EXPECT_EQ(Splitter(host).SplitParts(job), SplitOutcome::Errors) << c.what;
        EXPECT_EQ(host.Last(0), "Done") << c.what;
        EXPECT_EQ(host.Last(1), c.row) << c.what;
        ASSERT_EQ(host.shown.size(), 1u);
        EXPECT_EQ(host.shown[0].text, MessageText(msg::DoneWithErrors)) << c.what;
        if (c.leftover.empty()) {
            EXPECT_EQ(KindOf(leftover), FileKind::Other) << c.what;
        } else {
            EXPECT_EQ(ReadFile(leftover), c.leftover) << c.what;
        }
    }
}

TEST(SplitEngine, SourceThatChangesSizeDuringTheRun) {
    const Bytes source = PatternBytes(100);
    struct Case {
        const char* what;
        int64_t newSize;  // once part 0 is reported done
        std::vector<bool> selection;
        SplitOutcome outcome;
        std::string row1;  // "" when part 1 is not written
    };
    const Case cases[] = {
        // Seen at the end of part 1.
        {"grows", 110, {true, true}, SplitOutcome::Stopped, "Source Changed"},
        // Seen at the first empty read of part 1.
        {"shrinks", 50, {true, true}, SplitOutcome::Stopped, "Source Changed"},
        // No part left to see it: the end of the run does.
        {"shrinks after the last selected part", 50, {true, false}, SplitOutcome::Errors, ""},
    };
    for (const Case& c : cases) {
        TempFolder dir;
        WriteFile(dir / "s", source);
        FakeHost host;
        host.onRow = [&](int64_t row, PartStatus status) {
            if (row == 0 && status.state == PartState::Done) {
                ASSERT_EQ(::truncate((dir / "s").c_str(), c.newSize), 0);
            }
        };
        SplitJob job = Job(dir / "s", dir / "s.ZDP#", {60, 55}, 100, true);
        job.selection = c.selection;
        EXPECT_EQ(Splitter(host, 7).SplitParts(job), c.outcome) << c.what;
        EXPECT_EQ(host.Last(0), "Done") << c.what;
        EXPECT_EQ(host.Last(1), c.row1) << c.what;
        ASSERT_EQ(host.shown.size(), 1u) << c.what;
        EXPECT_EQ(host.shown[0].text, OwnTextWithPath(own::SourceChangedDuringSplit, dir / "s"))
            << c.what;
        EXPECT_EQ(host.shown[0].type, DialogType::Error);
    }
}

// Files may not grow past `bytes` while it lives: writes beyond fail with
// EFBIG, as they would on a full disk.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        oldSignal_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &old_);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldSignal_);
    }

  private:
    rlimit old_{};
    void (*oldSignal_)(int) = nullptr;
};

TEST(SplitEngine, CreateAndWriteErrorsGoOnWithTheNextPart) {
    TempFolder dir;
    const Bytes source = PatternBytes(100);
    WriteFile(dir / "s", source);
    for (bool verify : {true, false}) {
        const std::vector<int64_t> sizes =
            verify ? std::vector<int64_t>{60, 30, 26} : std::vector<int64_t>{60, 30, 23};
        const std::string pattern = dir / (verify ? "v.ZDP#" : "n.ZDP#");
        // Part 0 does not fit, part 1 is a folder.
        ASSERT_EQ(::mkdir(PartPath(pattern, 1).c_str(), 0755), 0);
        SplitJob job = Job(dir / "s", pattern, sizes, 100, verify);
        job.overwrite = true;
        FakeHost host;
        {
            FileSizeLimit limit(50);
            EXPECT_EQ(Splitter(host).SplitParts(job), SplitOutcome::Errors);
        }
        EXPECT_EQ(host.Last(0), MessageWithCode(msg::FileWriteError, EFBIG));
        EXPECT_EQ(host.Last(1), MessageWithCode(msg::FileCreateError, EISDIR));
        EXPECT_EQ(host.Last(2), "Done");
        EXPECT_EQ(ReadFile(PartPath(pattern, 2)), ExpectedParts(source, sizes, verify)[2]);
        ASSERT_EQ(host.shown.size(), 1u);
        EXPECT_EQ(host.shown[0].text, MessageText(msg::DoneWithErrors));
        EXPECT_EQ(host.shown[0].type, DialogType::Warning);
    }
    {
        // A data write that fails in a part without a header.
        SplitJob job = Job(dir / "s", dir / "d.ZDP#", {60, 53}, 100, false);
        job.overwrite = true;
        job.selection = {false, true};
        FakeHost host;
        {
            FileSizeLimit limit(20);
            EXPECT_EQ(Splitter(host).SplitParts(job), SplitOutcome::Errors);
        }
        EXPECT_EQ(host.Last(1), MessageWithCode(msg::FileWriteError, EFBIG));
    }
    {
        // A device by the part's name is not written into, even when
        // overwriting.
        ASSERT_EQ(::symlink("/dev/full", (dir / "f.ZDP").c_str()), 0);
        SplitJob job = Job(dir / "s", dir / "f.ZDP#", {113}, 100, false);
        job.overwrite = true;
        FakeHost host;
        EXPECT_EQ(Splitter(host).SplitParts(job), SplitOutcome::Errors);
        EXPECT_EQ(host.Last(0), "Not a Regular File");
    }
}

TEST(SplitEngine, FolderThatCannotBeMadeGivesItsOwnError) {
    if (testing::RanAsPlainUser())
        return;
    TempFolder dir;
    WriteFile(dir / "s", PatternBytes(100));
    ASSERT_EQ(::mkdir((dir / "locked").c_str(), 0555), 0);
    FakeHost host;
    EXPECT_EQ(
        Splitter(host).SplitParts(Job(dir / "s", dir / "locked/new/s.ZDP#", {113}, 100, false)),
        SplitOutcome::Errors);
    EXPECT_EQ(host.Last(0), MessageWithCode(msg::FileCreateError, EACCES));
}

TEST(SplitEngine, ReadErrorEndsTheRunAtOnce) {
    // Reading address 0 of a process's memory fails with EIO.
    TempFolder dir;
    for (bool verify : {true, false}) {
        FakeHost host;
        host.step = 0;  // waiting for the time-out would never end
        SplitJob job = Job("/proc/self/mem", dir / "m.ZDP#", {verify ? 114 : 113}, 100, verify);
        job.overwrite = true;
        EXPECT_EQ(Splitter(host).SplitParts(job), SplitOutcome::Stopped);
        ASSERT_EQ(host.shown.size(), 1u);
        EXPECT_EQ(host.shown[0].text, Joined(msg::ReadErrorMessage, msg::ErrorCode, EIO));
        EXPECT_EQ(host.Last(0), "Failed");
    }
}

TEST(SplitEngine, ReadTimeOutOnTheInjectedClock) {
    TempFolder dir;
    WriteFile(dir / "s", PatternBytes(100));
    FakeHost host;
    host.step = 700;
    // A file that tells no size (as pseudo files do) is judged by its reads,
    // which come back empty.
    ASSERT_EQ(::truncate((dir / "s").c_str(), 0), 0);
    SplitJob job = Job(dir / "s", dir / "s.ZDP#", {114}, 100, true);
    EXPECT_EQ(Splitter(host).SplitParts(job), SplitOutcome::Stopped);
    ASSERT_EQ(host.shown.size(), 1u);
    EXPECT_EQ(host.shown[0].text, Joined(msg::ReadTimeoutMessage, msg::ErrorCode, 0));
    EXPECT_EQ(host.Last(0), "Failed");
    EXPECT_FALSE(host.ending);
    // No estimate from a part that stopped reading: only the start's 0.
    EXPECT_EQ(host.estimates, std::vector<uint32_t>{0});
}

TEST(SplitEngine, TimeOutClockRestartsWhenDataArrives) {
    // Two stalls of about 4 s each: more than 5 s in all, but neither alone.
    TempFolder dir;
    const Bytes source = PatternBytes(100);
    WriteFile(dir / "s", source);
    FakeHost host;
    host.step = 500;
    // A file that tells no size at first is judged by its reads alone.
    ASSERT_EQ(::truncate((dir / "s").c_str(), 0), 0);
    int stalls = 0;
    uint32_t stallStart = 0;
    host.onTick = [&](uint32_t now) {
        if (stallStart == 0)
            stallStart = now;
        if (now - stallStart >= 4000 && stalls < 2) {
            ++stalls;
            stallStart = now;
            const size_t upTo = stalls == 1 ? 70 : 100;
            WriteFile(dir / "s", Bytes(source.begin(), source.begin() + static_cast<long>(upTo)));
        }
    };
    SplitJob job = Job(dir / "s", dir / "s.ZDP#", {114}, 100, true);
    EXPECT_EQ(Splitter(host).SplitParts(job), SplitOutcome::Succeeded);
    EXPECT_EQ(stalls, 2);
    EXPECT_EQ(ReadFile(dir / "s.ZDP"), ExpectedParts(source, {114}, true)[0]);
}

TEST(SplitEngine, CancelEndsTheRunAfterTheCurrentBlock) {
    TempFolder dir;
    WriteFile(dir / "s", PatternBytes(300));
    FakeHost host;
    host.onWait = [&] {
        if (host.waits == 3)
            host.cancel = true;
    };
    SplitJob job = Job(dir / "s", dir / "s.ZDP#", {114, 101, 101}, 300, true);
    EXPECT_EQ(Splitter(host, 16).SplitParts(job), SplitOutcome::Canceled);
    EXPECT_EQ(host.Last(0), "Canceled");
    EXPECT_EQ(host.rows.count(1), 0u);
    EXPECT_TRUE(host.shown.empty());
    // The partial part stays: header and three blocks.
    EXPECT_EQ(ReadFile(dir / "s.ZDP").size(), 13u + 3 * 16);
    EXPECT_FALSE(FileExists(dir / "s.ZDP0"));
}

TEST(SplitEngine, StatusAndProgressOnlyWhenTheyChangeAndNotTooOften) {
    TempFolder dir;
    WriteFile(dir / "s", PatternBytes(5000));
    FakeHost host;
    host.step = 0;  // every block in the same millisecond
    SplitJob job = Job(dir / "s", dir / "s.ZDP#", {5014}, 5000, true);
    EXPECT_EQ(Splitter(host, 10).SplitParts(job), SplitOutcome::Succeeded);
    // 500 blocks: the first percentage, then "Done".
    EXPECT_EQ(host.rows[0], (std::vector<std::string>{"0%", "Done"}));
    EXPECT_EQ(host.progress, (std::vector<int>{1, 100}));
}

TEST(SplitEngine, BarePatternGoesBesideTheSource) {
    TempFolder dir;
    WriteFile(dir / "s", PatternBytes(100));
    FakeHost host;
    EXPECT_EQ(Splitter(host).SplitParts(Job(dir / "s", "out.ZDP#", {113}, 100, false)),
              SplitOutcome::Succeeded);
    EXPECT_TRUE(FileExists(dir / "out.ZDP"));
}

}  // namespace
}  // namespace zendril

namespace zendril {
namespace {

// Recovery files come after every part of the set was written, with their
// progress; a selection writes none, a cancel none either, and neither
// touches the parts or the outcome of the split.
TEST(SplitEngine, RecoveryFilesFollowAWholeSetOnly) {
    const std::vector<int64_t> sizes = {1000, 1000, 1016};
    struct Case {
        const char* name;
        std::vector<bool> selection;
        bool cancelInRecovery;
        RecoveryReport::Result result;
    };
    for (const Case& c :
         {Case{"all", {true, true, true}, false, RecoveryReport::Result::Written},
          Case{"some", {true, false, true}, false, RecoveryReport::Result::NotAsked},
          Case{"canceled", {true, true, true}, true, RecoveryReport::Result::Canceled}}) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        WriteFile(dir / "s", PatternBytes(3000));
        SplitJob job = Job(dir / "s", dir / "s.ZDP#", sizes, 3000, true);
        job.selection = c.selection;
        job.recovery = par2::RecoveryAmount{par2::RecoveryAmount::Kind::LostFiles, 1};
        FakeHost host;
        // The copy's progress reaches 100 %, the recovery pass starts again
        // at 0 %: cancel there.
        if (c.cancelInRecovery) {
            host.onWait = [&host] {
                const auto full = std::find(host.progress.begin(), host.progress.end(), 100);
                if (full != host.progress.end() &&
                    std::find(full, host.progress.end(), 0) != host.progress.end())
                    host.cancel = true;
            };
        }
        Splitter splitter(host);
        EXPECT_EQ(splitter.SplitParts(job), SplitOutcome::Succeeded);
        EXPECT_EQ(splitter.report.recovery.result, c.result);
        const bool written = c.result == RecoveryReport::Result::Written;
        EXPECT_EQ(FileExists(dir / "s.ZDP.par2"), written);
        EXPECT_EQ(FileExists(dir / "s.ZDP.vol0+1.par2"), written);
        if (written) {
            EXPECT_EQ(host.progress.back(), 100);
        }
        for (int64_t row = 0; row < 3; ++row) {
            if (c.selection[static_cast<size_t>(row)]) {
                EXPECT_EQ(host.Last(row), MessageText(msg::Done));
            }
        }
        ASSERT_FALSE(host.shown.empty());
        std::string end =
            c.cancelInRecovery ? OwnText(own::RecoveryCanceled) : MessageText(msg::Success);
        // What was written is said after the success, with its size.
        if (written) {
            end += "\r" + FormatText(OwnText(own::RecoveryFilesWritten),
                                     {"s.ZDP.par2, s.ZDP.vol0+1.par2",
                                      FormatSize(true, splitter.report.recovery.bytesWritten)},
                                     {});
        }
        EXPECT_EQ(host.shown.back().text, end);
    }
}

}  // namespace
}  // namespace zendril

namespace zendril {
namespace {

// The recovery asked for is weighed against the plan's part sizes before
// the first part: a set the format cannot protect so is refused with nothing
// written, whatever the amount.
TEST(SplitEngine, RecoveryTheSetCannotGetIsRefusedBeforeAnyPart) {
    TempFolder dir;
    constexpr int64_t kParts = 40000;  // more parts than one set's slices
    const int64_t sourceSize = 2 + 15 * (kParts - 1);
    WriteFile(dir / "s", PatternBytes(static_cast<size_t>(sourceSize)));
    for (const par2::RecoveryAmount amount :
         {par2::RecoveryAmount{par2::RecoveryAmount::Kind::LostFiles, 1},
          par2::RecoveryAmount{par2::RecoveryAmount::Kind::Percent, 1}}) {
        SplitJob job =
            Job(dir / "s", dir / "s.ZDP#", std::vector<int64_t>(kParts, 16), sourceSize, true);
        job.recovery = amount;
        FakeHost host;
        Splitter splitter(host);
        EXPECT_EQ(splitter.SplitParts(job), SplitOutcome::Refused);
        EXPECT_TRUE(host.rows.empty());
        ASSERT_EQ(host.shown.size(), 1u);
        EXPECT_EQ(host.shown[0].text, OwnText(own::RecoveryTooLargeRefused));
        EXPECT_EQ(testing::FolderNames(dir.Path()), std::set<std::string>{"s"});
    }
}

// A recovery file of the set's name that cannot be removed (in a folder the
// user may not write) stops a split that may overwrite before its first
// part, naming the file and the error.
TEST(SplitEngine, RecoveryFileThatCannotBeRemovedStopsTheSplit) {
    if (testing::RanAsPlainUser())
        return;
    TempFolder dir;
    WriteFile(dir / "s", PatternBytes(3000));
    ASSERT_EQ(::mkdir((dir / "parts").c_str(), 0755), 0);
    WriteFile(dir / "parts/s.ZDP.par2", Bytes{1});
    ASSERT_EQ(::chmod((dir / "parts").c_str(), 0555), 0);
    SplitJob job = Job(dir / "s", dir / "parts/s.ZDP#", {1000, 1000, 1016}, 3000, true);
    job.overwrite = true;
    FakeHost host;
    Splitter splitter(host);
    EXPECT_EQ(splitter.SplitParts(job), SplitOutcome::Refused);
    ASSERT_EQ(::chmod((dir / "parts").c_str(), 0755), 0);
    EXPECT_TRUE(host.rows.empty());
    ASSERT_EQ(host.shown.size(), 1u);
    EXPECT_EQ(host.shown[0].text,
              FormatText(OwnText(own::RecoveryFileNotRemoved) + "\r" + MessageText(msg::ErrorCode),
                         {dir / "parts/s.ZDP.par2"}, {EACCES}));
    EXPECT_TRUE(splitter.report.recoveryRemoved.empty());
    EXPECT_EQ(testing::FolderNames(dir / "parts"), std::set<std::string>{"s.ZDP.par2"});
}

// A part written anew beside recovery files that describe the plan's parts
// is read back against them, with its own progress and cancel: a check cut
// short leaves the run no success, and says what was not checked.
TEST(SplitEngine, PartsWrittenBesideKeptRecoveryFilesAreCheckedAgainstThem) {
    const std::vector<int64_t> sizes = {1000, 1000, 1016};
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "canceled" : "checked");
        TempFolder dir;
        WriteFile(dir / "s", PatternBytes(3000));
        SplitJob whole = Job(dir / "s", dir / "s.ZDP#", sizes, 3000, true);
        whole.recovery = par2::RecoveryAmount{par2::RecoveryAmount::Kind::LostFiles, 1};
        FakeHost first;
        ASSERT_EQ(Splitter(first).SplitParts(whole), SplitOutcome::Succeeded);
        const Bytes index = ReadFile(dir / "s.ZDP.par2");
        const Bytes volume = ReadFile(dir / "s.ZDP.vol0+1.par2");
        ASSERT_FALSE(volume.empty());
        const Bytes lost = ReadFile(dir / "s.ZDP0");
        ASSERT_EQ(::unlink((dir / "s.ZDP0").c_str()), 0);

        SplitJob one = Job(dir / "s", dir / "s.ZDP#", sizes, 3000, true);
        one.selection = {false, true, false};
        one.total = sizes[1];
        FakeHost host;
        // The copy's progress reaches 100 %, the check starts again at 0 %.
        if (cancel) {
            host.onWait = [&host] {
                const auto full = std::find(host.progress.begin(), host.progress.end(), 100);
                if (full != host.progress.end() &&
                    std::find(full, host.progress.end(), 0) != host.progress.end())
                    host.cancel = true;
            };
        }
        Splitter splitter(host);
        EXPECT_EQ(splitter.SplitParts(one),
                  cancel ? SplitOutcome::Canceled : SplitOutcome::Succeeded);
        EXPECT_EQ(host.Last(1), MessageText(msg::Done));
        EXPECT_EQ(ReadFile(dir / "s.ZDP0"), lost);
        const auto zero = std::find(host.progress.begin(), host.progress.end(), 0);
        EXPECT_NE(zero, host.progress.end()) << "no check was made";
        ASSERT_FALSE(host.shown.empty());
        EXPECT_EQ(host.shown.back().text,
                  cancel ? OwnTextWithPath(own::RecoveryCheckCanceled,
                                           "\"" + (dir / "s.ZDP.par2") + "\", \"" +
                                               (dir / "s.ZDP.vol0+1.par2") + "\"")
                         : MessageText(msg::Success));
        EXPECT_EQ(ReadFile(dir / "s.ZDP.par2"), index);
        EXPECT_EQ(ReadFile(dir / "s.ZDP.vol0+1.par2"), volume);
    }
}

}  // namespace
}  // namespace zendril

namespace zendril {
namespace {

// A host that also keeps what the run said it was doing beyond its rows.
class PhaseHost : public FakeHost {
  public:
    void PhaseStarted(RunPhase phase, const std::vector<std::string>& names) override {
        phases.push_back(phase);
        // Every row is final by then: the status line speaks for the bar.
        rowsAtPhase.push_back(rows.size());
        (void)names;
    }
    std::vector<RunPhase> phases;
    std::vector<size_t> rowsAtPhase;
};

int64_t OnDiskSize(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

// The end of a split says what it wrote beside the parts and what it left:
// the recovery files with their size together (the size said before the
// run), each SHA-256 list with its size, and the parts left as they were.
TEST(SplitEngine, TheEndSaysWhatWasWrittenBesideTheParts) {
    struct Case {
        const char* name;
        bool recovery;
        bool sha256;
        std::vector<int64_t> there;  // rows split before, left as they are
    };
    const std::vector<int64_t> sizes = {1000, 1000, 1000, 1017};
    for (const Case& c : {Case{"recovery", true, false, {}}, Case{"lists", false, true, {}},
                          Case{"both", true, true, {}}, Case{"rerun", false, false, {0, 1, 3}},
                          Case{"rerun with recovery", true, false, {2}}}) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        const Bytes source = PatternBytes(4000);
        WriteFile(dir / "s", source);
        const std::string pattern = dir / "s.ZDP#";
        const std::vector<Bytes> parts = ExpectedParts(source, sizes, true);
        for (int64_t row : c.there) WriteFile(PartPath(pattern, row), parts[row]);
        SplitJob job = Job(dir / "s", pattern, sizes, 4000, true);
        job.sha256 = c.sha256;
        const par2::RecoveryAmount amount{par2::RecoveryAmount::Kind::LostFiles, 1};
        if (c.recovery)
            job.recovery = amount;
        PhaseHost host;
        Splitter splitter(host);
        ASSERT_EQ(splitter.SplitParts(job), SplitOutcome::Succeeded);

        std::string expected = MessageText(msg::Success);
        if (!c.there.empty()) {
            std::string names;
            for (int64_t row : c.there)
                names += (names.empty() ? "" : ", ") + FileNameOf(PartPath(pattern, row));
            expected += "\r" + FormatText(OwnText(own::PartsLeftAsTheyWere),
                                          {MessageText(msg::AlreadyExists), names}, {});
        }
        if (c.recovery) {
            const std::vector<std::string> files = RecoveryFilesOf(RecoveryPlaceOf(pattern));
            ASSERT_EQ(files.size(), 2u);
            const int64_t bytes = OnDiskSize(files[0]) + OnDiskSize(files[1]);
            // Known exactly before a byte was written.
            EXPECT_EQ(PlannedRecoveryBytes(pattern, sizes, amount), static_cast<uint64_t>(bytes));
            expected +=
                "\r" + FormatText(OwnText(own::RecoveryFilesWritten),
                                  {"s.ZDP.par2, s.ZDP.vol0+1.par2", FormatSize(true, bytes)}, {});
            // Announced once, after the last row's status.
            EXPECT_EQ(host.phases, std::vector<RunPhase>{RunPhase::WritingRecovery});
            EXPECT_EQ(host.rowsAtPhase, std::vector<size_t>{sizes.size()});
        } else {
            EXPECT_TRUE(host.phases.empty());
        }
        if (c.sha256) {
            for (const std::string& list : {WholeFileListPath(pattern), Sha256ListPath(pattern)}) {
                ASSERT_GT(OnDiskSize(list), 0) << list;
                expected +=
                    "\r" + FormatText(OwnText(own::Sha256ListWritten),
                                      {FileNameOf(list), FormatSize(true, OnDiskSize(list))}, {});
            }
        }
        ASSERT_EQ(host.shown.size(), 1u);
        EXPECT_EQ(host.shown[0].text, expected);
        EXPECT_EQ(host.shown[0].type, DialogType::Information);
    }
}

// A rerun over a set of many parts names a few of those left and counts the
// rest, as ranges in the report: a set of millions holds a handful.
TEST(SplitEngine, PartsLeftAsTheyWereAreCountedPastTheFirstFew) {
    TempFolder dir;
    const std::vector<int64_t> sizes(20, 50);
    const Bytes source = PatternBytes(50 * 20 - 13 - 20);
    WriteFile(dir / "s", source);
    const std::string pattern = dir / "s.ZDP#";
    const std::vector<Bytes> parts = ExpectedParts(source, sizes, true);
    for (int64_t row = 0; row < 20; ++row) {
        if (row != 5)
            WriteFile(PartPath(pattern, row), parts[row]);
    }
    FakeHost host;
    Splitter splitter(host);
    ASSERT_EQ(splitter.SplitParts(
                  Job(dir / "s", pattern, sizes, static_cast<int64_t>(source.size()), true)),
              SplitOutcome::Succeeded);
    EXPECT_EQ(splitter.report.alreadyExisting, (std::vector<PartRange>{{0, 4}, {6, 19}}));
    const std::vector<std::string> lines = SplitWrittenLines(splitter.report);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0],
              FormatText(OwnText(own::PartsLeftAsTheyWere),
                         {MessageText(msg::AlreadyExists),
                          "s.ZDP, s.ZDP0, s.ZDP1, s.ZDP2, s.ZDP3, s.ZDP5, s.ZDP6, s.ZDP7" +
                              FormatText(OwnText(own::AndMoreParts), {}, {11})},
                         {}));
}

// The size said before a split is the size the recovery files take, for
// whole lost parts and percentages, names of any length, uneven parts.
TEST(SplitEngine, PlannedRecoverySizeIsTheSizeWritten) {
    struct Case {
        std::vector<int64_t> sizes;
        par2::RecoveryAmount amount;
    };
    using Kind = par2::RecoveryAmount::Kind;
    const Case cases[] = {
        {{3000, 3000, 1500}, {Kind::LostFiles, 1}},
        {{3000, 3000, 1500}, {Kind::LostFiles, 2}},
        {{700, 700, 700, 700, 700, 700, 700, 700, 700, 700, 700, 313}, {Kind::Percent, 10}},
        {{5000, 17}, {Kind::Percent, 100}},
    };
    for (const Case& c : cases) {
        TempFolder dir;
        int64_t total = 0;
        for (int64_t size : c.sizes) total += size;
        const int64_t sourceSize = total - 13 - static_cast<int64_t>(c.sizes.size());
        WriteFile(dir / "a long source name.bin", PatternBytes(static_cast<size_t>(sourceSize)));
        const std::string pattern = dir / "a long source name.bin.ZDP#";
        SplitJob job = Job(dir / "a long source name.bin", pattern, c.sizes, sourceSize, true);
        job.recovery = c.amount;
        FakeHost host;
        Splitter splitter(host);
        ASSERT_EQ(splitter.SplitParts(job), SplitOutcome::Succeeded);
        ASSERT_EQ(splitter.report.recovery.result, RecoveryReport::Result::Written);
        int64_t written = 0;
        for (const std::string& file : splitter.report.recovery.written)
            written += OnDiskSize(file);
        EXPECT_EQ(splitter.report.recovery.bytesWritten, written);
        EXPECT_EQ(PlannedRecoveryBytes(pattern, c.sizes, c.amount), static_cast<uint64_t>(written))
            << c.sizes.size() << " parts";
    }
}

// The status line's words: the phase, the parts being rebuilt (a few named,
// the rest counted), and a pause.
TEST(RunMessages, StatusLineSaysThePhaseAndAPause) {
    const std::vector<std::string> one = {"film.bin.ZDP3"};
    std::vector<std::string> ten;
    for (int i = 0; i < 10; ++i) ten.push_back("f.ZDP" + std::to_string(i));
    struct Case {
        RunPhase phase;
        std::vector<std::string> names;
        bool paused;
        std::string text;
    };
    const Case cases[] = {
        {RunPhase::Parts, {}, false, ""},
        {RunPhase::Parts, {}, true, "Paused"},
        {RunPhase::WritingRecovery, {}, false, "Writing recovery files"},
        {RunPhase::WritingRecovery, {}, true, "Writing recovery files (Paused)"},
        {RunPhase::Rebuilding, one, false, "Rebuilding film.bin.ZDP3"},
        {RunPhase::Rebuilding, one, true, "Rebuilding film.bin.ZDP3 (Paused)"},
        {RunPhase::Rebuilding, ten, false,
         "Rebuilding f.ZDP0, f.ZDP1, f.ZDP2, f.ZDP3, f.ZDP4, f.ZDP5, f.ZDP6, f.ZDP7" +
             FormatText(OwnText(own::AndMoreParts), {}, {2})},
    };
    for (const Case& c : cases) EXPECT_EQ(RunPhaseText(c.phase, c.names, c.paused), c.text);
    EXPECT_EQ(PlannedRecoveryText(247571928, 298000000),
              "Recovery files: " + FormatSize(true, 247571928) + ", 83 % of the file");
}

}  // namespace
}  // namespace zendril
