// The dBase table layer: order and seeks on the library tags, the WHILE scope, deleted
// records, zap and pack, the code page, exclusive use, damaged files and the repair of a
// torn append. Expected orders are worked out by hand from the keys.
#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>
#include <map>
#include <optional>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "CodePage850.h"
#include "DbfRewrite.h"
#include "DbfTable.h"
#include "Delimited.h"
#include "dbf_support.h"
#include "ImportFiles.h"
#include "LockedElsewhere.h"

namespace {

const std::vector<std::string> MethodLayout = {"bells, C, 2, 0", "name, C, 60, 0", "places, C, 98, 0", "group, C, 2, 0"};
const std::vector<TDbfTag> MethodTagList = {
    {"NAME", "bells + Upper(name)"},
    {"PLACES", "bells + Upper(places)"},
    {"GRPNAME", "bells + Upper(group + name)"},
    {"GRPPLACES", "bells + Upper(left(group + places,98))"},
};

void OpenMethods(TDbfTable &t, const std::string &path, const std::vector<TDbfTag> &tags = MethodTagList)
{
    t.FieldList = MethodLayout;
    t.Tags = tags;
    t.SetDbfFileName(path);
    t.SetActive(true);
}

void Add(TDbfTable &t, const std::string &bells, const std::string &name, const std::string &places = "", const std::string &group = "")
{
    t.ClearRecord();
    t.SetField("bells", bells);
    t.SetField("name", name);
    t.SetField("places", places);
    t.SetField("group", group);
    t.AppendRec();
}

// A methods table at Path of three records, M0 to M2 on eight bells.
void WriteThreeMethods(const std::string &path)
{
    TDbfTable t;
    OpenMethods(t, path);
    for (int i = 0; i < 3; ++i) Add(t, "8 ", "M" + std::to_string(i));
}

// Another process opening the table: 1 when it finds it in use, 10 plus the number of records
// when it opens it, 2 on any other error.
int OtherProcessOpens(const std::string &path)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        int code = 2;
        try {
            TDbfTable c;
            c.FieldList = MethodLayout;
            c.SetDbfFileName(path);
            c.SetActive(true);
            code = 10 + c.RecordCount();
        } catch (const EDbfError &e) {
            code = e.Code == TDbfErrorCode::InUse ? 1 : 2;
        }
        ::_exit(code);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Writes Bytes as the methods table at Path and opens it, which must be refused without a
// change: the error it was refused with (none, and a failure, where it opened). Afterwards the
// table is closed and the file holds Bytes still.
std::optional<EDbfError> RefusedOpening(const std::string &path, const std::string &bytes, const std::string &what)
{
    WriteBytes(path, bytes);
    TDbfTable t;
    std::optional<EDbfError> refused;
    try {
        OpenMethods(t, path);
        ADD_FAILURE() << what << ": opened";
    } catch (const EDbfError &e) {
        refused = e;
    }
    EXPECT_FALSE(t.Active()) << what;
    EXPECT_EQ(ReadBytes(path), bytes) << what << ": the file was changed";
    return refused;
}

std::string Trimmed(const TDbfTable &t, const std::string &field)
{
    std::string s = t.GetField(field);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Record numbers in the controlling order from the current record to the end (or scope).
std::vector<int> Walk(TDbfTable &t)
{
    std::vector<int> out;
    for (int guard = 0; !t.Eof() && guard < 1000; ++guard) {
        out.push_back(t.RecNo());
        t.Skip(1);
    }
    return out;
}

std::vector<int> InOrder(TDbfTable &t, const std::string &tag)
{
    t.SetOrderToTag(tag);
    t.First();
    return Walk(t);
}

template <class F>
TDbfErrorCode ErrorOf(F &&f)
{
    try {
        f();
    } catch (const EDbfError &e) {
        return e.Code;
    }
    ADD_FAILURE() << "no table error";
    return TDbfErrorCode::Open;
}

// A small Main library: the header and six methods, in this record order.
class Library : public ::testing::Test {
protected:
    TempFolder dir;
    TDbfTable t;
    void SetUp() override
    {
        OpenMethods(t, dir / "Methods.dbf");
        Add(t, "0", "OV_Method_Library", "built 16/12/2026");          // 1
        Add(t, "8 ", "Plain Bob Major", "-18-18-18-18 LH12", "A");    // 2
        Add(t, "8 ", "Plain Bob", "x18x18", "A");                     // 3
        Add(t, "6 ", "Plain Bob Minor", "-16-16-16 LH12", "A");       // 4
        Add(t, "8 ", "Kent Treble Bob Major", "34-34.18-12-18-12-18 LH18", "A"); // 5
        Add(t, "10", "Plain Bob Royal", "-10-10-10-10-10 LH12", "A"); // 6
        Add(t, "8 ", "Yorkshire Surprise Major", "-38-14-58-16-12-38-14-78 LH12", "B"); // 7
    }
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Code page

TEST(CodePage850, KnownLettersMapBothWays)
{
    struct Case {
        unsigned latin1, oem;
    } cases[] = {
        {0xE9, 0x82}, // e acute
        {0xC7, 0x80}, // C cedilla
        {0xFC, 0x81}, // u umlaut
        {0xE2, 0x83}, // a circumflex
        {0xA3, 0x9C}, // pound sign
        {0xDF, 0xE1}, // sharp s
        {0xFF, 0x98}, // y umlaut
        {0xA0, 0xFF}, // no-break space
        {'A', 'A'},
        {' ', ' '},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(static_cast<unsigned char>(Latin1ToOem(static_cast<char>(c.latin1))), c.oem) << std::hex << c.latin1;
        EXPECT_EQ(static_cast<unsigned char>(OemToLatin1(static_cast<char>(c.oem))), c.latin1) << std::hex << c.oem;
    }
}

TEST(CodePage850, EveryByteComesBackUnchanged)
{
    std::vector<bool> seen(256, false);
    for (int b = 0; b < 256; ++b) {
        const auto oem = static_cast<unsigned char>(Latin1ToOem(static_cast<char>(b)));
        EXPECT_FALSE(seen[oem]) << "two bytes map to " << int(oem);
        seen[oem] = true;
        EXPECT_EQ(static_cast<unsigned char>(OemToLatin1(static_cast<char>(oem))), b);
    }
}

TEST(CodePage850, TableStoresOemAndReadsLatin1)
{
    TempFolder dir;
    {
        TDbfTable t;
        OpenMethods(t, dir / "Methods.dbf");
        Add(t, "6 ", "Caf\xE9 Surprise Minor", "x16", "A");
        EXPECT_EQ(Trimmed(t, "name"), "Caf\xE9 Surprise Minor");
        // The key is in the file's code page too: a seek in Latin-1 finds it.
        t.SetOrderToTag("NAME");
        EXPECT_TRUE(t.FindExact("6 CAF\xE9 SURPRISE MINOR"));
    }
    const RawDbf raw = ReadRawDbf(dir / "Methods.dbf");
    ASSERT_TRUE(raw.Ok);
    EXPECT_EQ(raw.Field(0, 1).substr(0, 4), "Caf\x82");

    // A file written elsewhere with 0x82 reads as e acute.
    std::string bytes = ReadBytes(dir / "Methods.dbf");
    const auto at = bytes.find("Caf\x82");
    bytes.replace(at, 4, "\x82t\x82 ");
    WriteBytes(dir / "Methods.dbf", bytes);
    TDbfTable t;
    OpenMethods(t, dir / "Methods.dbf");
    EXPECT_EQ(Trimmed(t, "name"), "\xE9t\xE9  Surprise Minor");
}

// ---------------------------------------------------------------------------------------------
// Order

TEST(TableOrder, StagesSortAsTextWithTheHeaderFirst)
{
    TempFolder dir;
    TDbfTable t;
    OpenMethods(t, dir / "Methods.dbf");
    const char *stages[] = {"9 ", "16", "0", "4 ", "10", "12", "8 ", "5 ", "11", "13", "6 ", "14", "7 ", "15"};
    for (const char *s : stages) Add(t, s, "X");
    t.SetOrderToTag("NAME");
    t.First();
    std::vector<std::string> seen;
    while (!t.Eof()) {
        seen.push_back(t.GetField("bells"));
        t.Skip(1);
    }
    const std::vector<std::string> expected = {"0 ", "10", "11", "12", "13", "14", "15", "16", "4 ", "5 ", "6 ", "7 ", "8 ", "9 "};
    EXPECT_EQ(seen, expected);
}

TEST(TableOrder, EqualKeysStayInRecordOrderThroughAReplace)
{
    TempFolder dir;
    TDbfTable t;
    OpenMethods(t, dir / "Methods.dbf");
    Add(t, "8 ", "PLAIN BOB", "a");
    Add(t, "6 ", "OTHER", "b");
    Add(t, "8 ", "Plain Bob", "c");
    Add(t, "8 ", "plain bob", "d");
    EXPECT_EQ(InOrder(t, "NAME"), (std::vector<int>{2, 1, 3, 4}));
    // The same when the tag is built whole, at a re-index or the next opening.
    t.Reindex();
    EXPECT_EQ(InOrder(t, "NAME"), (std::vector<int>{2, 1, 3, 4}));
    t.SetActive(false);
    t.SetActive(true);
    EXPECT_EQ(InOrder(t, "NAME"), (std::vector<int>{2, 1, 3, 4}));
    // Rewriting a record with the same key must not move it behind its equals.
    t.Go(1);
    t.SetField("places", "changed");
    t.ReplaceRec();
    EXPECT_EQ(InOrder(t, "NAME"), (std::vector<int>{2, 1, 3, 4}));
    // A changed key moves the record.
    t.Go(4);
    t.SetField("name", "ALPHA");
    t.ReplaceRec();
    EXPECT_EQ(InOrder(t, "NAME"), (std::vector<int>{2, 4, 1, 3}));
    // Without a tag the order is the file's.
    EXPECT_EQ(InOrder(t, ""), (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(Library, HeaderComesFirstInEveryTag)
{
    for (const auto &tag : MethodTagList) {
        t.SetOrderToTag(tag.Name);
        t.First();
        EXPECT_EQ(t.RecNo(), 1) << tag.Name;
    }
    EXPECT_EQ(InOrder(t, "NAME"), (std::vector<int>{1, 6, 4, 5, 3, 2, 7}));
    EXPECT_EQ(InOrder(t, "GRPNAME"), (std::vector<int>{1, 6, 4, 5, 3, 2, 7}));
}

TEST_F(Library, KeyLengthsFollowTheExpressions)
{
    const std::pair<const char *, int> cases[] = {{"NAME", 62}, {"PLACES", 100}, {"GRPNAME", 64}, {"GRPPLACES", 100}};
    for (const auto &[tag, length] : cases) {
        t.SetOrderToTag(tag);
        EXPECT_EQ(t.KeyLength(), length) << tag;
    }
}

TEST_F(Library, FieldsReadPaddedToTheirWidthByNameInAnyCase)
{
    t.Go(3);
    EXPECT_EQ(t.GetField("name"), "Plain Bob" + std::string(51, ' '));
    EXPECT_EQ(t.GetField("NAME"), t.GetField("Name"));
    EXPECT_EQ(t.GetField("Bells"), "8 ");
    EXPECT_EQ(t.RecordCount(), 7);
}

// ---------------------------------------------------------------------------------------------
// Seeks

TEST_F(Library, SeeksOnTheNameTag)
{
    t.SetOrderToTag("NAME");
    struct Case {
        const char *kind;
        std::string key;
        bool found;
        bool eof;
        int recNo; // the record current afterwards, or whose fields the buffer holds at Eof
    } cases[] = {
        {"exact", "8 PLAIN BOB", true, false, 3},
        {"exact", "8 PLAIN BOB" + std::string(30, ' '), true, false, 3},
        {"exact", "8 PLAIN BOB MAJOR", true, false, 2},
        {"exact", "8 PLAIN BO", false, true, 7},
        {"exact", "8 plain bob", false, true, 7}, // callers pass upper case
        {"prefix", "8 ", true, false, 5},
        {"prefix", "8 PLAIN BOB", true, false, 3},
        {"prefix", "8 PLAIN BOB M", true, false, 2},
        {"prefix", "10", true, false, 6},
        {"prefix", "9 ", false, true, 7},
        {"near", "8 PLAIN", true, false, 3},
        {"near", "8 PLAIN C", false, false, 7},
        {"near", "7 ", false, false, 5},
        {"near", "8 Z", false, true, 7},
        {"near", "", true, false, 1},
    };
    for (const auto &c : cases) {
        const std::string kind = c.kind;
        const bool found = kind == "exact" ? t.FindExact(c.key) : kind == "prefix" ? t.Find(c.key) : t.FindNear(c.key);
        EXPECT_EQ(found, c.found) << kind << " " << c.key;
        EXPECT_EQ(t.Eof(), c.eof) << kind << " " << c.key;
        if (!c.eof) {
            EXPECT_EQ(t.RecNo(), c.recNo) << kind << " " << c.key;
        } else {
            // After a failed seek the buffer holds the last record in tag order.
            EXPECT_EQ(Trimmed(t, "name"), "Yorkshire Surprise Major") << kind << " " << c.key;
        }
    }
}

TEST_F(Library, PreviousFromTheEndLandsOnTheLastRecord)
{
    t.SetOrderToTag("NAME");
    EXPECT_FALSE(t.FindNear("8 Z"));
    ASSERT_TRUE(t.Eof());
    t.Skip(-1);
    ASSERT_FALSE(t.Eof());
    EXPECT_EQ(t.RecNo(), 7);

    t.First();
    while (!t.Eof()) t.Skip(1);
    EXPECT_EQ(t.RecNo(), 8); // past the last
    t.Skip(-1);
    EXPECT_EQ(t.RecNo(), 7);
    t.Skip(-1);
    EXPECT_EQ(t.RecNo(), 2);

    // Back from the first record stays there.
    t.First();
    t.Skip(-1);
    EXPECT_TRUE(t.Bof());
    EXPECT_EQ(t.RecNo(), 1);
}

TEST_F(Library, KeysAreCutToOneHundredAndLeftCutsTheGroupPlaces)
{
    const std::string places(98, '1');
    Add(t, "8 ", "Long", places, "Z"); // 8
    t.SetOrderToTag("PLACES");
    EXPECT_TRUE(t.FindExact("8 " + places + "X")); // 101 characters: the 100 first count
    EXPECT_EQ(t.RecNo(), 8);
    t.SetOrderToTag("GRPPLACES");
    EXPECT_TRUE(t.FindExact("8 Z " + places.substr(0, 96)));
    EXPECT_EQ(t.RecNo(), 8);
    t.SetOrderToTag("GRPNAME");
    EXPECT_TRUE(t.Find("8 B "));
    EXPECT_EQ(t.RecNo(), 7);
}

TEST(TableSeeks, CallsTagsKeepLetterCase)
{
    TempFolder dir;
    TDbfTable c;
    c.FieldList = {"bells, C, 2, 0", "call_ref, C, 2, 0", "name, C, 20, 0", "places, C, 20, 0", "lines, C, 10, 0"};
    c.Tags = {{"REF", "Bells + Call_Ref"}, {"NAME", "Bells + Name"}};
    c.SetDbfFileName(dir / "Calls.dbf");
    c.SetActive(true);
    const char *rows[][3] = {{"8 ", "02", "Single"}, {"8 ", "01", "Bob"}, {"0", "", "OV_Calls_Library"}};
    for (const auto &r : rows) {
        c.ClearRecord();
        c.SetField("Bells", r[0]);
        c.SetField("Call_Ref", r[1]);
        c.SetField("Name", r[2]);
        c.AppendRec();
    }
    EXPECT_EQ(InOrder(c, "REF"), (std::vector<int>{3, 2, 1}));
    c.SetOrderToTag("NAME");
    EXPECT_TRUE(c.FindExact("8 Bob"));
    EXPECT_FALSE(c.FindExact("8 BOB"));
    c.SetOrderToTag("REF");
    EXPECT_EQ(c.KeyLength(), 4);
    EXPECT_TRUE(c.FindExact("8 02"));
    EXPECT_EQ(Trimmed(c, "name"), "Single");
}

// ---------------------------------------------------------------------------------------------
// The WHILE scope

TEST_F(Library, ScopeEndsTheBlockAndStepsBackIntoIt)
{
    Add(t, "9 ", "Grandsire Caters", "3.1.9.1.9", "P"); // 8
    t.SetOrderToTag("NAME");
    ASSERT_TRUE(t.Find("8 "));
    t.SetWhileTo(TDbfScope("Bells", "8 "));
    EXPECT_EQ(Walk(t), (std::vector<int>{5, 3, 2, 7}));
    t.Skip(-1);
    EXPECT_EQ(t.RecNo(), 7);

    t.SetOrderToTag("GRPNAME");
    t.SetWhileTo({});
    ASSERT_TRUE(t.Find("8 A "));
    t.SetWhileTo(TDbfScope("Bells", "8 ").And("Group", "A "));
    EXPECT_EQ(Walk(t), (std::vector<int>{5, 3, 2}));

    // Removing the scope lets the walk run on to the end of the table.
    t.SetWhileTo({});
    ASSERT_TRUE(t.Find("8 B "));
    EXPECT_EQ(Walk(t), (std::vector<int>{7, 8}));
}

TEST_F(Library, ScopeFalseAtTheCurrentRecordIsTheEndAtOnce)
{
    t.SetOrderToTag("NAME");
    t.Go(4); // 6 bells
    t.SetWhileTo(TDbfScope("Bells", "8 "));
    EXPECT_TRUE(t.Eof());

    // A value is data, not text of a condition: a quote inside it matches nothing.
    t.SetWhileTo({});
    ASSERT_TRUE(t.Find("8 "));
    t.SetWhileTo(TDbfScope("Bells", "8\" .Or. .T."));
    EXPECT_TRUE(t.Eof());

    EXPECT_EQ(ErrorOf([&] { t.SetWhileTo(TDbfScope("Stage", "8 ")); }), TDbfErrorCode::NoField);
}

// ---------------------------------------------------------------------------------------------
// Deleting, replacing, zap and pack

TEST_F(Library, DeletedRecordsAreCountedButHidden)
{
    t.Go(3);
    t.DeleteRec();
    EXPECT_EQ(t.RecordCount(), 7);
    EXPECT_EQ(t.RecNo(), 3);
    EXPECT_EQ(InOrder(t, "NAME"), (std::vector<int>{1, 6, 4, 5, 2, 7}));
    EXPECT_FALSE(t.FindExact("8 PLAIN BOB"));
    EXPECT_TRUE(t.Find("8 PLAIN BOB"));
    EXPECT_EQ(t.RecNo(), 2);
    EXPECT_EQ(ErrorOf([&] { t.Go(3); }), TDbfErrorCode::DeletedRecord);
    EXPECT_EQ(InOrder(t, ""), (std::vector<int>{1, 2, 4, 5, 6, 7}));

    // Deleted everywhere: First finds the end.
    for (int r : {1, 2, 4, 5, 6, 7}) {
        t.Go(r);
        t.DeleteRec();
    }
    t.First();
    EXPECT_TRUE(t.Eof());
}

TEST_F(Library, ReplaceNeedsACurrentRecord)
{
    t.SetOrderToTag("NAME");
    EXPECT_FALSE(t.Find("9 "));
    EXPECT_EQ(ErrorOf([&] { t.ReplaceRec(); }), TDbfErrorCode::NotOnRecord);
    EXPECT_EQ(ErrorOf([&] { t.DeleteRec(); }), TDbfErrorCode::NotOnRecord);

    t.Zap();
    EXPECT_EQ(ErrorOf([&] { t.ReplaceRec(); }), TDbfErrorCode::NotOnRecord);
}

TEST_F(Library, OtherMisusesAreTableErrors)
{
    EXPECT_EQ(ErrorOf([&] { t.Find("8 "); }), TDbfErrorCode::NoIndex);
    EXPECT_EQ(ErrorOf([&] { t.SetOrderToTag("NOSUCH"); }), TDbfErrorCode::NoTag);
    EXPECT_EQ(ErrorOf([&] { t.GetField("stage"); }), TDbfErrorCode::NoField);
    EXPECT_EQ(ErrorOf([&] { t.Go(0); }), TDbfErrorCode::BadRecNo);
    EXPECT_EQ(ErrorOf([&] { t.Go(8); }), TDbfErrorCode::BadRecNo);
    TDbfTable closed;
    EXPECT_EQ(ErrorOf([&] { closed.First(); }), TDbfErrorCode::NotOpen);

    try {
        t.Go(-99);
    } catch (const EDbfError &e) {
        EXPECT_EQ(e.Message, "Record number out of range");
        EXPECT_NE(e.Context.find("Go"), std::string::npos) << e.Context;
        EXPECT_NE(e.Context.find("Methods.dbf"), std::string::npos) << e.Context;
        EXPECT_EQ(e.HaltText(), e.Message + "\r" + e.Context);
    }
}

TEST_F(Library, WithTheHaltOffAFailureChangesNothing)
{
    t.Go(5);
    TDbfTable::SetErrorHalt(false);
    t.Go(-99);
    const bool found = t.Find("8 "); // no tag
    t.SetOrderToTag("NOSUCH");
    TDbfTable::SetErrorHalt(true);
    EXPECT_FALSE(found);
    EXPECT_EQ(t.RecNo(), 5);
    EXPECT_EQ(t.OrderTag(), "");
    EXPECT_TRUE(TDbfTable::ErrorHalt());
}

TEST_F(Library, ZapEmptiesAndTheNextAppendIsRecordOne)
{
    t.Zap();
    EXPECT_EQ(t.RecordCount(), 0);
    EXPECT_TRUE(t.Eof());
    t.First();
    EXPECT_TRUE(t.Eof());
    Add(t, "8 ", "Cambridge Surprise Major", "x38x14x1258x36x14x58x16x78 LH12", "B");
    EXPECT_EQ(t.RecNo(), 1);
    t.SetOrderToTag("NAME");
    EXPECT_TRUE(t.FindExact("8 CAMBRIDGE SURPRISE MAJOR"));
    t.SetActive(false);
    const RawDbf raw = ReadRawDbf(dir / "Methods.dbf");
    ASSERT_TRUE(raw.Ok);
    EXPECT_EQ(raw.Count, 1u);
    EXPECT_TRUE(raw.EndsWithMark);
}

TEST_F(Library, PackRenumbersAndRebuildsTheTags)
{
    t.Go(2);
    t.DeleteRec();
    t.Go(4);
    t.DeleteRec();
    t.Pack();
    EXPECT_EQ(t.RecordCount(), 5);
    t.Go(2);
    EXPECT_EQ(Trimmed(t, "name"), "Plain Bob");
    // Old 1, 6, 5, 3, 7 in name order are now 1, 4, 3, 2, 5.
    EXPECT_EQ(InOrder(t, "NAME"), (std::vector<int>{1, 4, 3, 2, 5}));
    t.SetActive(false);
    const RawDbf raw = ReadRawDbf(dir / "Methods.dbf");
    ASSERT_TRUE(raw.Ok);
    ASSERT_EQ(raw.Count, 5u);
    for (size_t r = 0; r < 5; ++r) EXPECT_FALSE(raw.Deleted(r));
    EXPECT_EQ(raw.FileSize, raw.HeaderLen + 5 * raw.RecLen + 1);
}

// ---------------------------------------------------------------------------------------------
// Files: creation, letter case, index files, exclusive use

TEST(TableFiles, CreatedEmptyAsDbaseIVWithCodePage850)
{
    TempFolder dir;
    {
        TDbfTable t;
        OpenMethods(t, dir / "My_Lib.dbf");
        EXPECT_EQ(t.RecordCount(), 0);
        EXPECT_TRUE(t.Eof());
    }
    const RawDbf raw = ReadRawDbf(dir / "My_Lib.dbf");
    ASSERT_TRUE(raw.Ok);
    EXPECT_EQ(raw.Version, 0x03u);
    EXPECT_EQ(raw.Language, 0x02u);
    EXPECT_EQ(raw.IndexFlag, 0u);
    EXPECT_EQ(raw.FieldNames, (std::vector<std::string>{"BELLS", "NAME", "PLACES", "GROUP"}));
    EXPECT_EQ(raw.Widths, (std::vector<int>{2, 60, 98, 2}));
    EXPECT_EQ(raw.HeaderLen, 32u + 4 * 32 + 1);
    EXPECT_EQ(raw.RecLen, 163u);
    EXPECT_TRUE(raw.EndsWithMark);
    EXPECT_FALSE(std::filesystem::exists(dir / "My_Lib.mdx"));
    // Nothing else is left in the folder (no work files).
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path), std::filesystem::directory_iterator()), 1);
}

TEST(TableFiles, BadLayoutsAreRefused)
{
    TempFolder dir;
    struct Case {
        std::vector<std::string> fields;
        std::vector<TDbfTag> tags;
        TDbfErrorCode code;
    } cases[] = {
        {{"bells, X, 2, 0"}, {}, TDbfErrorCode::BadFieldList},
        {{"bells, C, 0, 0"}, {}, TDbfErrorCode::BadFieldList},
        {{"a_very_long_name, C, 2, 0"}, {}, TDbfErrorCode::BadFieldList},
        {{"bells, C, 2, 0", "BELLS, C, 4, 0"}, {}, TDbfErrorCode::BadFieldList},
        {{}, {}, TDbfErrorCode::Create},
        {MethodLayout, {{"X", "bells + stage"}}, TDbfErrorCode::BadTag},
        {MethodLayout, {{"X", "Lower(name)"}}, TDbfErrorCode::BadTag},
        {MethodLayout, {{"X", "bells + "}}, TDbfErrorCode::BadTag},
        {MethodLayout, {{"X", "left(name)"}}, TDbfErrorCode::BadTag},
    };
    int n = 0;
    for (const auto &c : cases) {
        TDbfTable t;
        t.FieldList = c.fields;
        t.Tags = c.tags;
        t.SetDbfFileName(dir / ("T" + std::to_string(n++) + ".dbf"));
        EXPECT_EQ(ErrorOf([&] { t.SetActive(true); }), c.code) << n;
        EXPECT_FALSE(t.Active());
    }
}

TEST(TableFiles, FoundInAnyLetterCase)
{
    TempFolder dir;
    {
        TDbfTable t;
        OpenMethods(t, dir / "METHODS.DBF");
        Add(t, "8 ", "Little Bob Major", "x18x14 LH12", "A");
    }
    TDbfTable t;
    OpenMethods(t, dir / "Methods.dbf");
    EXPECT_EQ(t.RecordCount(), 1);
    EXPECT_FALSE(std::filesystem::exists(dir / "Methods.dbf"));
    EXPECT_TRUE(RemoveFileAnyCase(dir / "methods.mdx") == false);
}

TEST(TableFiles, AStaleIndexGoesWhenTheTableIsWritten)
{
    TempFolder dir;
    {
        TDbfTable t;
        OpenMethods(t, dir / "Methods.dbf");
        Add(t, "8 ", "Little Bob Major", "x18x14 LH12", "A");
    }
    std::string bytes = ReadBytes(dir / "Methods.dbf");
    bytes[28] = 1; // another tool's production index
    WriteBytes(dir / "Methods.dbf", bytes);
    WriteBytes(dir / "Methods.mdx", "old index");
    WriteBytes(dir / "METHODS.MDX", "old index");

    TDbfTable t;
    OpenMethods(t, dir / "Methods.dbf");
    t.SetOrderToTag("NAME");
    EXPECT_TRUE(t.FindExact("8 LITTLE BOB MAJOR"));
    EXPECT_TRUE(std::filesystem::exists(dir / "Methods.mdx")); // only read so far: still matches
    Add(t, "6 ", "Plain Bob Minor", "x16x16x16 LH12", "A");
    EXPECT_FALSE(std::filesystem::exists(dir / "Methods.mdx"));
    EXPECT_FALSE(std::filesystem::exists(dir / "METHODS.MDX"));
    t.SetActive(false);
    EXPECT_EQ(ReadRawDbf(dir / "Methods.dbf").IndexFlag, 0u);
}

TEST(TableFiles, ASecondOpeningIsRefusedHereAndElsewhere)
{
    TempFolder dir;
    TDbfTable a;
    OpenMethods(a, dir / "Calls.dbf", {});
    TDbfTable b;
    b.FieldList = MethodLayout;
    b.SetDbfFileName(dir / "CALLS.DBF");
    EXPECT_EQ(ErrorOf([&] { b.SetActive(true); }), TDbfErrorCode::InUse);

    // 1 when another process finds the table in use, 0 when it opens it.
    auto childOpens = [&]() {
        const int code = OtherProcessOpens(dir / "Calls.dbf");
        return code >= 10 ? 0 : code;
    };
    EXPECT_EQ(childOpens(), 1);
    a.Zap(); // the new file is held as firmly as the old
    EXPECT_EQ(childOpens(), 1);
    a.SetActive(false);
    EXPECT_EQ(childOpens(), 0);
    b.SetActive(true);
    EXPECT_TRUE(b.Active());
}

// Another program holding the table, with flock or with a POSIX record lock (most xBase
// programs, and Samba): the table is in use, and nothing is changed or made beside it. Once
// it lets go, the table opens.
TEST(TableFiles, ATableAnotherProgramHoldsWithAnyKindOfLockIsInUseAndUntouched)
{
    for (const TLockKind kind : EveryLockKind) {
        TempFolder dir;
        const std::string path = dir / "Methods.dbf";
        WriteThreeMethods(path);
        const std::string bytes = ReadBytes(path);
        TLockedElsewhere other(path, kind);
        ASSERT_TRUE(other.Holding()) << other.Why();
        TDbfTable t;
        EXPECT_EQ(ErrorOf([&] { OpenMethods(t, path); }), TDbfErrorCode::InUse) << LockKindName(kind);
        EXPECT_FALSE(t.Active()) << LockKindName(kind);
        EXPECT_EQ(ReadBytes(path), bytes) << LockKindName(kind);
        EXPECT_EQ(FilesIn(dir.Path), std::vector<std::string>{"Methods.dbf"}) << LockKindName(kind);
        other.Release();
        OpenMethods(t, path);
        EXPECT_EQ(t.RecordCount(), 3) << LockKindName(kind);
    }
}

// While the table is open it is held against every kind of lock another program may take:
// once opened, after a zap and a pack (new files), and at every step of a rewrite put in
// place, its work file too. Closed, it is free to all of them.
TEST(TableFiles, AnOpenTableRefusesEveryKindOfLockOfAnotherProgram)
{
    TempFolder dir;
    const std::string path = dir / "Methods.dbf";
    WriteThreeMethods(path);
    TDbfTable t;
    OpenMethods(t, path);
    EXPECT_TRUE(EveryKindOfLockIs(TLockTry::Refused, {path})) << "opened";
    t.Go(2);
    t.DeleteRec();
    t.Pack();
    EXPECT_TRUE(EveryKindOfLockIs(TLockTry::Refused, {path})) << "packed";
    t.Zap();
    EXPECT_TRUE(EveryKindOfLockIs(TLockTry::Refused, {path})) << "zapped";
    Add(t, "8 ", "M0");
    for (const bool fromCopy : {false, true}) {
        std::map<std::string, bool> refused;
        TTableRewrite::SetStepHook(
            [&](const char *step) { refused[step] = EveryKindOfLockIs(TLockTry::Refused, {path}); });
        {
            TTableRewrite rewrite(t, fromCopy);
            Add(rewrite.Work, "6 ", "NEW");
            EXPECT_TRUE(EveryKindOfLockIs(TLockTry::Refused, {path, TTableRewrite::WorkFileFor(path)}))
                << "from a copy: " << fromCopy;
            rewrite.PutInPlace();
        }
        TTableRewrite::SetStepHook(nullptr);
        EXPECT_EQ(refused, (std::map<std::string, bool>{{"before the rename", true}, {"after the rename", true}, {"in place", true}}))
            << "from a copy: " << fromCopy;
        EXPECT_TRUE(EveryKindOfLockIs(TLockTry::Refused, {path})) << "rewritten, from a copy: " << fromCopy;
    }
    t.SetActive(false);
    EXPECT_TRUE(EveryKindOfLockIs(TLockTry::Granted, {path}));
}

// ---------------------------------------------------------------------------------------------
// Damaged files

TEST(TableRepair, CountAndTornTailAreRepairedAtOpening)
{
    TempFolder dir;
    const std::string path = dir / "Methods.dbf";
    WriteThreeMethods(path);
    const std::string good = ReadBytes(path);
    const RawDbf before = ReadRawDbf(path);

    struct Case {
        const char *what;
        std::string bytes;
    } cases[] = {
        {"count one short (header write lost)", [&] { std::string b = good; b[4] = 2; return b; }()},
        {"count lost and end mark gone", [&] { std::string b = good; b[4] = 0; b.pop_back(); return b; }()},
        {"half a record after the end mark", good + std::string(50, 'x')},
        {"a record torn in its first byte", good.substr(0, good.size() - 1) + " "},
    };
    for (const auto &c : cases) {
        WriteBytes(path, c.bytes);
        {
            TDbfTable t;
            OpenMethods(t, path);
            EXPECT_EQ(t.RecordCount(), 3) << c.what;
            t.Go(3);
            EXPECT_EQ(Trimmed(t, "name"), "M2") << c.what;
        }
        EXPECT_EQ(ReadBytes(path).size(), good.size()) << c.what;
        const RawDbf after = ReadRawDbf(path);
        EXPECT_EQ(after.Count, 3u) << c.what;
        EXPECT_TRUE(after.EndsWithMark) << c.what;
        EXPECT_EQ(after.Records, before.Records) << c.what;
    }
}

TEST(TableRepair, DamagedFilesAreRefusedAndLeftAlone)
{
    TempFolder dir;
    const std::string path = dir / "Methods.dbf";
    {
        TDbfTable t;
        OpenMethods(t, path);
        Add(t, "8 ", "Plain Bob Major", "x18x18x18x18 LH12", "A");
    }
    const std::string good = ReadBytes(path);
    auto with = [&](size_t at, std::string bytes) {
        std::string b = good;
        b.replace(at, bytes.size(), bytes);
        return b;
    };
    struct Case {
        const char *what;
        std::string bytes;
        const char *detail;
    } cases[] = {
        {"empty file", "", "cut short"},
        {"header cut short", good.substr(0, 20), "cut short"},
        {"a text file", "0,OV_Method_Library,built,\r\n4,Plain Bob Minimus,x14x14 LH12,A\r\n", "not a dBase IV table"},
        {"memo version", with(0, "\x83"), "not a dBase IV table"},
        {"header longer than the file", with(8, "\xFF\xFF"), "header length"},
        {"header too short for a field", with(8, std::string("\x28\x00", 2)), "header length"},
        {"no end of the descriptors", with(160, "X"), "descriptor"},
        {"no fields", with(32, "\x0D"), "no fields"},
        {"field of width 0", with(32 + 16, std::string("\x00", 1)), "width 0"},
        {"memo field", with(32 + 11, "M"), "type"},
        {"nameless field", with(32, std::string("\x00", 1)), "no proper name"},
        {"field named twice", with(64, std::string("BELLS\x00", 6)), "comes twice"},
        {"record length off", with(10, std::string("\x64\x00", 2)), "record length"},
        {"record flag garbled", with(161, "X"), "record 1 is damaged"},
    };
    for (const auto &c : cases) {
        if (const auto e = RefusedOpening(path, c.bytes, c.what)) {
            EXPECT_EQ(e->Code, TDbfErrorCode::Damaged) << c.what << ": " << e->Context;
            EXPECT_NE(e->Context.find(c.detail), std::string::npos) << c.what << ": " << e->Context;
            EXPECT_NE(e->Context.find("Open"), std::string::npos) << e->Context;
        }
    }
}

// A header that counts records the file no longer holds (appends that a power failure took
// back): the table opens with the whole records it holds, repaired in place, and the repair
// is told once.
TEST(TableRepair, ACountAboveTheRecordsIsRepairedAndToldOnce)
{
    TempFolder dir;
    const std::string path = dir / "Methods.dbf";
    WriteThreeMethods(path);
    const std::string good = ReadBytes(path);
    const RawDbf before = ReadRawDbf(path);
    const size_t recLen = before.RecLen;
    const std::string torn = good.substr(0, good.size() - 1) + std::string(recLen / 2, 'x');
    auto counting = [](std::string b, uint32_t n) {
        PutCount(b, n);
        return b;
    };
    struct Case {
        const char *what;
        std::string bytes;
        const char *counted;
    } cases[] = {
        {"one too many", counting(good, 4), "counted 4 records"},
        {"absurd count", counting(good, 0x7FFFFFFF), "counted 2147483647 records"},
        {"one too many and half a record", counting(torn, 4), "counted 4 records"},
        {"many too many and half a record", counting(torn, 40), "counted 40 records"},
    };
    std::vector<std::string> told;
    // The user is told once the table is wholly open: it can be read while the box is up.
    TDbfTable *opened = nullptr;
    std::string readWhileTold;
    TDbfTable::SetRepairNotice([&](const std::string &text) {
        told.push_back(text);
        if (opened != nullptr && !opened->Eof()) readWhileTold = opened->GetField("name");
    });
    for (const auto &c : cases) {
        WriteBytes(path, c.bytes);
        told.clear();
        readWhileTold.clear();
        for (int opening = 0; opening < 2; ++opening) {
            TDbfTable t;
            opened = &t;
            OpenMethods(t, path);
            opened = nullptr;
            EXPECT_EQ(t.RecordCount(), 3) << c.what;
            t.SetOrderToTag("NAME");
            EXPECT_TRUE(t.FindExact("8 M2")) << c.what;
        }
        ASSERT_EQ(told.size(), 1u) << c.what;
        EXPECT_FALSE(readWhileTold.empty()) << c.what;
        EXPECT_NE(told[0].find(path), std::string::npos) << told[0];
        EXPECT_NE(told[0].find(c.counted), std::string::npos) << told[0];
        EXPECT_NE(told[0].find("now holds 3 records"), std::string::npos) << told[0];
        const RawDbf after = ReadRawDbf(path);
        EXPECT_EQ(after.Count, 3u) << c.what;
        EXPECT_EQ(after.Records, before.Records) << c.what;
        EXPECT_EQ(after.FileSize, good.size()) << c.what;
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path), std::filesystem::directory_iterator()), 1)
            << c.what << ": a work file was left";
    }
    TDbfTable::SetRepairNotice(nullptr);
}

