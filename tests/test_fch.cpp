#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BuiltStore.h"
#include "C_BellFCH.h"
#include "C_BellStore.h"
#include "CouncilLibrary.h"

namespace {

using Texts = std::vector<std::string>;

struct Lists {
    Texts In, Out, SplitIn, SplitOut;
    bool operator==(const Lists &) const = default;
};

std::ostream &operator<<(std::ostream &os, const Lists &l)
{
    auto put = [&](const char *name, const Texts &t) {
        os << name << " {";
        for (const auto &s : t) os << " \"" << s << "\"";
        os << " } ";
    };
    put("in", l.In);
    put("out", l.Out);
    put("split in", l.SplitIn);
    put("split out", l.SplitOut);
    return os;
}

// The lists as a sheet reads them: through the getters, from 1 to each count.
Lists Read(const TBellFCH &f)
{
    Lists l;
    for (int i = 1; i <= f.InCount; ++i) l.In.push_back(f.GetInCourse(i));
    for (int i = 1; i <= f.OutCount; ++i) l.Out.push_back(f.GetOutOfCourse(i));
    for (int i = 1; i <= f.SplitInCount; ++i) l.SplitIn.push_back(f.GetSplitInCourse(i));
    for (int i = 1; i <= f.SplitOutCount; ++i) l.SplitOut.push_back(f.GetSplitOutOfCourse(i));
    return l;
}

Lists Computed(TBellFCH &f, const TBellStore &A, const TBellStore &B, int lead, bool withLead, bool old)
{
    f.Compute(A, B, lead, withLead, old);
    return Read(f);
}

// A plain model of the search, pair by pair and text by text as a ringer would do it on
// paper: every row of the lead against every row of the course, each match written out as
// its course head and sorted into the four lists by counting the exchanges that sort it.
Lists Model(const TBellStore &A, const TBellStore &B, int lead, bool withLead, bool old)
{
    const int n = A.Bells;
    const int F = n == 8 ? 8 : 7;
    const int leads = B.LeadsInCourse();
    std::array<Texts, 4> lists; // in, out, split in, split out
    for (int a = (lead - 1) * A.LeadLength; a < lead * A.LeadLength; ++a) {
        Row ra;
        A.GetRow(ra, a);
        for (int b = 0; b < leads * B.LeadLength; ++b) {
            if (&A == &B && a == b) continue;
            Row rb;
            B.GetRow(rb, b);
            bool match = true;
            for (int p = 1; p <= n; ++p)
                if ((ra[p] == 1 || ra[p] >= F) && rb[p] != ra[p]) match = false;
            if (!match) continue;

            std::string t(6, ' ');
            int P[17] = {};
            for (int p = 1; p <= n; ++p) {
                const int x = old ? ra[p] : rb[p];
                const int y = old ? rb[p] : ra[p];
                if (x >= 2 && x < F) {
                    t[static_cast<size_t>(x - 2)] = BellChars[y - 1];
                    P[x] = y;
                }
            }
            if (t[5] == '7') t[5] = ' ';
            t.erase(0, t.find_first_not_of(' '));
            t.erase(t.find_last_not_of(' ') + 1);
            const bool split = t.size() == 6;

            const int m = b / B.LeadLength + 1;
            if (withLead) {
                char label[16];
                if (old) {
                    std::snprintf(label, sizeof label, " V%d", m);
                    t += label;
                } else {
                    const int width = static_cast<int>(std::to_string(leads).size());
                    std::snprintf(label, sizeof label, "L%0*d-", width, m);
                    t = label + t;
                }
            }
            auto has = [&](const Texts &l) { return std::find(l.begin(), l.end(), t) != l.end(); };
            if (has(lists[0]) || has(lists[1]) || (split && (has(lists[2]) || has(lists[3])))) continue;

            int exchanges = 0;
            for (bool swapped = true; swapped;) {
                swapped = false;
                for (int x = 2; x < F - 1; ++x)
                    if (P[x + 1] < P[x]) {
                        std::swap(P[x], P[x + 1]);
                        ++exchanges;
                        swapped = true;
                    }
            }
            auto &list = lists[static_cast<size_t>((split ? 2 : 0) + exchanges % 2)];
            if (list.size() >= 60) list[0] = "60+ FCHs";
            else list.push_back(t);
        }
    }
    for (auto &l : lists)
        if (!l.empty() && l[0] == "60+ FCHs") l.resize(1);
    return {lists[0], lists[1], lists[2], lists[3]};
}

const char *PlainBobMajor = "x18x18x18x18 LH12";
const char *CambridgeMajor = "x38x14x1258x36x14x58x16x78 LH12";

} // namespace

