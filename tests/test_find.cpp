// The find-similar-methods dialog: its place-option tables, acceptable lead heads, notation,
// and whole searches over a small library folder, stopped and failing part-way as well.
#include "FileSizeLimit.h"
#include "QtTestApp.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <time.h>

#include "A_Funcs.h"
#include "BuiltStore.h"
#include "C_BellCard.h"
#include "C_BellFind.h"
#include "C_BellOptions.h"
#include "CommandGuard.h"
#include "G_Funcs.h"
#include "Messages.h"
#include "TempLibrary.h"
#include "U_Find.h"
#include "U_ImportMeths.h"

ORVANE_QT_TEST_APP("test_find");

namespace {

struct Rec {
    std::string bells, name, places, group;
    bool operator==(const Rec &o) const
    {
        return bells == o.bells && name == o.name && places == o.places && group == o.group;
    }
};

std::string ReadBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A search: the base method, the side of the treble whose work is kept, places made right or
// not, and the group.
struct Search {
    const char *pn;
    int bells;
    bool keepAbove;
    bool rightPlaces;
    const char *group;
    bool itself = true; // a whole search finds the base method itself
};

std::string Named(const Search &c) { return std::string(c.pn) + (c.keepAbove ? " above " : " below ") + c.group; }

// The Plain Bob lead heads of each stage, rounds left out, in course order.
const std::map<int, std::vector<std::string>> PlainBobLeadHeads = {
    {4, {"1342", "1423"}},
    {6, {"135264", "156342", "164523", "142635"}},
    {8, {"13527486", "15738264", "17856342", "18674523", "16482735", "14263857"}},
};

class Find : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int k = 1; k <= MaxCards; ++k) {
            Cards[static_cast<size_t>(k)] = std::make_unique<TBellCard>();
            Cards[static_cast<size_t>(k)]->CreateParts();
        }
        CurrentCard = 1;
        DefaultOptions = std::make_unique<TBellOptions>();
        OpenListStale = false;
        dlg = std::make_unique<TfrmFind>();
    }
    void TearDown() override
    {
        dlg.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (auto &c : Cards) c.reset();
        CurrentCard = 0;
        DefaultOptions.reset();
        EXPECT_EQ(boxes.Unanswered(), 0);
    }

    // The current card shows the method; the dialog opens on it.
    void Base(const std::string &name, const std::string &pn, int bells)
    {
        TBellStore &s = *Cards[1]->Store;
        s.Bells = bells;
        s.Name = name;
        s.Notation = pn;
        s.Build();
        dlg->FormActivate();
    }
    void Stage(int bells) { Base("Stage Only", bells % 2 ? "3.1.3.1.3.1" : "x1x1 LH2", bells); }

    void FillMain(const std::vector<Rec> &recs)
    {
        lib.Data->OpenTables("MAIN");
        TDbfTable &t = lib.Data->dbfMethods;
        for (const Rec &r : recs) {
            t.ClearRecord();
            t.SetField("bells", r.bells);
            t.SetField("name", r.name);
            t.SetField("places", r.places);
            t.SetField("group", r.group);
            t.AppendRec();
        }
        lib.Data->CloseTables();
    }
    std::vector<Rec> FindLibrary()
    {
        lib.Data->OpenTables("FIND_LIB");
        TDbfTable &t = lib.Data->dbfMethods;
        std::vector<Rec> out;
        for (t.First(); !t.Eof(); t.Skip(1))
            out.push_back({AllTrim(t.GetField("bells")), AllTrim(t.GetField("name")), AllTrim(t.GetField("places")),
                           AllTrim(t.GetField("group"))});
        lib.Data->CloseTables();
        return out;
    }
    std::string FindFile() const { return lib.Folder + "/Find_Lib.dbf"; }
    std::vector<std::string> Row(int r)
    {
        std::vector<std::string> out;
        for (int c = 1; c <= 15; ++c) {
            out.push_back(dlg->PlaceOption(r, c));
            if (out.back() == "Z") break;
        }
        return out;
    }
    void ChooseGroup(const char *g) { dlg->cboGroup->setCurrentText(QString::fromLatin1(g)); }
    // The dialog on the search's base method, with its choices.
    void Choose(const Search &c)
    {
        Base("Base", c.pn, c.bells);
        dlg->SetTypeIndex(c.keepAbove ? 0 : 1);
        dlg->chkRightPlaces->setChecked(c.rightPlaces);
        ChooseGroup(c.group);
    }
    std::string Text(QLabel *l) { return l->text().toStdString(); }

    TempLibrary lib;
    Messages::Catcher boxes;
    std::unique_ptr<TfrmFind> dlg;
};

using Strings = std::vector<std::string>;

TEST_F(Find, GroupListsByStage)
{
    const std::map<int, QStringList> lists = {
        {4, {"ALL", "A", "F", "G", "M"}},
        {5, {"ALL", "P", "Q", "R", "S"}},
        {6, {"ALL", "A", "B", "E", "F", "G", "H", "L", "M"}},
        {7, {"ALL", "P", "Q", "R", "S"}},
        {8, {"ALL", "A", "B", "C", "D", "E", "F", "G", "H", "J", "K", "L", "M"}},
    };
    for (const auto &[bells, want] : lists) {
        Stage(bells);
        QStringList got;
        for (int i = 0; i < dlg->cboGroup->count(); ++i) got << dlg->cboGroup->itemText(i);
        EXPECT_EQ(got, want) << bells;
        EXPECT_EQ(dlg->cboGroup->currentIndex(), 0);
    }
}

