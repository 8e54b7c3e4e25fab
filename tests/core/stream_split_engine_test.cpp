// The split of a stream against the set's limits: a stream that needs more
// parts than a set may have ends with the parts named incomplete.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/engine/host.h"
#include "core/engine/split_engine.h"
#include "core/format/part_name.h"
#include "split_test_support.h"
#include "test_files.h"

namespace zendril::testing {
namespace {

// Splits a stream read from a real file in a temporary folder, then compares the engine's report
// and the parts on disk with bytes worked out from the format alone. StreamHost answers the engine
// without a user: it does not cancel, supplies no missing part, and keeps the last byte count for
// the test to check after the run. One test varies the source length around what three parts can
// hold. The other gives a plan that is already too long and expects a refusal with no first part
// made.
class StreamHost : public Host {
  public:
    void RowStatus(int64_t, PartStatus) override {}
    void Progress(int) override {}
    void SecondsRemaining(uint32_t) override {}
    void EnterPause() override {}
    void WaitWhilePaused() override {}
    bool CancelRequested() override { return false; }
    std::optional<std::string> AskForMissingPart(const std::string&, const std::string&) override {
        return std::nullopt;
    }
    void Tell(const RunProblem& problem) override { told.push_back(problem.kind); }
    ReplaceAnswer AskReplace(const ReplaceQuestion&) override { return ReplaceAnswer::Keep; }
    uint32_t TickCount() override { return 0; }
    void BytesSoFar(int64_t bytes) override { lastBytes = bytes; }

    std::vector<ProblemKind> told;
    // Starts at a value no byte count can have, so a run that reports no progress fails the
    // comparison.
    int64_t lastBytes = -1;
};

// partsOnDisk is checked twice, against the count in the report and against the files found. A
// stopped run keeps its three parts.
struct LimitCase {
    const char* name;
    size_t bytes;
    SplitOutcome outcome;
    int64_t partsOnDisk;
};

class StreamSplitLimit : public ::testing::TestWithParam<LimitCase> {};

// Parts of 20 bytes without check bytes, at most 3 parts: the first holds 7
// data bytes, the next two 20 each, so a set can describe 47 bytes.
TEST_P(StreamSplitLimit, EndsWithTheLimitNamed) {
    const LimitCase& c = GetParam();
    TempFolder dir;
    const Bytes source = PatternBytes(c.bytes);
    WriteFile(dir / "source", source);
    FileHandle input(::open((dir / "source").c_str(), O_RDONLY));
    ASSERT_TRUE(input.Valid());

    StreamSplitJob job;
    job.input = input.Get();
    job.pattern = dir / "s.ZDP#";
    job.sizes = {20};
    job.verify = false;
    job.maxParts = 3;
    StreamHost host;
    // Small blocks: the limit is met in the middle of one.
    SplitEngine engine(host, 16);
    // The 48-byte source is exactly three blocks of 16, and only the last byte of the third does
    // not fit.
    const SplitReport report = engine.SplitStream(job);

    EXPECT_EQ(report.outcome, c.outcome);
    EXPECT_EQ(report.partsWritten, c.partsOnDisk);
    // Index 3 lies past the limit, so the loop also proves that no fourth part was created.
    for (int64_t i = 0; i < 4; ++i)
        EXPECT_EQ(FileExists(PartPath(job.pattern, i)), i < c.partsOnDisk) << i;
    if (c.outcome == SplitOutcome::Succeeded) {
        std::vector<int64_t> sizes(static_cast<size_t>(c.partsOnDisk), 20);
        // The last part takes what is left of source plus 13 header bytes: 47 + 13 - 40 = 20, and
        // 27 + 13 - 20 = 20.
        sizes.back() = static_cast<int64_t>(c.bytes) + 13 - 20 * (c.partsOnDisk - 1);
        const std::vector<Bytes> expected = ExpectedParts(source, sizes, false);
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(ReadFile(PartPath(job.pattern, static_cast<int64_t>(i))), expected[i]) << i;
        EXPECT_FALSE(report.errors.first);
        EXPECT_EQ(host.lastBytes, static_cast<int64_t>(c.bytes));
    } else {
        // An assertion that ends the test, since the next lines dereference the optional.
        ASSERT_TRUE(report.errors.untold);
        EXPECT_EQ(report.errors.untold->kind, ProblemKind::StreamTooLong);
        EXPECT_EQ(report.errors.untold->path, PartPath(job.pattern, 0));
        // No complete-looking header.
        EXPECT_EQ(ReadFile(PartPath(job.pattern, 0))[0], 0);
    }
}

// 47 is 7 + 20 + 20 and 27 is 7 + 20, so both successes end on a full part and must not start an
// empty one. The names become test name suffixes and have to stay unique.
INSTANTIATE_TEST_SUITE_P(
    Cases, StreamSplitLimit,
    ::testing::Values(LimitCase{"AtTheLimit", 47, SplitOutcome::Succeeded, 3},
                      LimitCase{"OneByteOver", 48, SplitOutcome::Stopped, 3},
                      LimitCase{"FarOver", 1000, SplitOutcome::Stopped, 3},
                      LimitCase{"BelowTheLimit", 27, SplitOutcome::Succeeded, 2}),
    [](const ::testing::TestParamInfo<LimitCase>& info) { return info.param.name; });

TEST(StreamSplitPlan, MorePlannedPartsThanTheLimitAreRefused) {
    TempFolder dir;
    StreamSplitJob job;
    job.input = STDIN_FILENO;
    job.pattern = dir / "s.ZDP#";
    job.sizes = {20, 20, 20, 20};
    job.maxParts = 3;
    StreamHost host;
    SplitEngine engine(host);
    const SplitReport report = engine.SplitStream(job);
    EXPECT_EQ(report.outcome, SplitOutcome::Refused);
    ASSERT_TRUE(report.errors.untold);
    EXPECT_EQ(report.errors.untold->kind, ProblemKind::TooManyParts);
    EXPECT_FALSE(FileExists(dir / "s.ZDP"));
}

}  // namespace
}  // namespace zendril::testing