// A table made by another program with other fields is refused before anything is read into
// it or written, naming the first field that differs.
TEST(TableFiles, AnotherFieldLayoutIsRefusedNamingTheField)
{
    TempFolder dir;
    struct Case {
        const char *what;
        std::vector<std::string> fields;
        const char *detail;
    } cases[] = {
        {"a narrower name", {"bells, C, 2, 0", "name, C, 20, 0", "places, C, 98, 0", "group, C, 2, 0"},
         "the field NAME is C 20 where this program has C 60"},
        {"a number for a stage", {"bells, N, 2, 0", "name, C, 60, 0", "places, C, 98, 0", "group, C, 2, 0"},
         "the field BELLS is N 2 where this program has C 2"},
        {"no group", {"bells, C, 2, 0", "name, C, 60, 0", "places, C, 98, 0"}, "the field GROUP (C 2) is missing"},
        {"no places", {"bells, C, 2, 0", "name, C, 60, 0", "group, C, 2, 0"}, "the field PLACES (C 98) is missing"},
        {"one field more", {"bells, C, 2, 0", "name, C, 60, 0", "places, C, 98, 0", "group, C, 2, 0", "notes, C, 10, 0"},
         "the field NOTES is not one of this program's"},
        {"another order", {"name, C, 60, 0", "bells, C, 2, 0", "places, C, 98, 0", "group, C, 2, 0"},
         "field 1 is NAME where this program has BELLS"},
    };
    for (const auto &c : cases) {
        const std::string path = dir / "Methods.dbf";
        std::filesystem::remove(path);
        {
            TDbfTable other;
            other.FieldList = c.fields;
            other.SetDbfFileName(path);
            other.SetActive(true);
            other.ClearRecord();
            other.SetField("name", "PLAIN BOB MAJOR");
            other.AppendRec();
        }
        const std::string bytes = ReadBytes(path);
        TDbfTable t;
        try {
            OpenMethods(t, path);
            ADD_FAILURE() << c.what << ": opened";
        } catch (const EDbfError &e) {
            EXPECT_EQ(e.Code, TDbfErrorCode::Layout) << c.what << ": " << e.Context;
            EXPECT_EQ(e.Message, "Table has another field layout");
            EXPECT_NE(e.Context.find(path), std::string::npos) << e.Context;
            EXPECT_NE(e.Context.find(c.detail), std::string::npos) << c.what << ": " << e.Context;
        }
        EXPECT_FALSE(t.Active());
        EXPECT_EQ(ReadBytes(path), bytes) << c.what << ": the file was changed";
    }
    // Field names match in any letter case, and a component without a field list takes any.
    {
        TDbfTable other;
        other.FieldList = {"Bells, C, 2, 0", "Name, C, 60, 0", "Places, C, 98, 0", "Group, C, 2, 0"};
        other.SetDbfFileName(dir / "Mine.dbf");
        other.SetActive(true);
    }
    TDbfTable same;
    EXPECT_NO_THROW(OpenMethods(same, dir / "Mine.dbf"));
    TDbfTable any;
    any.SetDbfFileName(dir / "Methods.dbf");
    EXPECT_NO_THROW(any.SetActive(true));
}