TEST_F(Find, PlaceOptionTablesFollowTheStage)
{
    struct Case {
        int bells;
        bool keepAbove;
        int row;
        Strings want;
    };
    const std::vector<Case> cases = {
        // Places below the treble.
        {4, true, 4, {"1", "3", "Z"}},
        {6, true, 4, {"1", "3", "123", "Z"}},
        {5, true, 5, {"", "12", "14", "34", "Z"}},
        {6, true, 5, {"", "12", "14", "34", "1234", "Z"}},
        {6, true, 1, {"", "Z"}},
        {8, true, 8, {"1", "3", "5", "7", "123", "125", "127", "145", "147", "167", "345", "347", "367", "567", "Z"}},
        // Places above the treble, even stages.
        {4, false, 1, {"", "34", "Z"}},
        {4, false, 2, {"4", "Z"}},
        {4, false, 4, {"", "Z"}},
        {4, false, 6, {"", "Z"}},
        {6, false, 1, {"", "34", "36", "56", "3456", "Z"}},
        {6, false, 2, {"4", "6", "Z"}},
        {6, false, 4, {"6", "Z"}},
        {8, false, 1, {"", "34", "36", "56", "3456", "38", "58", "3458", "Z"}},
        {8, false, 2, {"4", "6", "8", "456", "Z"}},
        {8, false, 3, {"", "58", "56", "Z"}},
        {8, false, 4, {"6", "8", "Z"}},
        {8, false, 6, {"8", "Z"}},
        // Odd stages.
        {5, false, 1, {"3", "5", "345", "Z"}},
        {5, false, 2, {"", "45", "Z"}},
        {5, false, 3, {"5", "Z"}},
        {5, false, 5, {"", "Z"}},
        {7, false, 1, {"3", "5", "345", "7", "Z"}},
        {7, false, 2, {"", "45", "47", "Z"}},
        {7, false, 5, {"7", "Z"}},
        {7, false, 8, {"Z"}},
    };
    for (const Case &c : cases) {
        Stage(c.bells);
        dlg->BuildPlaceOptions(c.keepAbove);
        EXPECT_EQ(Row(c.row), c.want) << c.bells << (c.keepAbove ? " below, row " : " above, row ") << c.row;
    }
}

TEST_F(Find, AcceptableLeadHeadsByGroup)
{
    struct Case {
        int bells;
        const char *group;
        const char *want;
    };
    const std::vector<Case> cases = {
        {4, "ALL", "1342,1423"},
        {4, "M", "1423"},
        {6, "ALL", "135264,156342,164523,142635"},
        {6, "E", "164523"},
        {6, "H", "156342"},
        {8, "ALL", "13527486,15738264,17856342,18674523,16482735,14263857"},
        // Bell 3 in 2nds place comes first in the course, so G never reaches bell 8.
        {8, "G", "13527486"},
        {8, "K", "18674523"},
        {8, "F", "14263857"},
        {5, "ALL", "13524,14253,13452,15234,14532,15423,12453,12534,13425,14235"},
        {5, "P", "13524"},
        {5, "S", "14253"},
        {7, "ALL", "1352746,1426375"},
        {7, "R", "1352746"},
        {7, "Q", "1426375"},
    };
    for (const Case &c : cases) {
        Stage(c.bells);
        ChooseGroup(c.group);
        dlg->BuildLeadHeads();
        EXPECT_EQ(dlg->GetLeadHeads(), c.want) << c.bells << " " << c.group;
    }
}

TEST_F(Find, NotationInLibraryForm)
{
    struct Case {
        Strings places;
        const char *kind;
        const char *want;
    };
    const std::vector<Case> cases = {
        {{"", "18", "", "18"}, "LH2", "-1-1 LH2"},
        {{"18", "12", "1458", "38"}, "LH1", "1.2.45.3 LH1"},
        {{"12", "", "1458", ""}, "LH2", "2-45- LH2"},
        {{"8", "", "", "1"}, "LH1", "8--1 LH1"},
    };
    Base("Plain Bob Major", "x18x18x18x18 LH12", 8);
    ASSERT_EQ(dlg->GetHalfLead(), 8);
    for (const Case &c : cases) {
        Base("Short", "x1x1 LH2", 8); // half lead of 4
        for (int i = 1; i <= 4; ++i) dlg->Change(i).Places = c.places[static_cast<size_t>(i - 1)];
        std::string n;
        dlg->BuildNotation(c.kind, n);
        EXPECT_EQ(n, c.want);
    }
}

// An independent model of the search from Plain Bob Minor with the work above the treble kept
// and places made right: changes 1, 3 and 5 are crosses, 2 is 16, and only changes 4 and 6
// vary, each with its row of the table and 6ths place kept.
std::vector<std::string> ModelPlainBobMinor(bool lh2, bool lh1)
{
    const Strings c4 = {"1", "3", "23"};
    const Strings c6 = {"1", "3", "5", "23", "25", "45", "345"};
    std::vector<std::string> out;
    for (const auto &a : c4)
        for (const auto &b : c6)
            for (const char *kind : {"LH2", "LH1"}) {
                if ((kind[2] == '2' && !lh2) || (kind[2] == '1' && !lh1)) continue;
                const std::string pn = "-1-" + a + "-" + b + " " + kind;
                auto s = Built(pn, 6);
                const auto &heads = PlainBobLeadHeads.at(6);
                if (std::find(heads.begin(), heads.end(), s->RowText(s->LeadLength)) != heads.end()) out.push_back(pn);
            }
    return out;
}