TEST(FalseCourseHeads, PlainBobMajorFirstLeadIsOneSplitOutOfCourseFind)
{
    auto pb = Built(PlainBobMajor, 8);
    struct Case {
        bool withLead, old;
        std::string entry;
    };
    const Case cases[] = {
        {false, false, "325476"},
        {false, true, "325476"},
        {true, false, "L1-325476"},
        {true, true, "325476 V1"},
    };
    TBellFCH f;
    for (const auto &c : cases) {
        EXPECT_EQ(Computed(f, *pb, *pb, 1, c.withLead, c.old), (Lists{{}, {}, {}, {c.entry}}))
            << "labels " << c.withLead << " old " << c.old;
    }
    // The other leads find the same course head in the lead of the course that mirrors them.
    const std::string labels[] = {"", "L1-", "L7-", "L6-", "L5-", "L4-", "L3-", "L2-"};
    for (int lead = 1; lead <= 7; ++lead)
        EXPECT_EQ(Computed(f, *pb, *pb, lead, true, false), (Lists{{}, {}, {}, {labels[lead] + "325476"}})) << lead;
}

TEST(FalseCourseHeads, CambridgeMajorFirstLead)
{
    auto cam = Built(CambridgeMajor, 8);
    TBellFCH f;
    const Lists got = Computed(f, *cam, *cam, 1, false, false);
    EXPECT_EQ(f.InCount, 2);
    EXPECT_EQ(f.OutCount, 5);
    EXPECT_EQ(f.SplitInCount, 12);
    EXPECT_EQ(f.SplitOutCount, 10);
    const Lists expected{
        {"46253", "43265"},
        {"32456", "43256", "24356", "63452", "25436"},
        {"235476", "345276", "725436", "365724", "375642", "527634", "273645", "562734", "425376", "365472",
         "327456", "523476"},
        {"325476", "645273", "274563", "637542", "736524", "346275", "256743", "726354", "657243", "234765"},
    };
    EXPECT_EQ(got, expected);
}

TEST(FalseCourseHeads, PlainBobRoyalIsClear)
{
    auto pb = Built("x1x1x1x1x1 LH12", 10);
    TBellFCH f;
    for (int lead = 1; lead <= pb->LeadsInCourse(); ++lead)
        for (int setting = 0; setting < 4; ++setting)
            EXPECT_EQ(Computed(f, *pb, *pb, lead, setting & 1, setting & 2), Lists{}) << lead << " " << setting;
}