TEST_F(Library, ATextLongerThanItsFieldIsRefusedNotCut)
{
    t.Go(2);
    const std::string before = t.GetField("name");
    try {
        t.SetField("name", std::string(61, 'N'));
        ADD_FAILURE() << "stored";
    } catch (const EDbfError &e) {
        EXPECT_EQ(e.Code, TDbfErrorCode::TooLong);
        EXPECT_NE(e.Context.find("NAME has 61 characters; the field holds 60"), std::string::npos) << e.Context;
    }
    EXPECT_EQ(t.GetField("name"), before);
    EXPECT_EQ(ErrorOf([&] { t.SetField("bells", "123"); }), TDbfErrorCode::TooLong);
    // Exactly the width, or blanks past it, is no cut.
    t.SetField("name", std::string(60, 'N'));
    EXPECT_EQ(t.GetField("name"), std::string(60, 'N'));
    t.SetField("group", "A    ");
    EXPECT_EQ(t.GetField("group"), "A ");
    t.SetField("name", t.GetField("name") + "   ");
    EXPECT_EQ(t.GetField("name"), std::string(60, 'N'));
}

// ---------------------------------------------------------------------------------------------
// Appending a delimited file

TEST(TableDelimited, AppendsLinesCutToTheFields)
{
    TempFolder dir;
    const std::string csv = dir / "import.csv";
    WriteBytes(csv, "0,OV_Method_Library,\"built 16 Dec, 2026\",\r\n"
                    "6,\"Caf\xE9, Surprise\",x16x16x16 LH12,a\r\n"
                    "8," + std::string(61, 'N') + ",x18,A\r\n"
                    "12,Plain Bob Maximus,x1Tx1T LH12,A\x1A");
    TDbfTable t;
    OpenMethods(t, dir / "ImpMeths.dbf");
    const TDbfAppendResult r = t.AppendFromDelimited(csv);
    EXPECT_TRUE(r.Opened);
    EXPECT_EQ(r.Appended, 4);
    EXPECT_EQ(t.RecordCount(), 4);
    EXPECT_EQ(t.RecNo(), 4); // the last appended is current
    t.Go(1);
    EXPECT_EQ(Trimmed(t, "places"), "built 16 Dec, 2026");
    t.Go(2);
    EXPECT_EQ(t.GetField("bells"), "6 ");
    EXPECT_EQ(Trimmed(t, "name"), "Caf\xE9, Surprise");
    EXPECT_EQ(t.GetField("group"), "a ");
    t.Go(3);
    EXPECT_EQ(t.GetField("name"), std::string(60, 'N'));
    t.Go(4);
    EXPECT_EQ(t.GetField("bells"), "12");
    t.SetOrderToTag("NAME");
    EXPECT_TRUE(t.FindExact("6 CAF\xE9, SURPRISE"));
    EXPECT_EQ(InOrder(t, "NAME"), (std::vector<int>{1, 4, 2, 3}));
    t.SetActive(false);
    EXPECT_EQ(ReadRawDbf(dir / "ImpMeths.dbf").Field(1, 1).substr(0, 4), "Caf\x82");
}