TEST_F(Find, SearchFromPlainBobMinorStoresEveryAcceptableMethodOnce)
{
    FillMain({{"0", "OV_Method_Library", "Test", ""}, {"6", "Plain Bob Minor", "-1-1-1 LH2", "A"},
              {"8", "Plain Bob Major", "-1-1-1-1 LH2", "A"}});
    Base("Plain Bob Minor", "x16x16x16 LH12", 6);
    dlg->show();
    QCoreApplication::processEvents();
    dlg->butOK->click();

    const auto found = FindLibrary();
    const auto model = ModelPlainBobMinor(true, true);
    ASSERT_FALSE(model.empty());
    std::set<std::string> want(model.begin(), model.end()), got;
    int unknown = 0;
    for (const Rec &r : found) {
        EXPECT_TRUE(got.insert(r.places).second) << "twice: " << r.places;
        EXPECT_EQ(r.bells, "6");
        std::string msg;
        CheckPlaceNotation(r.places, 6, msg);
        EXPECT_EQ(msg, "") << r.places;
        auto s = Built(r.places, 6);
        EXPECT_TRUE(s->Symmetric) << r.places;
        EXPECT_EQ(s->LibPlaces, r.places);
        EXPECT_EQ(r.group, s->Group) << r.places;
        if (r.places == "-1-1-1 LH2") {
            EXPECT_EQ(r.name, "Plain Bob Minor");
        } else {
            EXPECT_EQ(r.name, "#" + StrZero(++unknown, 6) + " Unknown Method");
        }
    }
    EXPECT_EQ(got, want);
    ASSERT_FALSE(found.empty());
    // Depth first from the base method's own options: the base method comes first.
    EXPECT_EQ(found.front(), (Rec{"6", "Plain Bob Minor", "-1-1-1 LH2", "A"}));

    // Rejected: 12 at change 3 once, 12, 14, 34 and 1234 at change 5 for each of the three
    // options of change 4; and 21 half leads with two lead ends each.
    EXPECT_EQ(Text(dlg->lblChecked), "55");
    EXPECT_EQ(Text(dlg->lblFound), std::to_string(found.size()));
    EXPECT_EQ(Text(dlg->lblTotals1),
              std::to_string(found.size() - 1) + " New Methods and 1 Existing Methods");
    EXPECT_FALSE(dlg->lblTotals1->isHidden());
    EXPECT_FALSE(dlg->lblTotals2->isHidden());
    EXPECT_TRUE(OpenListStale);
    EXPECT_TRUE(dlg->butOK->isEnabled());
    EXPECT_FALSE(dlg->butStop->isEnabled());
    EXPECT_TRUE(dlg->butCancel->isEnabled());
    EXPECT_FALSE(std::filesystem::exists(TTableRewrite::WorkFileFor(FindFile())));
    EXPECT_TRUE(boxes.Boxes().empty());

    // A group tries its own lead end only, and the next search starts the library afresh and
    // its unknown methods from #000001 again.
    OpenListStale = false;
    ChooseGroup("A");
    dlg->butOK->click();
    const auto groupA = FindLibrary();
    const auto modelA = ModelPlainBobMinor(true, false);
    std::vector<std::string> wantA;
    for (const auto &pn : modelA)
        if (Built(pn, 6)->Group == "A") wantA.push_back(pn);
    std::vector<std::string> gotA;
    for (const Rec &r : groupA) gotA.push_back(r.places);
    EXPECT_EQ(std::set<std::string>(gotA.begin(), gotA.end()), std::set<std::string>(wantA.begin(), wantA.end()));
    EXPECT_EQ(gotA.size(), wantA.size());
    for (const Rec &r : groupA) EXPECT_EQ(r.group, "A");
    if (groupA.size() > 1) {
        EXPECT_EQ(groupA[1].name, "#000001 Unknown Method");
    }
    EXPECT_EQ(Text(dlg->lblChecked), "34");
    EXPECT_TRUE(OpenListStale);
}

TEST_F(Find, StopKeepsTheMethodsSoFarAndANewSearchStartsAfresh)
{
    // Long enough (some 700,000 steps) for the window to be let in while it runs.
    Base("Cambridge Surprise Major", "x38x14x1258x36x14x58x16x78 LH12", 8);
    dlg->show();
    QCoreApplication::processEvents();
    dlg->chkRightPlaces->setChecked(false);
    dlg->butOK->click();
    const size_t whole = FindLibrary().size();
    ASSERT_GT(whole, 5u);

    // Stop is pressed while the search lets the window in, once the first method is in.
    QTimer clicker;
    clicker.setInterval(0);
    QObject::connect(&clicker, &QTimer::timeout, [&] {
        if (dlg->butStop->isEnabled() && dlg->FoundCount() > 0) dlg->butStop->click();
    });
    clicker.start();
    dlg->butOK->click();
    clicker.stop();
    const auto stopped = FindLibrary();
    EXPECT_LT(stopped.size(), whole);
    ASSERT_FALSE(stopped.empty());
    // The figures shown are the exact ones, however seldom they were painted on the way.
    EXPECT_EQ(Text(dlg->lblFound), CommaNumber(static_cast<int64_t>(stopped.size())));
    EXPECT_EQ(Text(dlg->lblChecked), CommaNumber(dlg->Checked()));
    EXPECT_FALSE(dlg->lblTotals1->isHidden());
    EXPECT_TRUE(dlg->butOK->isEnabled());
    EXPECT_FALSE(dlg->butStop->isEnabled());

    dlg->butOK->click();
    EXPECT_EQ(FindLibrary().size(), whole);
}

