#include <gtest/gtest.h>

#include <sys/stat.h>

#include <clocale>
#include <optional>
#include <string>
#include <vector>

#include "core/format/part_set.h"
#include "core/run/merge_source.h"
#include "core/text/format.h"
#include "merge/part_size_column.h"
#include "merge_sets.h"

namespace zendril {
namespace {

using testing::Bytes;
using testing::TempFolder;
using testing::WriteFile;

Bytes HeaderV2(uint32_t count, int64_t total, bool verify) {
    Bytes bytes(kHeaderSizeV2);
    EncodeHeaderV2(bytes.data(), count, total, verify);
    return bytes;
}

TEST(MergeSource, EveryStateOfTheSizeLabel) {
    std::setlocale(LC_NUMERIC, "C");
    TempFolder dir;
    WriteFile(dir / "v2.ZDP", HeaderV2(3, 1457664, true));
    WriteFile(dir / "v1.ZDP", Bytes{1, 2, 0, 0, 'a', 'b'});
    WriteFile(dir / "v3.ZDP", Bytes{3, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1});
    WriteFile(dir / "v0.ZDP", Bytes{0, 1, 0, 0});
    WriteFile(dir / "empty.ZDP", Bytes{});
    WriteFile(dir / "three.ZDP", Bytes{2, 1, 0});
    WriteFile(dir / "shortsize.ZDP", Bytes{2, 1, 0, 0, 9, 9, 9, 9, 9, 9, 9});
    WriteFile(dir / "noflag.ZDP", Bytes{2, 1, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0});
    ASSERT_TRUE(testing::MakeSocketFile(dir / "socket.ZDP"));

    // A merge is refused for every first part the label does not call valid;
    // the refusal names the part as the user did.
    constexpr auto kUnusable = ProblemKind::FirstPartUnusable;
    struct Case {
        std::string text;
        bool valid;
        std::string label;
        std::optional<ProblemKind> refusal;
    } cases[] = {
        {dir / "v2.ZDP#", true, "1.39 MB (1,457,664 Bytes)", {}},
        {dir / "v2.ZDP", true, "1.39 MB (1,457,664 Bytes)", {}},
        {dir / "v1.ZDP#", true, "Unknown", {}},
        {dir / "v3.ZDP#", false, "Newer or Invalid file", kUnusable},
        {dir / "v0.ZDP#", false, "Newer or Invalid file", kUnusable},
        {dir / "empty.ZDP#", false, "File read error", kUnusable},
        {dir / "three.ZDP#", false, "File read error", kUnusable},
        {dir / "shortsize.ZDP#", false, "File read error", kUnusable},
        {dir / "noflag.ZDP#", false, "Incomplete header", ProblemKind::FirstPartTooShort},
        {dir / "missing.ZDP#", false, "File not found", kUnusable},
        {dir.Path() + "#", false, "File not found", kUnusable},  // a folder is no part
        // Never opened.
        {dir / "socket.ZDP#", false, "Not a Regular File", ProblemKind::PartNotRegular},
        // Named in another letter case: found in the upper case a split writes.
        {dir / "v2.zdp#", true, "1.39 MB (1,457,664 Bytes)", {}},
        {dir / "v2.Zdp", true, "1.39 MB (1,457,664 Bytes)", {}},
        // Only one "#" is dropped.
        {dir / "v2.ZDP##", false, "File not found", kUnusable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        MergeSource source = ReadMergeSource(c.text);
        EXPECT_TRUE(source.headerRead);
        EXPECT_EQ(source.valid, c.valid);
        EXPECT_EQ(source.label, c.label);

        MergeRequest request;
        request.sourceText = c.text;
        const PreparedMerge prepared = PrepareMerge(request);
        EXPECT_EQ(prepared.source.label, c.label);
        ASSERT_EQ(prepared.refusal.has_value(), c.refusal.has_value());
        if (!c.refusal)
            continue;
        EXPECT_EQ(prepared.refusal->kind, *c.refusal);
        EXPECT_EQ(prepared.refusal->path, source.firstPart);
        if (*c.refusal == kUnusable) {
            EXPECT_EQ(ProblemText(*prepared.refusal), source.firstPart + ": " + c.label);
        }
        // Nothing of an unusable header reaches the job.
        EXPECT_EQ(prepared.job.partCount, 0);
        EXPECT_EQ(prepared.job.version, 0);
    }

    MergeSource v2 = ReadMergeSource(dir / "v2.ZDP#");
    EXPECT_EQ(v2.firstPart, dir / "v2.ZDP");
    EXPECT_EQ(v2.header.version, 2);
    EXPECT_EQ(v2.header.partCount, 3u);
    EXPECT_EQ(v2.header.totalSize, 1457664);
    // Messages name the first part as the user did.
    EXPECT_EQ(ReadMergeSource(dir / "v2.zdp#").firstPart, dir / "v2.zdp");
    MergeSource v1 = ReadMergeSource(dir / "v1.ZDP#");
    EXPECT_EQ(v1.header.partCount, 2u);
    EXPECT_EQ(v1.header.totalSize, 0);

    MergeSource none = ReadMergeSource("");
    EXPECT_FALSE(none.headerRead);
    EXPECT_FALSE(none.valid);
    EXPECT_EQ(none.label, "File not found");
    EXPECT_EQ(PrepareMerge(MergeRequest{}).refusal->kind, kUnusable);
}

// A first part that is lost or cut short is no refusal for a merge that may
// rebuild it, when the set's recovery index lies beside it: the job then
// leaves the header to the engine.
TEST(MergeSource, ALostFirstPartWithItsRecoveryIndexIsLeftToTheRepair) {
    TempFolder dir;
    WriteFile(dir / "cut.ZDP", Bytes{2, 1, 0});
    WriteFile(dir / "cut.ZDP.par2", Bytes{1});
    WriteFile(dir / "lost.ZDP.par2", Bytes{1});
    WriteFile(dir / "bad.ZDP", Bytes{7, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1});
    WriteFile(dir / "bad.ZDP.par2", Bytes{1});
    ASSERT_EQ(::mkdir((dir / "folder.ZDP.par2").c_str(), 0700), 0);
    WriteFile(dir / "volumes.ZDP.vol0+1.par2", Bytes{1});
    struct Case {
        std::string name;
        bool rebuildable;  // by the index alone, as the size label looks
        bool prepared;     // by any recovery file, as a merge looks once
    } cases[] = {
        {"lost", true, true},      // missing
        {"cut", true, true},       // cut off inside its header
        {"bad", false, false},     // whole, but of an unknown kind: no repair looks at it
        {"bare", false, false},    // no recovery index
        {"folder", false, false},  // the index name is a folder
        {"volumes", false, true},  // a volume without its index
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MergeRequest request;
        request.sourceText = dir / (c.name + ".ZDP#");
        EXPECT_TRUE(PrepareMerge(request).refusal.has_value());
        EXPECT_EQ(FirstPartRebuildable(ReadMergeSource(request.sourceText)), c.rebuildable);
        request.rebuildLostFirstPart = true;
        const PreparedMerge prepared = PrepareMerge(request);
        EXPECT_EQ(prepared.refusal.has_value(), !c.prepared);
        EXPECT_EQ(prepared.job.version, 0);
    }
}

TEST(MergeSource, TheJobIsTheHeaderReadNowAndTheRequest) {
    TempFolder dir;
    const std::string pattern = dir / "set.ZDP#";
    WriteFile(dir / "set.ZDP", HeaderV2(3, 1457664, true));
    MergeRequest request;
    request.sourceText = pattern;
    request.destination = dir / "out.bin";
    request.alternativeFolder = dir / "elsewhere";
    PreparedMerge prepared = PrepareMerge(request);
    ASSERT_FALSE(prepared.refusal);
    EXPECT_EQ(prepared.job.pattern, pattern);
    EXPECT_EQ(prepared.job.destination, dir / "out.bin");
    EXPECT_TRUE(prepared.job.writeDestination);
    EXPECT_EQ(prepared.job.destinationFd, -1);
    EXPECT_EQ(prepared.job.version, 2);
    EXPECT_EQ(prepared.job.partCount, 3);
    EXPECT_EQ(prepared.job.totalSize, 1457664);
    EXPECT_EQ(prepared.job.alternativeFolder, dir / "elsewhere/");  // a folder ends in "/"

    // A set split again under the same name since it was first read: the
    // job is the set as it is now.
    WriteFile(dir / "set.ZDP", HeaderV2(5, 99, false));
    prepared = PrepareMerge(request);
    EXPECT_EQ(prepared.job.partCount, 5);
    EXPECT_EQ(prepared.job.totalSize, 99);
}

TEST(MergeRows, NamesFollowTheFirstPart) {
    EXPECT_EQ(MergeRowPath("/a/x.ZDP", 0), "/a/x.ZDP");
    EXPECT_EQ(MergeRowPath("/a/x.ZDP", 1), "/a/x.ZDP0");
    EXPECT_EQ(MergeRowPath("/a/x.ZDP", 11), "/a/x.ZDP10");
}

class SizeColumn : public ::testing::Test {
  protected:
    void SetUp() override {
        std::setlocale(LC_NUMERIC, "C");
        ASSERT_EQ(::mkdir((dir / "other").c_str(), 0755), 0);
        base = dir / "x.ZDP";
        WriteFile(base, Bytes(2000, 1));
        WriteFile(dir / "x.ZDP0", Bytes{});  // present but empty
        // x.ZDP1 is missing here; x.ZDP2 lies only in the other folder.
        WriteFile(dir / "other/x.ZDP2", Bytes(10, 1));
    }
    TempFolder dir;
    std::string base;
};

TEST_F(SizeColumn, LookupStates) {
    EXPECT_EQ(LookUpPart(base, 0, "").Text(), "1.95 KB (2,000 Bytes)");
    EXPECT_EQ(LookUpPart(base, 1, "").Text(), "Access Denied");
    EXPECT_EQ(LookUpPart(base, 2, "").Text(), "Not Found");
    EXPECT_EQ(LookUpPart(base, 3, "").Text(), "Not Found");
    PartLookup elsewhere = LookUpPart(base, 3, dir / "other/");
    EXPECT_TRUE(elsewhere.Found());
    EXPECT_EQ(elsewhere.Text(), "10 Bytes");
    EXPECT_EQ(elsewhere.path, dir / "other/x.ZDP2");
    // A part at its own place is never looked for elsewhere.
    WriteFile(dir / "other/x.ZDP", Bytes(5, 1));
    EXPECT_EQ(LookUpPart(base, 0, dir / "other/").size, 2000);
}

TEST_F(SizeColumn, AFoundSizeIsNeverReplacedByAFailedLookup) {
    PartSizeColumn column;
    column.Reset(base, 4);
    EXPECT_EQ(column.Text(0), "1.95 KB (2,000 Bytes)");
    EXPECT_EQ(column.Text(3), "Not Found");

    // The first part disappears; a refresh with a folder that lacks it keeps
    // the size shown, while the row that was not found gets its size.
    ASSERT_EQ(::unlink(base.c_str()), 0);
    column.Refresh(dir / "other/");
    EXPECT_EQ(column.Text(0), "1.95 KB (2,000 Bytes)");
    EXPECT_EQ(column.Text(3), "10 Bytes");
    EXPECT_EQ(column.Text(1), "Access Denied");
    EXPECT_EQ(column.Text(4), "");  // no such row

    // A new fill starts from empty cells.
    column.Reset(base, 4);
    EXPECT_EQ(column.Text(0), "Not Found");
}

TEST_F(SizeColumn, RowsShownLateEndWhereAnEagerRewriteWouldHaveLeftThem) {
    PartSizeColumn column;
    column.Reset(base, 4);
    ASSERT_EQ(::mkdir((dir / "empty").c_str(), 0755), 0);
    column.Refresh(dir / "other/");
    column.Refresh(dir / "empty/");
    // Row 3 was found in the first refresh's folder, the second failed.
    EXPECT_EQ(column.Text(3), "10 Bytes");
    EXPECT_EQ(column.Text(2), "Not Found");
}

TEST_F(SizeColumn, LooksUpOnlyTheRowsShown) {
    PartSizeColumn column;
    column.Reset(base, kMaxPartCount);
    EXPECT_EQ(column.RowCount(), 16777215);
    EXPECT_EQ(column.LookupCount(), 0);
    EXPECT_EQ(column.Text(16777214), "Not Found");
    EXPECT_EQ(column.Text(0), "1.95 KB (2,000 Bytes)");
    EXPECT_EQ(column.Text(0), "1.95 KB (2,000 Bytes)");
    EXPECT_EQ(column.LookupCount(), 2);
    column.Refresh(dir / "other/");
    EXPECT_EQ(column.LookupCount(), 2);
    column.Text(0);
    EXPECT_EQ(column.LookupCount(), 3);
}

TEST_F(SizeColumn, KeepsABoundedNumberOfRows) {
    PartSizeColumn column;
    const int64_t rows = static_cast<int64_t>(PartSizeColumn::kMaxCachedRows) + 10;
    column.Reset(base, rows);
    for (int64_t row = 0; row < rows; ++row) column.Text(row);
    EXPECT_EQ(column.LookupCount(), rows);
    column.Text(rows - 1);  // still kept
    EXPECT_EQ(column.LookupCount(), rows);
    column.Text(0);  // forgotten, looked up again
    EXPECT_EQ(column.LookupCount(), rows + 1);
}

}  // namespace
}  // namespace zendril
