#include <gtest/gtest.h>

#include <clocale>

#include "core/format/part_set.h"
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

    struct Case {
        std::string text;
        bool valid;
        std::string label;
    } cases[] = {
        {dir / "v2.ZDP#", true, "1.39 MB (1,457,664 Bytes)"},
        {dir / "v2.ZDP", true, "1.39 MB (1,457,664 Bytes)"},
        {dir / "v1.ZDP#", true, "Unknown"},
        {dir / "v3.ZDP#", false, "Newer or Invalid file"},
        {dir / "v0.ZDP#", false, "Newer or Invalid file"},
        {dir / "empty.ZDP#", false, "File read error"},
        {dir / "three.ZDP#", false, "File read error"},
        {dir / "shortsize.ZDP#", false, "File read error"},
        {dir / "noflag.ZDP#", false, "Incomplete header"},
        {dir / "missing.ZDP#", false, "File not found"},
        {dir.Path() + "#", false, "File not found"},         // a folder is no part
        {dir / "socket.ZDP#", false, "Not a Regular File"},  // never opened
        // Named in another letter case: found in the upper case a split writes.
        {dir / "v2.zdp#", true, "1.39 MB (1,457,664 Bytes)"},
        {dir / "v2.Zdp", true, "1.39 MB (1,457,664 Bytes)"},
        // Only one "#" is dropped.
        {dir / "v2.ZDP##", false, "File not found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        MergeSource source = ReadMergeSource(c.text);
        EXPECT_TRUE(source.headerRead);
        EXPECT_EQ(source.valid, c.valid);
        EXPECT_EQ(source.label, c.label);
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