TEST_F(Find, AWriteFailurePartWayLeavesTheLastSearchWhole)
{
    Base("Plain Bob Minor", "x16x16x16 LH12", 6);
    dlg->show();
    QCoreApplication::processEvents();
    dlg->butOK->click();
    const auto before = FindLibrary();
    ASSERT_GE(before.size(), 3u);
    const std::string bytes = ReadBytes(FindFile());

    std::vector<std::string> order;
    CommandGuard::SetCloseTables([&] {
        order.push_back("close");
        lib.Data->CloseTables();
    });
    CommandGuard::SetEndProgram([&] { order.push_back("end"); });
    {
        // Room for the new library's header and two methods: the third fails.
        TFileSizeLimit limit(161 + 2 * 163);
        dlg->butOK->click();
    }
    CommandGuard::SetCloseTables(nullptr);
    CommandGuard::SetEndProgram(nullptr);
    ASSERT_FALSE(boxes.Boxes().empty());
    EXPECT_EQ(boxes.Boxes().back().kind, Messages::Kind::Halted);
    EXPECT_EQ(order, (std::vector<std::string>{"close", "end"}));
    EXPECT_EQ(ReadBytes(FindFile()), bytes);
    EXPECT_EQ(FindLibrary(), before);
    EXPECT_FALSE(std::filesystem::exists(TTableRewrite::WorkFileFor(FindFile())));
    EXPECT_TRUE(dlg->butOK->isEnabled());
    EXPECT_FALSE(dlg->butStop->isEnabled());
    EXPECT_TRUE(dlg->butCancel->isEnabled());
}

TEST_F(Find, ChoicesSurviveCloseOnTheSameStageOnly)
{
    Base("A Method Name Of Exactly Forty Letters..", "x16x16x16 LH12", 6);
    EXPECT_EQ(dlg->pnlMethod->text().toStdString(), "A Method Name Of Exactly Forty Lett...");
    EXPECT_EQ(dlg->TypeIndex(), 0);
    dlg->rgpTypeBelow->setChecked(true);
    ChooseGroup("E");
    dlg->chkRightPlaces->setChecked(false);
    dlg->butCancel->click();

    Base("Cambridge Surprise Minor", "x36x14x12x36x14x56 LH12", 6);
    EXPECT_EQ(dlg->pnlMethod->text().toStdString(), "Cambridge Surprise Minor");
    EXPECT_EQ(dlg->TypeIndex(), 1);
    EXPECT_EQ(dlg->cboGroup->currentText().toStdString(), "E");
    EXPECT_FALSE(dlg->chkRightPlaces->isChecked());

    Base("Plain Bob Major", "x18x18x18x18 LH12", 8);
    EXPECT_EQ(dlg->TypeIndex(), 0);
    EXPECT_EQ(dlg->cboGroup->currentText().toStdString(), "ALL");
    EXPECT_TRUE(dlg->chkRightPlaces->isChecked());
}

TEST_F(Find, PlainBobMajorFirstFindsItself)
{
    FillMain({{"8", "Plain Bob Major", "-1-1-1-1 LH2", "A"}});
    Base("Plain Bob Major", "x18x18x18x18 LH12", 8);
    int ticks = 0;
    QTimer clicker;
    clicker.setInterval(0);
    QObject::connect(&clicker, &QTimer::timeout, [&] {
        if (++ticks == 200 && dlg->butStop->isEnabled()) dlg->butStop->click();
    });
    clicker.start();
    dlg->butOK->click();
    clicker.stop();
    const auto found = FindLibrary();
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found.front(), (Rec{"8", "Plain Bob Major", "-1-1-1-1 LH2", "A"}));
    for (const Rec &r : found) {
        auto s = Built(r.places, 8);
        const auto &heads = PlainBobLeadHeads.at(8);
        EXPECT_NE(std::find(heads.begin(), heads.end(), s->RowText(s->LeadLength)), heads.end()) << r.places;
        EXPECT_EQ(r.group, s->Group) << r.places;
    }
}