TEST(FalseCourseHeads, GrandsireTriplesFindsOneCourseHeadInTwoLeads)
{
    // On seven bells only the treble and the seventh are fixed; 54362 is false in leads 3 and
    // 4 of the course, two entries with labels and one without.
    auto gt = Built("3.1.7.1.7.1.7.1.7.1.7.1.7.1", 7);
    TBellFCH f;
    struct Case {
        int lead;
        bool withLead, old;
        Texts out;
    };
    const Case cases[] = {
        {1, false, false, {"34265", "54362"}},
        {1, true, false, {"L4-34265", "L3-54362", "L4-54362"}},
        {1, true, true, {"42365 V4", "64325 V3", "64325 V4"}},
        {2, false, false, {"54362"}},
        {2, true, false, {"L3-54362"}},
        {2, true, true, {"64325 V3"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Computed(f, *gt, *gt, c.lead, c.withLead, c.old), (Lists{{}, c.out, {}, {}})) << c.lead;
}

TEST(FalseCourseHeads, OneStoreNeverMatchesARowWithItselfTwoStoresDo)
{
    auto pb = Built(PlainBobMajor, 8);
    auto copy = Built(PlainBobMajor, 8);
    TBellFCH f;
    EXPECT_EQ(Computed(f, *pb, *copy, 1, true, false), (Lists{{"L1-23456"}, {}, {}, {"L1-325476"}}));
    EXPECT_EQ(Computed(f, *pb, *copy, 1, false, false), (Lists{{"23456"}, {}, {}, {"325476"}}));
    EXPECT_EQ(Computed(f, *pb, *pb, 1, true, false), (Lists{{}, {}, {}, {"L1-325476"}}));

    // A plain course that rings rounds twice is false against itself in its own course.
    auto twice = Built("--18", 8);
    EXPECT_EQ(Computed(f, *twice, *twice, 1, false, false), (Lists{{"23456"}, {}, {}, {"325476"}}));
}

TEST(FalseCourseHeads, LeadLabelsAreAsWideAsTheLastLead)
{
    struct Case {
        std::string pn;
        int bells;
        int lead;
        bool old;
        Texts in;
    };
    const Case cases[] = {
        // Plain Bob Cinques: ten leads.
        {"E.1.E.1.E.1.E.1.E.1.E LH12E", 11, 1, false, {"L01-23456"}},
        {"E.1.E.1.E.1.E.1.E.1.E LH12E", 11, 5, false, {"L05-23456"}},
        {"E.1.E.1.E.1.E.1.E.1.E LH12E", 11, 10, false, {"L10-23456"}},
        {"E.1.E.1.E.1.E.1.E.1.E LH12E", 11, 10, true, {"23456 V10"}},
        {"E.1.E.1.E.1.E.1.E.1.E LH12E", 11, 1, true, {"23456 V1"}},
        // A two-change lead on sixteen whose course is 105 leads.
        {"27D.16AB", 16, 1, false, {"L001-23456", "L022-35264", "L043-56342", "L064-64523", "L085-42635"}},
        {"27D.16AB", 16, 10, false, {"L010-23456", "L031-35264", "L052-56342", "L073-64523", "L094-42635"}},
        {"27D.16AB", 16, 105, false, {"L021-35264", "L042-56342", "L063-64523", "L084-42635", "L105-23456"}},
        {"27D.16AB", 16, 105, true, {"42635 V21", "64523 V42", "56342 V63", "35264 V84", "23456 V105"}},
    };
    TBellFCH f;
    for (const auto &c : cases) {
        auto a = Built(c.pn, c.bells);
        auto b = Built(c.pn, c.bells);
        EXPECT_EQ(Computed(f, *a, *b, c.lead, true, c.old), (Lists{c.in, {}, {}, {}})) << c.pn << " lead " << c.lead;
    }
    auto long16 = Built("27D.16AB", 16);
    EXPECT_EQ(long16->LeadsInCourse(), 105);
    EXPECT_EQ(Computed(f, *long16, *long16, 105, true, false),
              (Lists{{"L021-35264", "L042-56342", "L063-64523", "L084-42635"}, {}, {}, {}}));
}

namespace {

// A course made up row by row: one change a lead, so that each row is a lead of its own.
std::unique_ptr<TBellStore> CourseOf(int bells, const std::vector<Row> &rows)
{
    auto s = std::make_unique<TBellStore>();
    s->Bells = bells;
    s->Built = true;
    s->LeadLength = 1;
    s->RowCount = static_cast<int>(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) s->Rows[i] = rows[i];
    s->Rows[rows.size()] = Row::Rounds();
    return s;
}

// Rounds on eight bells with bells 2 to 7 in the order given.
Row Major(const std::array<int8_t, 6> &middle)
{
    Row r = Row::Rounds();
    for (int p = 2; p <= 7; ++p) r[p] = middle[static_cast<size_t>(p - 2)];
    return r;
}

bool EvenRow(const Row &r, int bells)
{
    int inversions = 0;
    for (int i = 1; i <= bells; ++i)
        for (int j = i + 1; j <= bells; ++j) inversions += r[i] > r[j];
    return inversions % 2 == 0;
}

} // namespace

TEST(FalseCourseHeads, SixtyEntriesStayWholeSixtyOneBecomeOneLine)
{
    auto rounds = Built("1234567890", 10); // one lead: rounds
    ASSERT_EQ(rounds->LeadsInCourse(), 1);
    TBellFCH f;
    for (int size : {59, 60, 61, 80}) {
        auto course = CourseOf(10, std::vector<Row>(static_cast<size_t>(size), Row::Rounds()));
        Texts expected;
        for (int m = 1; m <= std::min(size, 60); ++m) expected.push_back((m < 10 ? "L0" : "L") + std::to_string(m) + "-23456");
        if (size > 60) expected = {"60+ FCHs"};
        EXPECT_EQ(Computed(f, *rounds, *course, 1, true, false), (Lists{expected, {}, {}, {}})) << size;
        // Without labels the sixty finds are one course head.
        EXPECT_EQ(Computed(f, *rounds, *course, 1, false, false), (Lists{{"23456"}, {}, {}, {}})) << size;
    }

    // Unlabelled split finds: the course rows are different even rows with the seventh away
    // from home, and each is its own course head read backwards. One odd row besides goes
    // to its own list, which the overflow leaves alone.
    auto major = Built("12345678", 8);
    std::vector<Row> splitRows;
    std::array<int8_t, 6> middle{2, 3, 4, 5, 6, 7};
    while (std::next_permutation(middle.begin(), middle.end()) && splitRows.size() < 61) {
        const Row r = Major(middle);
        if (r[7] != 7 && EvenRow(r, 8)) splitRows.push_back(r);
    }
    ASSERT_EQ(splitRows.size(), 61u);
    const Row odd = Major({3, 2, 4, 5, 6, 7});
    for (size_t size : {60u, 61u}) {
        std::vector<Row> rows(splitRows.begin(), splitRows.begin() + static_cast<std::ptrdiff_t>(size));
        rows.push_back(odd);
        auto course = CourseOf(8, rows);
        Texts expected;
        for (size_t i = 0; i < size; ++i) {
            std::string head(6, ' ');
            for (int p = 2; p <= 7; ++p) head[static_cast<size_t>(rows[i][p] - 2)] = BellChars[p - 1];
            expected.push_back(head);
        }
        if (size > 60) expected = {"60+ FCHs"};
        const Lists got = Computed(f, *major, *course, 1, false, false);
        EXPECT_EQ(got, (Lists{{}, {"32456"}, expected, {}})) << size;
        EXPECT_EQ(f.SplitInCount, size > 60 ? 1 : 60);
    }
}

TEST(FalseCourseHeads, EachCallStandsAlone)
{
    // One object, asked about leads and methods in turn, answers each call as a fresh one
    // would: nothing of an earlier call's lists or of an earlier method's course is used.
    auto cam = Built(CambridgeMajor, 8);
    auto pb = Built(PlainBobMajor, 8);
    TBellFCH f;
    std::vector<std::pair<const TBellStore *, int>> calls;
    for (int lead = 1; lead <= 7; ++lead) calls.push_back({cam.get(), lead});
    for (int lead = 7; lead >= 1; --lead) calls.push_back({cam.get(), lead});
    calls.push_back({pb.get(), 1});
    calls.push_back({cam.get(), 3});
    for (auto [store, lead] : calls)
        for (int setting = 0; setting < 4; ++setting)
            EXPECT_EQ(Computed(f, *store, *store, lead, setting & 1, setting & 2),
                      Model(*store, *store, lead, setting & 1, setting & 2))
                << store->Notation << " lead " << lead << " setting " << setting;

    // The same store rebuilt with another method, and then with another stage.
    auto s = Built(CambridgeMajor, 8);
    EXPECT_EQ(Computed(f, *s, *s, 1, false, false).SplitIn.size(), 12u);
    s->Notation = PlainBobMajor;
    s->Build();
    EXPECT_EQ(Computed(f, *s, *s, 1, false, false), (Lists{{}, {}, {}, {"325476"}}));
    s->Bells = 10;
    s->Notation = "x1x1x1x1x1 LH12";
    s->Build();
    EXPECT_EQ(Computed(f, *s, *s, 1, false, false), Lists{});
    // A second method's store changed between two calls about the same first method.
    auto other = Built(PlainBobMajor, 8);
    EXPECT_EQ(Computed(f, *cam, *other, 1, true, false), Model(*cam, *other, 1, true, false));
    other->Notation = CambridgeMajor;
    other->Build();
    EXPECT_EQ(Computed(f, *cam, *other, 1, true, false), Model(*cam, *other, 1, true, false));
    EXPECT_EQ(Computed(f, *cam, *other, 1, true, false).In.front(), "L1-23456");
}

TEST(FalseCourseHeads, OutsideThePreconditionsTheListsAreEmpty)
{
    auto pb = Built(PlainBobMajor, 8);
    auto royal = Built("x1x1x1x1x1 LH12", 10);
    auto minor = Built("x16x16x16 LH12", 6);
    TBellFCH f;
    f.Compute(*pb, *pb, 1, false, false);
    ASSERT_EQ(f.SplitOutCount, 1);
    struct Case {
        const TBellStore *a, *b;
        int lead;
    };
    const Case cases[] = {
        {pb.get(), royal.get(), 1}, // different stages
        {minor.get(), minor.get(), 1}, // below seven bells
        {pb.get(), pb.get(), 0},
        {pb.get(), pb.get(), 8}, // past the end of the course
    };
    for (const auto &c : cases) {
        f.Compute(*c.a, *c.b, c.lead, true, false);
        EXPECT_EQ(Read(f), Lists{});
        EXPECT_EQ(f.InCount + f.OutCount + f.SplitInCount + f.SplitOutCount, 0);
    }
    EXPECT_EQ(f.GetSplitOutOfCourse(1), "");
    EXPECT_EQ(f.GetInCourse(0), "");
    EXPECT_EQ(f.GetOutOfCourse(61), "");
}

TEST(FalseCourseHeads, AgreesWithThePlainModelAcrossTheLibrary)
{
    const auto methods = ReadCouncilLibrary(ORVANE_DATA_DIR);
    if (methods.empty()) GTEST_SKIP() << "no method library at " << CouncilLibraryPath(ORVANE_DATA_DIR);

    // A spread of methods of every stage from 7 to 16, each against itself in every setting
    // and against the next method of its stage as the inter-method sheet asks.
    std::map<int, std::vector<const CouncilMethod *>> byStage;
    for (const auto &m : methods)
        if (m.bells >= 7) byStage[m.bells].push_back(&m);
    TBellFCH f;
    auto a = std::make_unique<TBellStore>();
    auto b = std::make_unique<TBellStore>();
    int compared = 0, withFinds = 0, overflowed = 0;
    for (const auto &[bells, list] : byStage) {
        const size_t step = std::max<size_t>(1, list.size() / (bells == 8 ? 60 : 15));
        for (size_t i = 0; i + 1 < list.size(); i += step) {
            a->Bells = b->Bells = bells;
            a->Notation = list[i]->places;
            b->Notation = list[i + 1]->places;
            a->Build();
            b->Build();
            if (a->RowCount > 640 || b->RowCount > 640) continue;
            for (int lead = 1; lead <= a->LeadsInCourse(); ++lead) {
                for (int setting = 0; setting < 4; ++setting) {
                    const Lists want = Model(*a, *a, lead, setting & 1, setting & 2);
                    ASSERT_EQ(Computed(f, *a, *a, lead, setting & 1, setting & 2), want)
                        << list[i]->name << " lead " << lead << " setting " << setting;
                    withFinds += want != Lists{};
                    overflowed += !want.In.empty() && want.In[0] == "60+ FCHs";
                }
                for (int setting = 0; setting < 4; ++setting)
                    ASSERT_EQ(Computed(f, *a, *b, lead, setting & 1, setting & 2), Model(*a, *b, lead, setting & 1, setting & 2))
                        << list[i]->name << " against " << list[i + 1]->name << " lead " << lead << " setting " << setting;
                ++compared;
            }
        }
    }
    EXPECT_GT(compared, 1000);
    EXPECT_GT(withFinds, 100);
    std::printf("leads compared: %d, settings with finds: %d, overflowed: %d\n", compared, withFinds, overflowed);
}