TEST(TableDelimited, AFileThatCannotBeReadIsReportedAndAppendsNothing)
{
    TempFolder dir;
    TDbfTable t;
    OpenMethods(t, dir / "ImpMeths.dbf");
    Add(t, "8 ", "Kept");
    for (const std::string &path : {dir / "missing.csv", dir.Path}) {
        const TDbfAppendResult r = t.AppendFromDelimited(path);
        EXPECT_FALSE(r.Opened) << path;
        EXPECT_FALSE(r.Error.empty()) << path;
        EXPECT_EQ(r.Appended, 0);
        EXPECT_EQ(t.RecordCount(), 1);
    }
}

// The records that lost text, by their index.
static std::vector<size_t> CutRecordsOf(const TDelimitedRead &R)
{
    std::vector<size_t> cut;
    for (size_t k = 0; k < R.CutColumns.size(); ++k)
        if (R.CutColumns[k] != 0) cut.push_back(k);
    return cut;
}

// The delimited reader on its own, columns of width 2, 6 and 4.
TEST(DelimitedReader, LinesQuotesEndMarksAndWidths)
{
    using Rows = std::vector<std::vector<std::string>>;
    struct Case {
        const char *what;
        std::string data;
        Rows records;
        std::vector<size_t> cut;
    } cases[] = {
        {"plain line", "4,Bob,x\n", {{"4", "Bob", "x"}}, {}},
        {"no end at the end", "4,Bob,x", {{"4", "Bob", "x"}}, {}},
        {"CR LF", "a,b\r\nc,d\r\n", {{"a", "b", ""}, {"c", "d", ""}}, {}},
        {"lone CR keeps the next byte", "a,b\rc,d", {{"a", "b", ""}, {"c", "d", ""}}, {}},
        {"LF CR is two line ends", "a\n\rb", {{"a", "", ""}, {"b", "", ""}}, {}},
        {"empty lines give nothing", "\n\r\n\na\n\n", {{"a", "", ""}}, {}},
        {"a line of blanks gives blank values", "   \n", {{"", "", ""}}, {}},
        {"Ctrl+Z at a line start ends the data", "a\n\x1A" "b\n", {{"a", "", ""}}, {}},
        {"Ctrl+Z as the first byte", "\x1A" "a\n", {}, {}},
        {"Ctrl+Z inside a line ends the line", "a,b\x1A" "c,d\n", {{"a", "b", ""}, {"c", "d", ""}}, {}},
        {"quotes protect commas", "1,\"x,y\",z", {{"1", "x,y", "z"}}, {}},
        {"blanks before a value are skipped", " \t a, \"  b\"", {{"a", "  b", ""}}, {}},
        {"blanks after a value stay", "a ,b  ,c", {{"a ", "b  ", "c"}}, {}},
        {"text after the closing quote joins", "1,\"ab\"cd,e", {{"1", "abcd", "e"}}, {}},
        {"a doubled quote gives none", "\"a\"\"b\",c", {{"ab", "c", ""}}, {}},
        {"quote inside a value", "1,ab\"c,d\"e,f", {{"1", "abc,de", "f"}}, {}},
        {"only the first pair protects", "\"a\"x\"b,c\"", {{"ax", "c", ""}}, {{0}}},
        {"an unclosed quote takes the rest", "1,\"a,b,c", {{"1", "a,b,c", ""}}, {}},
        {"missing values are blank", "a", {{"a", "", ""}}, {}},
        {"values past the last are dropped", "a,b,c,d,e", {{"a", "b", "c"}}, {}},
        {"a wide value is cut and reported", "123,b\n1,abcdefg", {{"12", "b", ""}, {"1", "abcdef", ""}}, {0, 1}},
        {"cut blanks are not reported", "1   ,b     \"  \"", {{"1 ", "b     ", ""}}, {}},
        {"a line past 2048 characters", "a," + std::string(2046, ' ') + ",zz", {{"a", "", ""}}, {0}},
        {"a line of 2048 characters", "a," + std::string(2043, ' ') + ",zz", {{"a", "", "zz"}}, {}},
        {"Latin-1 passes untouched", "8,Caf\xE9\n", {{"8", "Caf\xE9", ""}}, {}},
    };
    for (const auto &c : cases) {
        const TDelimitedRead r = ReadDelimited(c.data, {2, 6, 4});
        EXPECT_TRUE(r.Opened);
        EXPECT_EQ(r.Records, c.records) << c.what;
        EXPECT_EQ(CutRecordsOf(r), c.cut) << c.what;
    }
}