// Whatever the base method and the choices, every stored method is a sound symmetric method
// on the stage with the base method's work on the kept side of the treble, an acceptable lead
// head and the group that the method store gives it, and none is stored twice.
TEST_F(Find, EveryStoredMethodKeepsTheBaseWorkAndAnAcceptableLeadHead)
{
    const std::vector<Search> cases = {
        {"5.1.5.1.5 LH125", 5, true, true, "ALL"},
        {"5.1.5.1.5 LH125", 5, false, false, "ALL"},
        {"x16x16x16 LH12", 6, false, true, "ALL"},
        {"x36x14x12x36x14x56 LH12", 6, true, false, "ALL"},
        {"x36x14x12x36x14x56 LH12", 6, true, false, "B"},
        {"x36x14x12x36x14x56 LH12", 6, false, false, "ALL"},
        {"x14x14 LH12", 4, true, false, "ALL"},
        {"x14x14 LH12", 4, false, false, "ALL"},
        {"7.1.7.1.7.1.7 LH127", 7, false, true, "ALL"},
        {"x18x18x18x18 LH12", 8, false, true, "ALL"},
        // The treble makes places inside the half lead, with the work below it kept: the
        // places above it are those of the side that the treble leaves free.
        {"-12 LH16", 6, false, true, "ALL"},
        {"-12 LH16", 6, false, false, "ALL"},
        {"5.125 LH1", 5, false, true, "ALL"},
        {"5.125 LH1", 5, false, false, "ALL"},
        // The treble lying at lead leaves the places from 2nds up free, which no row of the
        // table offers: there the base's own places are tried, and with places made right
        // its place in that first change is refused.
        {"14.12", 4, false, true, "ALL", false},
        {"14.12", 4, false, false, "ALL"},
        {"-12 LH16", 6, true, false, "ALL"},
        {"5.125 LH1", 5, true, false, "ALL"},
        {"14.12", 4, true, false, "ALL"},
    };
    const std::map<int, std::string> oddHeads = {
        {5, "13524,14253,13452,15234,14532,15423,12453,12534,13425,14235"}, {7, "1352746,1426375"}};
    for (const Search &c : cases) {
        SCOPED_TRACE(Named(c));
        Choose(c);
        // A long search is cut short: what it stored must be sound all the same.
        bool stopped = false;
        QTimer clicker;
        clicker.setInterval(0);
        QObject::connect(&clicker, &QTimer::timeout, [&] {
            if (dlg->Steps() > 300000 && dlg->butStop->isEnabled()) {
                dlg->butStop->click();
                stopped = true;
            }
        });
        clicker.start();
        dlg->butOK->click();
        clicker.stop();

        const auto base = Built(c.pn, c.bells);
        const auto found = FindLibrary();
        EXPECT_EQ(Text(dlg->lblFound), CommaNumber(static_cast<int64_t>(found.size())));
        if (c.itself && !stopped) {
            EXPECT_TRUE(std::any_of(found.begin(), found.end(), [&](const Rec &r) { return r.places == base->LibPlaces; }))
                << "no " << base->LibPlaces;
        }
        std::set<std::string> seen;
        for (const Rec &r : found) {
            EXPECT_TRUE(seen.insert(r.places).second) << "twice: " << r.places;
            std::string msg;
            CheckPlaceNotation(r.places, c.bells, msg);
            ASSERT_EQ(msg, "") << r.places;
            auto s = Built(r.places, c.bells);
            EXPECT_TRUE(s->Symmetric) << r.places;
            EXPECT_EQ(s->LibPlaces, r.places);
            EXPECT_EQ(s->LeadLength, base->LeadLength);
            EXPECT_EQ(r.group, s->Group) << r.places;
            if (std::string(c.group) != "ALL") {
                EXPECT_EQ(r.group, c.group) << r.places;
            }
            const std::string lh = s->RowText(s->LeadLength);
            if (c.bells % 2 == 0) {
                const auto &heads = PlainBobLeadHeads.at(c.bells);
                EXPECT_NE(std::find(heads.begin(), heads.end(), lh), heads.end()) << r.places;
            } else {
                EXPECT_NE(oddHeads.at(c.bells).find(lh), std::string::npos) << r.places;
            }
            // The treble's path and the kept side's places are the base method's.
            int T = 1;
            for (int i = 1; i <= base->LeadLength / 2; ++i) {
                const int New = T + base->GetSwap(i, T);
                EXPECT_EQ(T + s->GetSwap(i, T), New) << r.places << " change " << i;
                auto kept = [&](const std::string &places) {
                    std::string out;
                    for (char p : places) {
                        const int pos = p - '0';
                        if (c.keepAbove ? pos >= New : pos <= New) out += p;
                    }
                    return out;
                };
                EXPECT_EQ(kept(s->GetChange(i)), kept(base->GetChange(i))) << r.places << " change " << i;
                T = New;
            }
            // Lead ends that the search never uses.
            const bool lh2 = r.places.size() >= 4 && r.places.substr(r.places.size() - 4) == " LH2";
            if (c.bells == 5 && lh2) {
                EXPECT_FALSE(s->GetChange(1).back() == '5' && s->GetChange(2).back() == '5') << r.places;
            }
            if (c.bells % 2 == 0 && c.bells > 4 && !lh2 && !s->GetChange(1).empty()) {
                EXPECT_NE(s->GetChange(1).back(), static_cast<char>('0' + c.bells)) << r.places;
            }
        }
    }
}

} // namespace

namespace {

double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Counts the paintings of a widget.
struct PaintCounter : QObject {
    int Paints = 0;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint) ++Paints;
        return false;
    }
};

// Wingrave Alliance Major, work above the treble kept, places anywhere: some 16 million steps.
const char *const LongSearchBase = "x38x14x58x16x12x38x1456x56x78 LH12";

} // namespace

// The window is let in often enough that Stop ends a long search at once: the work the search
// does between two rounds of window messages is measured in the thread's own processor time,
// which other programs on the machine do not stretch.
TEST_F(Find, StopEndsALongSearchAtOnce)
{
    Base("Wingrave Alliance Major", LongSearchBase, 8);
    dlg->show();
    QCoreApplication::processEvents();
    dlg->chkRightPlaces->setChecked(false);
    PaintCounter paints;
    dlg->lblChecked->installEventFilter(&paints);

    std::vector<double> rounds;
    int64_t stepsAtStop = -1;
    QTimer clicker;
    clicker.setInterval(0);
    QObject::connect(&clicker, &QTimer::timeout, [&] {
        if (!dlg->Searching() || stepsAtStop >= 0) return;
        rounds.push_back(ThreadSeconds());
        if (rounds.size() == 25) {
            stepsAtStop = dlg->Steps();
            dlg->butStop->click();
        }
    });
    const auto wallStart = std::chrono::steady_clock::now();
    clicker.start();
    dlg->butOK->click();
    clicker.stop();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();

    ASSERT_EQ(rounds.size(), 25u);
    // Not one step after Stop, and well short of the whole search.
    EXPECT_EQ(dlg->Steps(), stepsAtStop);
    EXPECT_LT(dlg->Steps(), 10000000);
    // Between rounds of window messages inside the search; the first round also waits for the
    // libraries to open, which is not the search's to cut short.
    double longest = 0;
    for (size_t i = 1; i < rounds.size(); ++i) longest = std::max(longest, rounds[i] - rounds[i - 1]);
    EXPECT_LT(longest, 0.050);
    // The count is painted a few times a second at most (and once more at the end).
    EXPECT_LE(paints.Paints, static_cast<int>(wall / 0.040) + 3);
    EXPECT_EQ(Text(dlg->lblChecked), CommaNumber(dlg->Checked()));
    EXPECT_EQ(Text(dlg->lblFound), CommaNumber(static_cast<int64_t>(FindLibrary().size())));
    EXPECT_FALSE(dlg->lblTotals1->isHidden());
}

