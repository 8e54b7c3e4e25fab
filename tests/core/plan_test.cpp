// The split plan: its rows, coverage arithmetic, size parsing, Add and Add All.
#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "core/format/header.h"
#include "core/plan/part_size.h"
#include "core/plan/plan_actions.h"
#include "core/plan/split_plan.h"
#include "core/text/messages.h"
#include "core/text/own_texts.h"

namespace zendril {
namespace {

// The sizes row by row, read one at a time as the list reads them; they must
// agree with the vector a run gets.
std::vector<int64_t> Walk(const SplitPlan& plan) {
    std::vector<int64_t> rows;
    for (int64_t i = 0; i < plan.Count(); ++i) rows.push_back(plan.PlanNodeSize(i));
    EXPECT_EQ(rows, plan.Sizes()) << "rows disagree with the run's sizes";
    return rows;
}

std::vector<std::string> Texts(const SplitPlan& plan) {
    std::vector<std::string> texts;
    for (int64_t i = 0; i < plan.Count(); ++i) texts.push_back(plan.RowText(i));
    return texts;
}

TEST(PlanList, AppendRemoveMoveKeepLinksAndTotal) {
    SplitPlan plan;
    EXPECT_EQ(plan.Count(), 0);
    for (int64_t s : {10, 20, 30, 40}) plan.AppendPlanNode(s);
    EXPECT_EQ(plan.PlannedTotal(), 100);
    EXPECT_EQ(plan.PlanNodeSize(2), 30);

    plan.MovePlanNodeUp(0);    // nothing above the head
    plan.MovePlanNodeDown(3);  // nothing below the tail
    EXPECT_EQ(Walk(plan), (std::vector<int64_t>{10, 20, 30, 40}));
    plan.MovePlanNodeUp(1);  // head changes
    EXPECT_EQ(Walk(plan), (std::vector<int64_t>{20, 10, 30, 40}));
    plan.MovePlanNodeDown(2);  // tail changes
    EXPECT_EQ(Walk(plan), (std::vector<int64_t>{20, 10, 40, 30}));
    plan.MovePlanNodeDown(1);
    EXPECT_EQ(Walk(plan), (std::vector<int64_t>{20, 40, 10, 30}));

    plan.RemovePlanNode(0);
    plan.RemovePlanNode(2);
    EXPECT_EQ(Walk(plan), (std::vector<int64_t>{40, 10}));
    EXPECT_EQ(plan.PlannedTotal(), 50);
    EXPECT_EQ(plan.Sizes(), (std::vector<int64_t>{40, 10}));
    plan.RemovePlanNode(1);
    plan.RemovePlanNode(0);
    EXPECT_EQ(plan.Count(), 0);
    EXPECT_EQ(plan.PlanNodeSize(0), 0);
    EXPECT_EQ(plan.PlannedTotal(), 0);

    plan.AppendPlanNode(5);
    EXPECT_EQ(plan.Count(), 1);
    EXPECT_EQ(Walk(plan), std::vector<int64_t>{5});
    plan.Clear();
    EXPECT_EQ(plan.Count(), 0);
    EXPECT_EQ(plan.PlannedTotal(), 0);
}

// Texts travel with their sizes through moves and removals, and equal
// neighbours share one run however the rows were shuffled.
TEST(PlanList, TextsFollowTheirRows) {
    SplitPlan plan;
    plan.AppendParts(3, 4, "3");
    plan.AppendPlanNode(7, "7 Bytes");
    plan.AppendParts(3, 2, "3");
    EXPECT_EQ(plan.TextRuns(), 3u);
    EXPECT_EQ(plan.PlannedTotal(), 25);

    plan.MovePlanNodeDown(4);  // the odd row between two of its neighbours' kind
    EXPECT_EQ(Walk(plan), (std::vector<int64_t>{3, 3, 3, 3, 3, 7, 3}));
    EXPECT_EQ(Texts(plan), (std::vector<std::string>{"3", "3", "3", "3", "3", "7 Bytes", "3"}));
    plan.MovePlanNodeDown(5);
    plan.MovePlanNodeDown(6);  // nothing below the last row
    EXPECT_EQ(Texts(plan).back(), "7 Bytes");
    EXPECT_EQ(plan.TextRuns(), 2u);
    plan.MovePlanNodeUp(6);
    plan.MovePlanNodeUp(0);  // nothing above the first row
    EXPECT_EQ(plan.TextRuns(), 3u);

    // Removal by a mask: the marks past the end and the unmarked rows stay.
    std::vector<bool> remove(10, false);
    for (size_t row : {0u, 2u, 5u, 9u}) remove[row] = true;
    EXPECT_EQ(plan.RemoveRows(remove), 3);
    EXPECT_EQ(Walk(plan), (std::vector<int64_t>{3, 3, 3, 3}));
    EXPECT_EQ(Texts(plan), (std::vector<std::string>{"3", "3", "3", "3"}));
    EXPECT_EQ(plan.TextRuns(), 1u);
    EXPECT_EQ(plan.PlannedTotal(), 12);
    EXPECT_EQ(plan.RemoveRows({}), 0);
    EXPECT_EQ(plan.RowText(4), "");

    const std::vector<int64_t> taken = plan.TakeSizes();
    EXPECT_EQ(taken, (std::vector<int64_t>{3, 3, 3, 3}));
    EXPECT_EQ(plan.Count(), 0);
    EXPECT_EQ(plan.PlannedTotal(), 0);
}

TEST(PlanCoverage, CheckBytesAndRemaining) {
    // 100-byte source: nothing planned needs 100 + 13 + 1.
    EXPECT_EQ(RemainingSize(true, 100, 0, 0), 114);
    EXPECT_EQ(RemainingSize(false, 100, 0, 0), 113);
    // A complete verified plan of 4 parts (30, 30, 30, 27).
    EXPECT_EQ(CheckByteCount(true, 100, 4, 117), 4);
    EXPECT_EQ(RemainingSize(true, 100, 4, 117), 0);
    // Verification turned off afterwards: 4 bytes too many.
    EXPECT_EQ(RemainingSize(false, 100, 4, 117), -4);
}

struct ParseCase {
    const char* text;
    bool valid;
    int64_t size;
};

TEST(ParsePartSize, Table) {
    const ParseCase cases[] = {
        {"1,457,664 Bytes (3.5\" Floppy)", true, 1457664},
        {"98,078 KB (ZIP-100)", true, 100431872},
        {"185 MB (Mini CD)", true, 193986560},
        {"650 MB (CD)", true, 681574400},
        {"4.37 GB (DVD)", true, 4692251770},
        {"1,5 MB", true, 15 * 1048576},
        {"1.5 mb", true, 1572864},
        {"12", true, 12},
        {"12 Bytes", true, 12},
        {"2k", true, 2048},
        {"1 TB", true, int64_t{1} << 40},
        {"1P", true, int64_t{1} << 50},
        {"8191.99 P", true, 9223360777855707381},
        {"8192 P", false, 0},
        {"9223372036854775807", true, 9223372036854775807},
        {"9223372036854775808", false, 0},
        {"0.5", true, 0},
        {".5 K", true, 512},
        {"abc", false, 0},
        {" 12", false, 0},
        {"1.2.3", false, 0},
        {",", false, 0},
        {"", false, 0},
        {"-5", false, 0},
        {"remaining", false, 0},
    };
    for (const ParseCase& c : cases) {
        const ParsedSize parsed = ParsePartSize(c.text, "Remaining", 77);
        EXPECT_EQ(parsed.valid, c.valid) << c.text;
        EXPECT_EQ(parsed.size, c.size) << c.text;
    }
    const ParsedSize remaining = ParsePartSize("Remaining", "Remaining", 77);
    EXPECT_TRUE(remaining.valid);
    EXPECT_EQ(remaining.size, 77);
}

TEST(ParsePartSize, PointIsTheDecimalSeparatorInEveryLocale) {
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = previous ? previous : "C";
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        GTEST_SKIP() << "no German locale here";
    EXPECT_EQ(ParsePartSize("1.5 KB", "Remaining", 0).size, 1536);
    EXPECT_EQ(ParsePartSize("1,5 KB", "Remaining", 0).size, 15 * 1024);
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(Presets, TextsParseToTheirSizes) {
    for (const PresetPartSize& preset : kPresetPartSizes) {
        const ParsedSize parsed = ParsePartSize(preset.text, "Remaining", 0);
        EXPECT_TRUE(parsed.valid) << preset.text;
        EXPECT_EQ(parsed.size, preset.size) << preset.text;
    }
}

struct RecordingSink : PlanSink {
    void RowsAdded(const std::string& text, int64_t size, int64_t count) override {
        ++calls;
        texts.insert(texts.end(), static_cast<size_t>(count), text);
        sizes.insert(sizes.end(), static_cast<size_t>(count), size);
    }
    void Refused(const std::string& message) override { refusals.push_back(message); }
    std::vector<std::string> texts;
    std::vector<int64_t> sizes;
    std::vector<std::string> refusals;
    int calls = 0;
};

TEST(AddAll, ThirtyBytesOnAHundredByteSource) {
    SplitPlan plan;
    RecordingSink sink;
    AddAllParts(plan, {true, 100, "Remaining"}, "30 Bytes", sink);
    EXPECT_EQ(sink.sizes, (std::vector<int64_t>{30, 30, 30, 27}));
    EXPECT_EQ(sink.texts,
              (std::vector<std::string>{"30 Bytes", "30 Bytes", "30 Bytes", "27 Bytes"}));
    EXPECT_TRUE(sink.refusals.empty());
    EXPECT_EQ(RemainingSize(true, 100, plan), 0);
    EXPECT_EQ(Walk(plan), sink.sizes);
    EXPECT_EQ(Texts(plan), sink.texts);
    EXPECT_EQ(sink.calls, 2) << "one report per run of equal rows";
}

// The largest plan a header can describe, as Add All of 3-byte parts builds
// it: reported in two calls, kept as two runs of text.
TEST(AddAll, LargestPlanInBulk) {
    const int64_t source = 15 + 3 * (kMaxPartCount - 1) - kHeaderSizeV2;
    SplitPlan plan;
    struct CountingSink : PlanSink {
        void RowsAdded(const std::string& text, int64_t size, int64_t count) override {
            calls.push_back({text, size, count});
        }
        void Refused(const std::string& message) override { ADD_FAILURE() << message; }
        struct Call {
            std::string text;
            int64_t size;
            int64_t count;
            bool operator==(const Call&) const = default;
        };
        std::vector<Call> calls;
    } sink;
    AddPart(plan, {false, source, "Remaining"}, "15", false, sink);
    AddAllParts(plan, {false, source, "Remaining"}, "3", sink);
    using Call = CountingSink::Call;
    EXPECT_EQ(sink.calls, (std::vector<Call>{{"15", 15, 1}, {"3", 3, kMaxPartCount - 1}}));
    EXPECT_EQ(plan.Count(), kMaxPartCount);
    EXPECT_EQ(RemainingSize(false, source, plan), 0);
    EXPECT_EQ(plan.TextRuns(), 2u);
    EXPECT_EQ(plan.RowText(kMaxPartCount - 1), "3");
    EXPECT_EQ(plan.PlanNodeSize(kMaxPartCount - 1), 3);

    // Checked rows at both ends go in one pass.
    std::vector<bool> remove(static_cast<size_t>(kMaxPartCount), false);
    remove.front() = remove.back() = true;
    EXPECT_EQ(plan.RemoveRows(remove), 2);
    EXPECT_EQ(plan.Count(), kMaxPartCount - 2);
    EXPECT_EQ(plan.PlannedTotal(), 3 * (kMaxPartCount - 2));
    EXPECT_EQ(plan.RowText(0), "3");
}

TEST(AddAll, MatchesRepeatedAddForManySizes) {
    // The closed-form count must agree with adding one part at a time.
    for (bool verify : {false, true}) {
        for (int64_t source : {1, 2, 100, 1000, 4097}) {
            for (int64_t size : {2, 3, 7, 14, 15, 64, 1000, 5000}) {
                SplitPlan byAll;
                RecordingSink all;
                AddAllParts(byAll, {verify, source, "Remaining"}, std::to_string(size), all);

                SplitPlan byOne;
                RecordingSink one;
                while (RemainingSize(verify, source, byOne) >= size)
                    AddPlannedPart(byOne, "x", size, one);
                const int64_t rest = RemainingSize(verify, source, byOne);
                if (rest != 0)
                    AddPlannedPart(byOne, "x", rest, one);
                EXPECT_EQ(all.sizes, one.sizes) << verify << " " << source << " " << size;
                EXPECT_EQ(RemainingSize(verify, source, byAll), 0);
            }
        }
    }
}

TEST(AddAll, Refusals) {
    {
        SplitPlan plan;
        RecordingSink sink;
        AddAllParts(plan, {true, 100, "Remaining"}, "abc", sink);
        EXPECT_EQ(sink.refusals, std::vector<std::string>{MessageText(msg::SizeInvalid)});
    }
    {
        SplitPlan plan;
        RecordingSink sink;
        AddAllParts(plan, {true, 100, "Remaining"}, "0 KB", sink);
        EXPECT_EQ(sink.refusals, std::vector<std::string>{MessageText(msg::SizeNotPositive)});
    }
    {
        // 1-byte parts under verification carry no data: the loop would never
        // end. Refused whole, saying why.
        SplitPlan plan;
        RecordingSink sink;
        AddAllParts(plan, {true, 100, "Remaining"}, "1", sink);
        EXPECT_EQ(sink.refusals, std::vector<std::string>{OwnText(own::PartHoldsNoData)});
        EXPECT_EQ(plan.Count(), 0);
    }
    {
        // More parts than a header can count.
        SplitPlan plan;
        RecordingSink sink;
        AddAllParts(plan, {false, kMaxPartCount * 2, "Remaining"}, "2", sink);
        EXPECT_EQ(sink.refusals, std::vector<std::string>{TooManyPartsMessage()});
        EXPECT_EQ(plan.Count(), 0);
    }
    {
        // After verification was turned off, the rest is negative: refused
        // as not greater than zero.
        SplitPlan plan;
        for (int64_t s : {30, 30, 30, 27}) plan.AppendPlanNode(s);
        RecordingSink sink;
        AddAllParts(plan, {false, 100, "Remaining"}, "10", sink);
        EXPECT_EQ(sink.refusals, std::vector<std::string>{MessageText(msg::SizeNotPositive)});
        EXPECT_EQ(plan.Count(), 4);
    }
}

TEST(Add, RemainingEntryAndRefusals) {
    SplitPlan plan;
    RecordingSink sink;
    const PlanContext context{false, 100, "Remaining"};
    AddPart(plan, context, "200", false, sink);
    AddPart(plan, context, "1.2.3", false, sink);
    AddPart(plan, context, "0", false, sink);
    EXPECT_EQ(sink.refusals, (std::vector<std::string>{MessageText(msg::SizeGreaterThanRemaining),
                                                       MessageText(msg::SizeInvalid),
                                                       MessageText(msg::SizeNotPositive)}));
    AddPart(plan, context, "60", false, sink);
    // Picked from the list, the Remaining entry shows the size it stood for.
    AddPart(plan, context, "Remaining", true, sink);
    EXPECT_EQ(sink.texts, (std::vector<std::string>{"60", "53 Bytes"}));
    EXPECT_EQ(RemainingSize(false, 100, plan), 0);
    // Nothing remains: the Remaining entry is a size of 0.
    AddPart(plan, context, "Remaining", true, sink);
    EXPECT_EQ(sink.refusals.back(), MessageText(msg::SizeNotPositive));
    EXPECT_EQ(plan.Count(), 2);
}

TEST(Add, RemainingAloneWithoutVerification) {
    SplitPlan plan;
    RecordingSink sink;
    AddPart(plan, {false, 100, "Remaining"}, "Remaining", true, sink);
    EXPECT_EQ(sink.sizes, std::vector<int64_t>{113});
}

}  // namespace
}  // namespace zendril