TEST(DelimitedReader, WindowsSignsAreReadAsTheirPlainForms)
{
    // The row 0x80 to 0x9F of Windows text, which Latin-1 lacks, byte by byte.
    const char *const plain[32] = {"EUR", "?", "'", "f", "\"", "...", "+", "+", "^", "%0", "S", "<", "OE", "?", "Z", "?",
                                   "?", "'", "'", "\"", "\"", "*", "-", "-", "~", "TM", "s", ">", "oe", "?", "z", "Y"};
    std::string data;
    for (int b = 0x80; b <= 0x9F; ++b) data += "x" + std::string(1, static_cast<char>(b)) + "x\n";
    const TDelimitedRead r = ReadDelimited(data, {10});
    ASSERT_EQ(r.Records.size(), 32u);
    for (int b = 0x80; b <= 0x9F; ++b)
        EXPECT_EQ(r.Records[static_cast<size_t>(b - 0x80)][0], std::string("x") + plain[b - 0x80] + "x") << std::hex << b;
    EXPECT_TRUE(CutRecordsOf(r).empty());

    using Rows = std::vector<std::vector<std::string>>;
    struct Case {
        const char *what;
        std::string data;
        Rows records;
        std::vector<uint64_t> cut;
    } cases[] = {
        {"Latin-1 letters stay", "Caf\xE9,\xA9\xFF", {{"Caf\xE9", "\xA9\xFF"}}, {0}},
        {"smart quotes are characters, not delimiters", "\x93" "a,b\x94,\x84z\x93",
         {{"\"a", "b\""}}, {0}},
        {"a smart quote after a plain one stays in it", "\"\x91x,y\x92\",z", {{"'x,y'", "z"}}, {0}},
        {"the plain form is cut to the column", "ab\x85,x\x99y", {{"ab...", "xTMy"}}, {0}},
        {"and a cut is reported", "abc\x85,\x80\x80", {{"abc..", "EUREU"}}, {3}},
        {"a sign in the leading blanks ends them", "  \x96 a", {{"- a", ""}}, {0}},
    };
    for (const auto &c : cases) {
        const TDelimitedRead cr = ReadDelimited(c.data, {5, 5});
        EXPECT_EQ(cr.Records, c.records) << c.what;
        EXPECT_EQ(cr.CutColumns, c.cut) << c.what;
    }
}