// Enter presses Find while the dialog is idle and Stop while it searches, wherever the focus
// is among the choices.
TEST_F(Find, EnterFindsWhenIdleAndStopsWhenSearching)
{
    Base("Wingrave Alliance Major", LongSearchBase, 8);
    dlg->show();
    QCoreApplication::processEvents();
    dlg->chkRightPlaces->setChecked(false);
    EXPECT_TRUE(dlg->butOK->isDefault());
    EXPECT_FALSE(dlg->butStop->isDefault());

    bool stopWasDefault = false, findWasDefault = true;
    int64_t stepsAtEnter = -1;
    QTimer presser;
    presser.setInterval(0);
    QObject::connect(&presser, &QTimer::timeout, [&] {
        if (!dlg->Searching() || stepsAtEnter >= 0 || dlg->Steps() < 100000) return;
        stopWasDefault = dlg->butStop->isDefault();
        findWasDefault = dlg->butOK->isDefault();
        stepsAtEnter = dlg->Steps();
        QTest::keyClick(dlg->chkRightPlaces, Qt::Key_Return);
    });
    presser.start();
    QTest::keyClick(dlg->chkRightPlaces, Qt::Key_Return);
    presser.stop();

    ASSERT_GE(stepsAtEnter, 0) << "Enter started no search";
    EXPECT_TRUE(stopWasDefault);
    EXPECT_FALSE(findWasDefault);
    EXPECT_EQ(dlg->Steps(), stepsAtEnter) << "Enter did not stop the search";
    EXPECT_FALSE(FindLibrary().empty());
    EXPECT_FALSE(dlg->lblTotals1->isHidden());
    // Idle again: Find is the default once more, and Enter on the dialog itself searches again.
    EXPECT_TRUE(dlg->butOK->isDefault());
    EXPECT_FALSE(dlg->butStop->isDefault());
    dlg->SetTypeIndex(0);
    Base("Plain Bob Minor", "x16x16x16 LH12", 6);
    QTest::keyClick(dlg.get(), Qt::Key_Enter);
    EXPECT_EQ(Text(dlg->lblChecked), "55");
    EXPECT_TRUE(dlg->isVisible());
}