TEST(DelimitedReader, EachRecordKnowsItsLineAndWhichColumnsWereCut)
{
    // Widths 2, 6 and 4. Empty lines give no record but count as lines; a lone CR ends a line;
    // a Ctrl+Z inside a line ends the record, not the line.
    const std::string data = "1,abc,x\r\n"
                             "\r\n"
                             "123,abcdefgh,x\n"
                             "\n"
                             "1,ab,xyzzy\r"
                             "2,b\x1A" "3,c\n"
                             "4,d" + std::string(2046, ' ') + "e\n"
                             "5,e,f" + std::string(2050, ' ') + "g\n";
    const TDelimitedRead r = ReadDelimited(data, {2, 6, 4});
    ASSERT_EQ(r.Records.size(), 7u);
    EXPECT_EQ(r.LineNumbers, (std::vector<int>{1, 3, 5, 6, 6, 7, 8}));
    const uint64_t bells = DelimitedColumnBit(0), name = DelimitedColumnBit(1), places = DelimitedColumnBit(2);
    EXPECT_EQ(r.CutColumns, (std::vector<uint64_t>{0, bells | name, places, 0, 0, name, places}));
    EXPECT_EQ(r.Records[5], (std::vector<std::string>{"4", "d     ", ""}));
    EXPECT_EQ(DelimitedColumnBit(70), DelimitedColumnBit(63));
}

TEST(DelimitedReader, AFileThatCannotBeOpenedIsReported)
{
    const TDelimitedRead r = ReadDelimitedFile("/nonexistent/import.csv", {2, 60});
    EXPECT_FALSE(r.Opened);
    EXPECT_FALSE(r.Error.empty());
    EXPECT_TRUE(r.Records.empty());
}

// Today's files: a byte-order mark, UTF-8 told from Windows text, each read into Latin-1, the
// plain forms before the cut, trailing tabs that are no lost text; columns of width 10 and 5.
TEST(DelimitedReader, Utf8AndWindowsTextAreEachReadIntoLatin1)
{
    using Rows = std::vector<std::vector<std::string>>;
    struct Case {
        const char *what;
        std::string data;
        bool utf8;
        Rows records;
        std::vector<uint64_t> cut;
    } cases[] = {
        {"plain ASCII", "a,b", false, {{"a", "b"}}, {0}},
        {"a byte-order mark is passed over", "\xEF\xBB\xBF" "a,b", true, {{"a", "b"}}, {0}},
        {"a byte-order mark alone", "\xEF\xBB\xBF", true, {}, {}},
        {"a mark before the header's quote", "\xEF\xBB\xBF\"0\",x", true, {{"0", "x"}}, {0}},
        {"valid UTF-8 is UTF-8", "Z\xC3\xBC" "rich,\xC3\xA9", true, {{"Z\xFCrich", "\xE9"}}, {0}},
        {"the same letters as Windows text", "Z\xFC" "rich,\xE9", false, {{"Z\xFCrich", "\xE9"}}, {0}},
        {"UTF-8 signs in their plain forms", "\xE2\x80\x93 \xE2\x80\x94,\xE2\x84\xA2\xE2\x82\xAC", true,
         {{"- -", "TMEUR"}}, {0}},
        {"UTF-8 smart quotes are no delimiters", "\xE2\x80\x9C" "a,b\xE2\x80\x9D,c", true, {{"\"a", "b\""}}, {0}},
        {"letters without a form are ?", "\xC5\x81\xC3\xB3" "d\xC5\xBA,\xF0\x9F\x94\x94", true, {{"?\xF3" "d?", "?"}}, {0}},
        {"UTF-8 control codes of the Latin-1 row are ?", "a\xC2\x85" "b,\xC2\xA0", true, {{"a?b", "\xA0"}}, {0}},
        {"after a mark, what is no UTF-8 is ?", "\xEF\xBB\xBF" "a\xFF" "b,\xC3", true, {{"a?b", "?"}}, {0}},
        {"an overlong form is no UTF-8", "\xC0\xAF,\xC3\xA9", false, {{"\xC0\xAF", "\xC3\xA9"}}, {0}},
        {"a surrogate is no UTF-8", "\xED\xA0\x80,\xC3\xA9", false, {{"\xED\xA0" "EUR", "\xC3\xA9"}}, {0}},
        {"the plain form is cut to the column", "x,\xE2\x84\xA2\xE2\x84\xA2\xE2\x84\xA2", true, {{"x", "TMTMT"}}, {2}},
        {"trailing tabs are no lost text", "abcdefghij\t\t,abcde \t", false, {{"abcdefghij", "abcde"}}, {0}},
        {"leading tabs are skipped, trailing ones kept", "\ta\t,\t b", false, {{"a\t", "b"}}, {0}},
        {"control characters reach the value", std::string("a\0b,\x01\x7F", 6), false, {{std::string("a\0b", 3), "\x01\x7F"}}, {0}},
    };
    for (const auto &c : cases) {
        const TDelimitedRead r = ReadDelimited(c.data, {10, 5});
        EXPECT_EQ(r.Utf8, c.utf8) << c.what;
        EXPECT_EQ(r.Records, c.records) << c.what;
        EXPECT_EQ(r.CutColumns, c.cut) << c.what;
    }

    // In UTF-8 the 2048-character limit counts characters, not bytes.
    std::string u;
    for (int i = 0; i < 2044; ++i) u += "\xC3\xBC";
    std::string l;
    for (int i = 0; i < 2044; ++i) l += "\xFC";
    const TDelimitedRead whole = ReadDelimited("a," + u + ",z", {2, 4096, 4});
    EXPECT_EQ(whole.Records, (Rows{{"a", l, "z"}}));
    EXPECT_EQ(whole.CutColumns, std::vector<uint64_t>{0});
    const TDelimitedRead past = ReadDelimited("a," + u + "\xC3\xBC,z", {2, 4096, 4});
    EXPECT_EQ(past.Records, (Rows{{"a", l + "\xFC", ""}}));
    EXPECT_EQ(past.CutColumns, std::vector<uint64_t>{DelimitedColumnBit(2)});
}

TEST(DelimitedReader, OnlyARegularFileIsRead)
{
    TempFolder dir;
    const std::string pipe = dir / "pipe.csv", link = dir / "zero.csv", file = dir / "file.csv";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", link);
    WriteBytes(file, "0,OV_Method_Library\n");
    std::filesystem::create_symlink(file, dir / "link.csv");
    // Each tried first where a wait or an endless read fails within a bound.
    for (const std::string &path : {link, pipe, std::string("/dev/null"), dir.Path}) {
        ASSERT_TRUE(ReaderRefusesAtOnce(path));
        const TDelimitedRead r = ReadDelimitedFile(path, {2, 60});
        EXPECT_FALSE(r.Opened) << path;
        EXPECT_EQ(r.Error, "not a regular file") << path;
    }
    // A link to a regular file is read.
    const TDelimitedRead r = ReadDelimitedFile(dir / "link.csv", {2, 60});
    EXPECT_TRUE(r.Opened);
    EXPECT_EQ(r.Records, (std::vector<std::vector<std::string>>{{"0", "OV_Method_Library"}}));
}

// ---------------------------------------------------------------------------------------------
// Tables of other writers

// A table whose header declares a code page other than 850 would read garbled, and our appends
// would put a second code page into it: it is refused, naming the code page, and left as it is
// (even a torn tail that an opening would repair). One that declares none is read as ours.
TEST(TableFiles, ATableDeclaringAnotherCodePageIsRefusedUntouched)
{
    TempFolder dir;
    const std::string path = dir / "Methods.dbf";
    WriteThreeMethods(path);
    const std::string good = ReadBytes(path);
    struct Case {
        unsigned char driver;
        const char *named;
    } cases[] = {
        {0x03, "declares code page 1252 (language driver 0x03)"},
        {0x57, "declares code page 1252 (language driver 0x57)"},
        {0x01, "declares code page 437"},
        {0xC8, "declares code page 1250"},
        {0x65, "declares code page 866"},
        {0x9F, "declares an unknown code page (language driver 0x9F)"},
    };
    for (const auto &c : cases) {
        std::string bytes = good;
        bytes[29] = static_cast<char>(c.driver);
        // "BEN MóR COIGACH" as a 1252 writer stores it, and half a record torn off its end.
        bytes.replace(ReadRawDbf(path).HeaderLen + 3, 15, "BEN M\xF3R COIGACH");
        bytes += "8 HALF";
        if (const auto e = RefusedOpening(path, bytes, c.named)) {
            EXPECT_EQ(e->Code, TDbfErrorCode::CodePage) << e->Context;
            EXPECT_EQ(e->Message, "Table has another code page");
            EXPECT_NE(e->Context.find(c.named), std::string::npos) << e->Context;
            EXPECT_NE(e->Context.find(path), std::string::npos) << e->Context;
        }
        EXPECT_EQ(FilesIn(dir.Path), std::vector<std::string>{"Methods.dbf"}) << c.named;
    }
    for (const unsigned char driver : {0x02, 0x00}) {
        std::string bytes = good;
        bytes[29] = static_cast<char>(driver);
        WriteBytes(path, bytes);
        TDbfTable t;
        OpenMethods(t, path);
        EXPECT_EQ(t.RecordCount(), 3) << int(driver);
        t.Go(3);
        EXPECT_EQ(Trimmed(t, "name"), "M2") << int(driver);
    }
}

// Some writers pad a character field with NULs, or end its text with one: the rest of the
// field reads as blanks, in the fields and in the keys.
TEST(TableFiles, CharacterFieldsPaddedWithNulsReadAsBlanks)
{
    TempFolder dir;
    const std::string path = dir / "Methods.dbf";
    WriteThreeMethods(path);
    std::string bytes = ReadBytes(path);
    const RawDbf raw = ReadRawDbf(path);
    auto name = [&](int rec, const std::string &text) {
        bytes.replace(raw.HeaderLen + static_cast<size_t>(rec) * raw.RecLen + 3, 60, text);
    };
    name(0, "PLAIN BOB" + std::string(51, '\0'));
    name(1, std::string("CAMBRIDGE\0SURPRISE", 18) + std::string(42, '\0'));
    name(2, std::string(60, '\0'));
    bytes.replace(raw.HeaderLen + 2 * raw.RecLen + 161, 2, std::string(2, '\0')); // the group
    WriteBytes(path, bytes);

    TDbfTable t;
    OpenMethods(t, path);
    t.Go(1);
    EXPECT_EQ(t.GetField("name"), "PLAIN BOB" + std::string(51, ' '));
    t.Go(2);
    EXPECT_EQ(t.GetField("name"), "CAMBRIDGE" + std::string(51, ' '));
    t.Go(3);
    EXPECT_EQ(t.GetField("name"), std::string(60, ' '));
    EXPECT_EQ(t.GetField("group"), "  ");
    t.SetOrderToTag("NAME");
    EXPECT_TRUE(t.FindExact("8 PLAIN BOB"));
    EXPECT_EQ(t.RecNo(), 1);
    EXPECT_TRUE(t.FindExact("8 CAMBRIDGE"));
    EXPECT_EQ(t.RecNo(), 2);
    EXPECT_EQ(InOrder(t, "NAME"), (std::vector<int>{3, 2, 1}));
}

// ---------------------------------------------------------------------------------------------
// A repair on a full disk