// The keys of an open group list are the list's: Enter chooses an item and Esc closes the list,
// and neither starts a search or closes the dialog.
TEST_F(Find, EnterAndEscInTheOpenGroupListStayInTheList)
{
    Base("Plain Bob Minor", "x16x16x16 LH12", 6);
    dlg->show();
    QCoreApplication::processEvents();
    dlg->cboGroup->showPopup();
    QCoreApplication::processEvents();
    QAbstractItemView *view = dlg->cboGroup->view();
    QWidget *list = view->window();
    ASSERT_TRUE(list->isVisible());
    QTest::keyClick(view, Qt::Key_Down);
    QTest::keyClick(view, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(dlg->cboGroup->currentText().toStdString(), "A");
    EXPECT_EQ(dlg->Steps(), 0);
    EXPECT_TRUE(dlg->lblTotals1->isHidden());

    dlg->cboGroup->showPopup();
    QCoreApplication::processEvents();
    ASSERT_TRUE(list->isVisible());
    QTest::keyClick(view, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_FALSE(list->isVisible());
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(dlg->result(), 0);
    EXPECT_EQ(dlg->cboGroup->currentText().toStdString(), "A");
    EXPECT_EQ(dlg->Steps(), 0);
}

TEST_F(Find, UnknownMethodNamesStayUniquePastNineHundredThousand)
{
    EXPECT_EQ(TfrmFind::UnknownMethodName(1), "#000001 Unknown Method");
    EXPECT_EQ(TfrmFind::UnknownMethodName(999999), "#999999 Unknown Method");
    EXPECT_EQ(TfrmFind::UnknownMethodName(1000000), "#1000000 Unknown Method");
    EXPECT_EQ(TfrmFind::UnknownMethodName(2376088055), "#2376088055 Unknown Method");
}

// The frames' controls stand inside their frames' lines, below the captions.
TEST_F(Find, ControlsStandInsideTheirFrames)
{
    Base("Plain Bob Minor", "x16x16x16 LH12", 6);
    dlg->show();
    QCoreApplication::processEvents();
    for (QGroupBox *box : {dlg->rgpType, dlg->grpOptions, dlg->grpResults}) {
        const QRect inside = box->contentsRect();
        for (QWidget *w : box->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (w->isHidden()) continue;
            EXPECT_TRUE(inside.contains(w->geometry()))
                << w->objectName().toStdString() << " in " << box->objectName().toStdString();
        }
    }
    // The frames, and the totals below them, stand clear of each other and of the buttons.
    EXPECT_FALSE(dlg->rgpType->geometry().intersects(dlg->grpOptions->geometry()));
    EXPECT_FALSE(dlg->grpOptions->geometry().intersects(dlg->grpResults->geometry()));
    EXPECT_FALSE(dlg->grpResults->geometry().intersects(dlg->lblTotals1->geometry()));
    EXPECT_LE(dlg->lblTotals2->geometry().bottom(), dlg->butOK->geometry().top());
}

// Bastow Little Bob Minor with the work below the treble kept: at the second change the treble
// makes 2nds, which leaves 3rds to 6ths to the table's sets for that side ("", 34, 36, 56, 3456).
// 3456 with 12 makes no change at all, so it is counted and refused like every other rejected
// candidate.
TEST_F(Find, ATreblePlaceLeavesTheFreeSideToTheTable)
{
    const Strings sets = {"", "34", "36", "56", "3456"};
    auto tidy = [](std::string S) {
        if (S.size() > 1 && S.back() == '6') S.pop_back();
        if (S.size() > 1 && S.front() == '1') S.erase(0, 1);
        return S;
    };
    auto acceptable = [](const std::string &pn) {
        auto s = Built(pn, 6);
        const auto &heads = PlainBobLeadHeads.at(6);
        return std::find(heads.begin(), heads.end(), s->RowText(s->LeadLength)) != heads.end();
    };
    for (const bool right : {true, false}) {
        SCOPED_TRACE(right ? "places made right" : "places anywhere");
        Base("Bastow Little Bob Minor", "-12 LH16", 6);
        dlg->SetTypeIndex(1);
        dlg->chkRightPlaces->setChecked(right);
        dlg->butOK->click();

        std::set<std::string> want;
        for (const std::string &first : sets) {
            if (right && !first.empty()) continue;
            for (const std::string &second : sets) {
                if (second == "3456") continue;
                if (std::any_of(second.begin(), second.end(), [&](char p) { return first.find(p) != std::string::npos; }))
                    continue;
                const std::string half = first.empty() ? "-" + tidy("12" + second) : tidy(first) + "." + tidy("12" + second);
                for (const char *kind : {" LH2", " LH1"}) {
                    if (kind[3] == '1' && !first.empty() && first.back() == '6') continue;
                    if (acceptable(half + kind)) want.insert(half + kind);
                }
            }
        }
        std::set<std::string> got;
        for (const Rec &r : FindLibrary()) got.insert(r.places);
        EXPECT_EQ(got, want);
        EXPECT_TRUE(got.count("-2 LH1")) << "Bastow itself";
        // Refused at the first change: the four sets with places when they must be made right.
        // At the second: 3456, and each set sharing a place with the first change's. Two lead
        // ends for each half lead.
        EXPECT_EQ(dlg->Checked(), right ? 4 + 1 + 4 * 2 : 35);
    }
}

// The search without the dialog: the engine's class, given the base method and the choices,
// hands over exactly the methods, in the same order and with the same groups, that the dialog
// stores, and the same counts.
TEST_F(Find, TheEngineSearchFindsWhatTheDialogStores)
{
    const std::vector<Search> cases = {
        {"x16x16x16 LH12", 6, true, true, "ALL"},
        {"x16x16x16 LH12", 6, true, true, "A"},
        {"x36x14x12x36x14x56 LH12", 6, false, false, "ALL"},
        {"5.1.5.1.5 LH125", 5, true, true, "ALL"},
        {"-12 LH16", 6, false, false, "ALL"},
        {"14.12", 4, false, false, "ALL"},
        {"x18x18x18x18 LH12", 8, false, true, "ALL"},
        {"x38x14x1258x36x14x58x16x78 LH12", 8, false, true, "G"},
    };
    for (const Search &c : cases) {
        SCOPED_TRACE(Named(c));
        Choose(c);
        dlg->butOK->click();
        std::vector<std::pair<std::string, std::string>> stored;
        for (const Rec &r : FindLibrary()) stored.emplace_back(r.places, r.group);
        ASSERT_FALSE(stored.empty());

        TBellFind finder;
        finder.RightPlaces = c.rightPlaces;
        std::vector<std::pair<std::string, std::string>> handed;
        int64_t calls = 0;
        finder.Search(*Cards[1]->Store, c.keepAbove, c.group, [&] { return ++calls > 0; },
                      [&](const std::string &n, const std::string &g) {
                          handed.emplace_back(n, g);
                          return true;
                      });
        EXPECT_EQ(handed, stored);
        EXPECT_EQ(finder.Checked(), dlg->Checked());
        EXPECT_EQ(finder.Steps(), dlg->Steps());
        EXPECT_EQ(finder.FoundCount(), static_cast<int64_t>(stored.size()));
        EXPECT_EQ(calls, finder.Steps() / 256);

        // Without a way to store them, every method found counts as found.
        TBellFind bare;
        bare.RightPlaces = c.rightPlaces;
        bare.Search(*Cards[1]->Store, c.keepAbove, c.group, nullptr, nullptr);
        EXPECT_EQ(bare.FoundCount(), finder.FoundCount());
        EXPECT_EQ(bare.Checked(), finder.Checked());
    }
}

// GoOn is asked every 256 steps, and the step it says no ends the search: not one more step,
// not one more method handed over. A method the caller does not store is not counted.
TEST_F(Find, TheEngineSearchEndsTheMomentItIsToldTo)
{
    Base("Cambridge Surprise Major", "x38x14x1258x36x14x58x16x78 LH12", 8);
    TBellFind whole;
    whole.RightPlaces = false;
    whole.Search(*Cards[1]->Store, true, "ALL", nullptr, nullptr);
    ASSERT_GT(whole.Steps(), 100000);

    TBellFind finder;
    finder.RightPlaces = false;
    std::vector<int64_t> asked;
    int64_t lastSave = -1, saves = 0;
    finder.Search(
        *Cards[1]->Store, true, "ALL",
        [&] {
            asked.push_back(finder.Steps());
            return asked.size() < 40;
        },
        [&](const std::string &, const std::string &) {
            lastSave = finder.Steps();
            return ++saves % 2 == 0; // every other one is not stored
        });
    ASSERT_EQ(asked.size(), 40u);
    for (size_t i = 0; i < asked.size(); ++i) EXPECT_EQ(asked[i], static_cast<int64_t>(256 * (i + 1)));
    EXPECT_EQ(finder.Steps(), 40 * 256);
    EXPECT_GT(saves, 1);
    EXPECT_LE(lastSave, 40 * 256);
    EXPECT_EQ(finder.FoundCount(), saves / 2);
    EXPECT_LT(finder.Checked(), whole.Checked());
}

namespace {

// Counts the clicks of a button.
struct ClickCount {
    int Clicks = 0;
    explicit ClickCount(QPushButton *b) { QObject::connect(b, &QPushButton::clicked, [this] { ++Clicks; }); }
};

} // namespace

// Enter goes where the focus is, as a user presses it: after a search ends, and after Stop, it
// presses Find again, never Help; while a search runs it presses Stop. A button the user moves
// the focus to takes Enter itself, and the dialog opened again starts on Find.
TEST_F(Find, EnterAfterASearchFindsAgainAndNeverOpensHelp)
{
    Base("Plain Bob Minor", "x16x16x16 LH12", 6);
    dlg->show();
    dlg->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get(), 10000)) << "the dialog never became the active window";
    ClickCount finds(dlg->butOK), stops(dlg->butStop), helps(dlg->butHelp);
    auto enter = [] {
        QWidget *w = QApplication::focusWidget();
        ASSERT_NE(w, nullptr) << "no widget has the focus";
        QTest::keyClick(w, Qt::Key_Return);
    };
    EXPECT_EQ(QApplication::focusWidget(), dlg->butOK);

    // A search that runs to its end.
    enter();
    EXPECT_EQ(finds.Clicks, 1);
    EXPECT_EQ(Text(dlg->lblChecked), "55");
    EXPECT_EQ(QApplication::focusWidget(), dlg->butOK);
    EXPECT_EQ(dlg->focusWidget(), dlg->butOK);
    enter();
    EXPECT_EQ(finds.Clicks, 2);
    EXPECT_EQ(helps.Clicks, 0);

    // Searches long enough to be stopped with Enter, which then has the focus on Stop; should
    // Enter miss Stop, Stop is clicked a while later so that the test ends all the same.
    Base("Wingrave Alliance Major", LongSearchBase, 8);
    dlg->chkRightPlaces->setChecked(false);
    std::vector<QWidget *> focusWhileSearching;
    std::vector<int64_t> stepsAtEnter;
    size_t searches = 0;
    QTimer presser;
    presser.setInterval(0);
    QObject::connect(&presser, &QTimer::timeout, [&] {
        if (!dlg->Searching()) return;
        if (stepsAtEnter.size() < searches && dlg->Steps() > 50000) {
            focusWhileSearching.push_back(QApplication::focusWidget());
            stepsAtEnter.push_back(dlg->Steps());
            if (QApplication::focusWidget()) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        }
        if (dlg->Steps() > 3000000 && dlg->butStop->isEnabled()) dlg->butStop->click();
    });
    presser.start();
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i == 0 ? "Enter on Find" : "Enter after Stop");
        QWidget *w = QApplication::focusWidget();
        ASSERT_EQ(w, dlg->butOK);
        ++searches;
        QTest::keyClick(w, Qt::Key_Return);
        EXPECT_EQ(finds.Clicks, 3 + i);
        ASSERT_EQ(stepsAtEnter.size(), static_cast<size_t>(i + 1));
        EXPECT_EQ(focusWhileSearching.back(), dlg->butStop);
        EXPECT_EQ(dlg->Steps(), stepsAtEnter.back()) << "Enter did not stop the search";
        EXPECT_EQ(stops.Clicks, i + 1);
        EXPECT_EQ(QApplication::focusWidget(), dlg->butOK);
        EXPECT_EQ(helps.Clicks, 0);
    }
    presser.stop();

    // The user moves the focus to Help during a search: it stays there, and Enter is Help's.
    QTimer mover;
    mover.setInterval(0);
    QObject::connect(&mover, &QTimer::timeout, [&] {
        if (dlg->Searching()) dlg->butHelp->setFocus(Qt::TabFocusReason);
    });
    Base("Cambridge Surprise Major", "x38x14x1258x36x14x58x16x78 LH12", 8);
    dlg->chkRightPlaces->setChecked(false);
    mover.start();
    dlg->butOK->click();
    mover.stop();
    ASSERT_EQ(QApplication::focusWidget(), dlg->butHelp);
    const int findsBefore = finds.Clicks;
    enter();
    EXPECT_EQ(helps.Clicks, 1);
    EXPECT_EQ(finds.Clicks, findsBefore);

    // Closed with the focus on Help and opened again: the focus is on Find.
    QTest::keyClick(dlg->butHelp, Qt::Key_Escape);
    ASSERT_FALSE(dlg->isVisible());
    dlg->show();
    dlg->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get(), 10000));
    EXPECT_EQ(QApplication::focusWidget(), dlg->butOK);
    enter();
    EXPECT_EQ(finds.Clicks, findsBefore + 1);
    EXPECT_EQ(helps.Clicks, 1);
}