namespace {

// A folder on a file system of its own of Bytes, mounted for the test where the test may
// mount one (as root, with the right to mount); Path is empty where it may not.
struct SmallFileSystem {
    TempFolder Under;
    std::string Path;
    explicit SmallFileSystem(size_t bytes)
    {
        const std::string options = "size=" + std::to_string(bytes);
        if (::mount("tmpfs", Under.Path.c_str(), "tmpfs", 0, options.c_str()) == 0) Path = Under.Path;
    }
    ~SmallFileSystem()
    {
        if (!Path.empty()) ::umount2(Path.c_str(), MNT_DETACH);
    }
};

// Fills the file system that holds Folder, up to its last byte.
void FillUp(const std::string &folder)
{
    const int fd = ::open((folder + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const std::string block(4096, 'f');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    while (::write(fd, "f", 1) > 0) {
    }
    ::close(fd);
    // Not even an empty file more fits in some; where one does, it cannot hold a table.
    const int probe = ::open((folder + "/probe").c_str(), O_WRONLY | O_CREAT, 0644);
    if (probe >= 0) {
        EXPECT_LT(::write(probe, block.data(), block.size()), 1);
        ::close(probe);
        ::unlink((folder + "/probe").c_str());
    }
}

} // namespace

// A save that ran out of space leaves a torn last record (or a count above the records). The
// repair only drops the tail and rewrites the count, in place: it needs no new file, so the
// table opens while the disk stays full, with every whole record. Two ways to have no room:
// a full file system (where the test may mount one), and a folder in which no file can be
// made (the table's owner may write the table but not the folder).
TEST(TableRepair, ATornTailIsRepairedInPlaceWithNoRoomForAnotherFile)
{
    struct Case {
        const char *what;
        bool countAbove;
    } tears[] = {
        {"a torn last record", false},
        {"a torn last record under a count above the records", true},
    };
    for (const auto &tear : tears) {
        // A full file system.
        {
            SmallFileSystem fs(256 * 1024);
            if (fs.Path.empty()) {
                std::cout << "[ note ] no file system could be mounted here: the full one is not tried\n";
            } else {
                const std::string path = fs.Path + "/My_Lib.dbf";
                WriteThreeMethods(path);
                const RawDbf before = ReadRawDbf(path);
                std::string bytes = ReadBytes(path);
                bytes.pop_back();
                if (tear.countAbove) PutCount(bytes, 4);
                WriteBytes(path, bytes + std::string(before.RecLen / 2, 'x'));
                FillUp(fs.Path);
                {
                    TDbfTable t;
                    OpenMethods(t, path);
                    EXPECT_EQ(t.RecordCount(), 3) << tear.what;
                    t.SetOrderToTag("NAME");
                    EXPECT_TRUE(t.FindExact("8 M2")) << tear.what;
                }
                const RawDbf after = ReadRawDbf(path);
                EXPECT_EQ(after.Count, 3u) << tear.what;
                EXPECT_EQ(after.Records, before.Records) << tear.what;
                EXPECT_TRUE(after.EndsWithMark) << tear.what;
                EXPECT_EQ(after.FileSize, before.FileSize) << tear.what;
                EXPECT_EQ(FilesIn(fs.Path), (std::vector<std::string>{"My_Lib.dbf", "filler"})) << tear.what;
            }
        }
        // A folder in which no file can be made, opened by a user who may write the table only.
        if (::geteuid() != 0) {
            std::cout << "[ note ] not root: the folder without room for a file is not tried\n";
            continue;
        }
        TempFolder dir;
        const std::string path = dir / "My_Lib.dbf";
        WriteThreeMethods(path);
        const RawDbf before = ReadRawDbf(path);
        std::string bytes = ReadBytes(path);
        bytes.pop_back();
        if (tear.countAbove) PutCount(bytes, 4);
        WriteBytes(path, bytes + std::string(before.RecLen / 2, 'x'));
        const uid_t nobody = 65534;
        ASSERT_EQ(::chown(path.c_str(), nobody, nobody), 0);
        ASSERT_EQ(::chmod(dir.Path.c_str(), 0755), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int code = 9;
            if (::setgid(nobody) == 0 && ::setuid(nobody) == 0) {
                try {
                    TDbfTable t;
                    OpenMethods(t, path);
                    t.Go(3);
                    code = t.RecordCount() == 3 && Trimmed(t, "name") == "M2" ? 0 : 1;
                } catch (const EDbfError &e) {
                    std::fprintf(stderr, "%s\n", e.what());
                    code = 2;
                }
            }
            ::_exit(code);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << tear.what << ": status " << status;
        const RawDbf after = ReadRawDbf(path);
        EXPECT_EQ(after.Count, 3u) << tear.what;
        EXPECT_EQ(after.Records, before.Records) << tear.what;
        EXPECT_TRUE(after.EndsWithMark) << tear.what;
        EXPECT_EQ(FilesIn(dir.Path), std::vector<std::string>{"My_Lib.dbf"}) << tear.what;
    }
}

// ---------------------------------------------------------------------------------------------
// A table rewritten beside itself

// Whatever moment of putting a rewritten table in place another process opens the table at, it
// finds the old table in use, or the new one in use: never the old one free to work on once
// the new one has its name (its changes would be lost). Afterwards it opens the new one.
TEST(TableRewrite, AnotherProcessNeverGetsHoldOfTheReplacedTable)
{
    for (const bool fromCopy : {false, true}) {
        TempFolder dir;
        const std::string path = dir / "Methods.dbf";
        WriteThreeMethods(path);
        TDbfTable main;
        OpenMethods(main, path);
        std::map<std::string, int> seen;
        TTableRewrite::SetStepHook([&](const char *step) { seen[step] = OtherProcessOpens(path); });
        {
            TTableRewrite rewrite(main, fromCopy);
            Add(rewrite.Work, "6 ", "NEW");
            EXPECT_EQ(OtherProcessOpens(path), 1);
            rewrite.PutInPlace();
        }
        TTableRewrite::SetStepHook(nullptr);
        EXPECT_EQ(seen, (std::map<std::string, int>{{"before the rename", 1}, {"after the rename", 1}, {"in place", 1}}))
            << "from a copy: " << fromCopy;
        // The table is open on the new file, with its tags.
        const int count = fromCopy ? 4 : 1;
        EXPECT_EQ(main.RecordCount(), count);
        main.SetOrderToTag("NAME");
        EXPECT_TRUE(main.FindExact("6 NEW"));
        Add(main, "8 ", "AFTER");
        main.SetActive(false);
        EXPECT_EQ(OtherProcessOpens(path), 10 + count + 1);
        EXPECT_EQ(FilesIn(dir.Path), std::vector<std::string>{"Methods.dbf"});
    }
}

// A table's folder taken away for a moment (renamed, and put back by Restore), so that making
// its entries durable fails while the files themselves stay as they are.
struct FolderTakenAway {
    std::string Folder, Away;
    bool Gone = false;
    explicit FolderTakenAway(const std::string &folder) : Folder(folder), Away(folder + ".away") {}
    void TakeAway()
    {
        if (!Gone) Gone = ::rename(Folder.c_str(), Away.c_str()) == 0;
    }
    void Restore()
    {
        if (Gone && ::rename(Away.c_str(), Folder.c_str()) == 0) Gone = false;
    }
    ~FolderTakenAway() { Restore(); }
};

// The folder's sync failing once the new table has its name: the failure is reported, and the
// table is open on the new file, held, with its tags; what it is given next goes after the
// new records, and no work file is left.
TEST(TableRewrite, AFailedFolderSyncLeavesTheTableOnTheNewFile)
{
    for (const bool fromCopy : {false, true}) {
        TempFolder dir;
        const std::string folder = dir / "lib";
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        const std::string path = folder + "/Methods.dbf";
        WriteThreeMethods(path);
        TDbfTable main;
        OpenMethods(main, path);
        FolderTakenAway away(folder);
        TTableRewrite::SetStepHook([&](const char *step) {
            if (std::string(step) == "after the rename") away.TakeAway();
        });
        bool reported = false;
        try {
            TTableRewrite rewrite(main, fromCopy);
            Add(rewrite.Work, "6 ", "NEW");
            rewrite.PutInPlace();
        } catch (const EDbfError &e) {
            reported = e.Code == TDbfErrorCode::Write;
        }
        TTableRewrite::SetStepHook(nullptr);
        ASSERT_TRUE(away.Gone) << "from a copy: " << fromCopy;
        away.Restore();
        EXPECT_TRUE(reported) << "from a copy: " << fromCopy;
        const int count = fromCopy ? 4 : 1;
        ASSERT_TRUE(main.Active()) << "from a copy: " << fromCopy;
        EXPECT_EQ(main.RecordCount(), count) << "from a copy: " << fromCopy;
        main.SetOrderToTag("NAME");
        EXPECT_TRUE(main.FindExact("6 NEW")) << "from a copy: " << fromCopy;
        EXPECT_EQ(OtherProcessOpens(path), 1) << "from a copy: " << fromCopy;
        Add(main, "8 ", "AFTER");
        main.SetActive(false);
        const RawDbf raw = ReadRawDbf(path);
        ASSERT_TRUE(raw.Ok) << "from a copy: " << fromCopy;
        ASSERT_EQ(raw.Count, static_cast<uint32_t>(count + 1)) << "from a copy: " << fromCopy;
        EXPECT_EQ(raw.Field(static_cast<size_t>(count - 1), 1).substr(0, 3), "NEW") << "from a copy: " << fromCopy;
        EXPECT_EQ(raw.Field(static_cast<size_t>(count), 1).substr(0, 5), "AFTER") << "from a copy: " << fromCopy;
        EXPECT_EQ(FilesIn(folder), std::vector<std::string>{"Methods.dbf"}) << "from a copy: " << fromCopy;
    }
}

// The same for a zap and a pack, with the error halt on (the failure goes up) and off (it is
// passed over): the table holds what its new file holds, so the next append goes after it.
TEST(TableReplace, AFailedFolderSyncLeavesTheTableInStepWithItsFile)
{
    struct Case {
        const char *what;
        bool zap;
        bool halt;
        int left; // records after the zap or pack
    };
    for (const Case c : {Case{"zap", true, true, 0}, Case{"zap, halt off", true, false, 0}, Case{"pack", false, true, 2},
                         Case{"pack, halt off", false, false, 2}}) {
        TempFolder dir;
        const std::string folder = dir / "lib";
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        const std::string path = folder + "/Methods.dbf";
        WriteThreeMethods(path);
        TDbfTable t;
        OpenMethods(t, path);
        t.Go(2);
        t.DeleteRec();
        // The table hears of its new content before the folder is made durable.
        FolderTakenAway away(folder);
        t.OnDataChange = [&] { away.TakeAway(); };
        TDbfTable::SetErrorHalt(c.halt);
        bool reported = false;
        try {
            if (c.zap) t.Zap();
            else t.Pack();
        } catch (const EDbfError &e) {
            reported = e.Code == TDbfErrorCode::Write;
        }
        TDbfTable::SetErrorHalt(true);
        t.OnDataChange = nullptr;
        ASSERT_TRUE(away.Gone) << c.what;
        away.Restore();
        EXPECT_EQ(reported, c.halt) << c.what;
        EXPECT_EQ(t.RecordCount(), c.left) << c.what;
        Add(t, "8 ", "AFTER");
        EXPECT_EQ(t.RecordCount(), c.left + 1) << c.what;
        EXPECT_EQ(t.RecNo(), c.left + 1) << c.what;
        t.SetActive(false);
        const RawDbf raw = ReadRawDbf(path);
        ASSERT_TRUE(raw.Ok) << c.what;
        ASSERT_EQ(raw.Count, static_cast<uint32_t>(c.left + 1)) << c.what;
        if (!c.zap) {
            EXPECT_EQ(raw.Field(0, 1).substr(0, 2), "M0") << c.what;
            EXPECT_EQ(raw.Field(1, 1).substr(0, 2), "M2") << c.what;
        }
        EXPECT_EQ(raw.Field(static_cast<size_t>(c.left), 1).substr(0, 5), "AFTER") << c.what;
        EXPECT_TRUE(raw.EndsWithMark) << c.what;
        EXPECT_EQ(FilesIn(folder), std::vector<std::string>{"Methods.dbf"}) << c.what;
    }
}

// A work file of the name this process would write that another writer holds (the same
// process number in another process namespace, on a folder both share): each writing of one
// is refused, and the other writer's file stays whole and where it is; the table is as it
// was, and stays open where it was.
TEST(TableRewrite, AWorkFileThatAnotherWriterHoldsIsNeitherEmptiedNorRemoved)
{
    struct Case {
        const char *what;
        const char *kind;    // the work file's kind
        bool open;           // the table is open for it
        TDbfErrorCode error; // how it is refused
        std::function<void(TDbfTable &)> write;
    } cases[] = {
        {"zap", "tmp", true, TDbfErrorCode::Write, [](TDbfTable &t) { t.Zap(); }},
        {"pack", "tmp", true, TDbfErrorCode::Write, [](TDbfTable &t) { t.Pack(); }},
        {"rewrite from a copy", "new", true, TDbfErrorCode::Write, [](TDbfTable &t) { TTableRewrite r(t, true); }},
        {"rewrite afresh", "new", true, TDbfErrorCode::InUse, [](TDbfTable &t) { TTableRewrite r(t, false); }},
        {"creation of a missing table", "tmp", false, TDbfErrorCode::Create,
         [](TDbfTable &t) { OpenMethods(t, t.DbfFileName()); }},
    };
    const std::string theirs = "the other writer's work file, " + std::string(3000, 'w');
    for (const TLockKind kind : {TLockKind::Flock, TLockKind::Lockf})
        for (const auto &c : cases) {
            const std::string what = std::string(c.what) + ", held by " + LockKindName(kind);
            TempFolder dir;
            const std::string path = dir / "Methods.dbf";
            if (c.open) WriteThreeMethods(path);
            const std::string bytes = c.open ? ReadBytes(path) : "";
            const std::string work = DbfWorkFileName(path, c.kind);
            WriteBytes(work, theirs);
            TLockedElsewhere other(work, kind);
            ASSERT_TRUE(other.Holding()) << other.Why();
            TDbfTable t;
            t.SetDbfFileName(path);
            if (c.open) OpenMethods(t, path);
            EXPECT_EQ(ErrorOf([&] { c.write(t); }), c.error) << what;
            EXPECT_EQ(ReadBytes(work), theirs) << what;
            EXPECT_EQ(t.Active(), c.open) << what;
            if (c.open) {
                EXPECT_EQ(t.RecordCount(), 3) << what;
                t.SetActive(false);
                EXPECT_EQ(ReadBytes(path), bytes) << what;
            }
            EXPECT_EQ(FilesIn(dir.Path), c.open ? (std::vector<std::string>{NameOf(work), "Methods.dbf"})
                                                : std::vector<std::string>{NameOf(work)})
                << what;
        }
}
