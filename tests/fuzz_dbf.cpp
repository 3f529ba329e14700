// The table layer under AddressSanitizer and UBSan. Damaged files (mutated headers, field
// descriptors, counts and records, cut files, random bytes) must open as a sound table or be
// refused with a table error, never read past a buffer; the delimited reader must keep to
// its columns whatever bytes it is fed; and random work on a table must agree with a plain
// model of records sorted by key.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "DbfTable.h"
#include "Delimited.h"
#include "dbf_support.h"

namespace {

const std::vector<std::string> Layout = {"bells, C, 2, 0", "name, C, 60, 0", "places, C, 98, 0", "group, C, 2, 0"};
const std::vector<TDbfTag> TagList = {
    {"NAME", "bells + Upper(name)"},
    {"PLACES", "bells + Upper(places)"},
    {"GRPNAME", "bells + Upper(group + name)"},
    {"GRPPLACES", "bells + Upper(left(group + places,98))"},
};

std::string GoodTable(const std::string &path, int records)
{
    {
        TDbfTable t;
        t.FieldList = Layout;
        t.Tags = TagList;
        t.SetDbfFileName(path);
        t.SetActive(true);
        for (int i = 0; i < records; ++i) {
            t.ClearRecord();
            t.SetField("bells", std::to_string(4 + i % 13));
            t.SetField("name", "Method " + std::to_string(i));
            t.SetField("places", "x1" + std::to_string(i));
            t.SetField("group", "A");
            t.AppendRec();
        }
        if (records > 2) {
            t.Go(2);
            t.DeleteRec();
        }
    }
    return ReadBytes(path);
}

// Everything a caller may do with a table that opened.
void Exercise(TDbfTable &t, std::mt19937 &rng)
{
    for (const auto &f : t.Fields()) (void)t.GetField(f.Name);
    for (const auto &tag : TagList) {
        t.SetOrderToTag(tag.Name);
        int steps = 0;
        for (t.First(); !t.Eof() && steps < 400; t.Skip(1), ++steps) (void)t.GetField("name");
        t.Skip(-1);
        (void)t.Find("8 ");
        (void)t.FindExact(std::string(1 + rng() % 120, static_cast<char>('A' + rng() % 26)));
        (void)t.FindNear("1");
    }
    if (t.RecordCount() > 0) {
        const int r = 1 + static_cast<int>(rng() % static_cast<unsigned>(t.RecordCount()));
        TDbfTable::SetErrorHalt(false);
        t.Go(r);
        TDbfTable::SetErrorHalt(true);
    }
}

} // namespace

TEST(DbfFuzz, DamagedFilesOpenSoundlyOrAreRefused)
{
    TempFolder dir;
    const std::string path = dir / "Methods.dbf";
    const std::string good = GoodTable(path, 6);
    std::mt19937 rng(20261216);
    std::uniform_int_distribution<int> byte(0, 255);
    int opened = 0, refused = 0;
    for (int n = 0; n < 6000; ++n) {
        std::string b = good;
        switch (n % 6) {
        case 0: // a few bytes anywhere in the header
            for (int k = 1 + static_cast<int>(rng() % 4); k > 0; --k) b[rng() % 161] = static_cast<char>(byte(rng));
            break;
        case 1: { // the fields that size everything: count, header length, record length
            const size_t at[] = {4, 5, 6, 7, 8, 9, 10, 11};
            b[at[rng() % 8]] = static_cast<char>(byte(rng));
            break;
        }
        case 2: // a field width or type
            b[32 + 32 * (rng() % 4) + (rng() % 2 ? 16 : 11)] = static_cast<char>(byte(rng));
            break;
        case 3: // cut anywhere
            b.resize(rng() % b.size());
            break;
        case 4: // bytes anywhere, records included
            for (int k = 1 + static_cast<int>(rng() % 8); k > 0; --k) b[rng() % b.size()] = static_cast<char>(byte(rng));
            break;
        case 5: { // no table at all
            b.assign(rng() % 600, ' ');
            for (char &c : b) c = static_cast<char>(byte(rng));
            if (!b.empty() && rng() % 2) b[0] = 0x03;
            break;
        }
        }
        WriteBytes(path, b);
        TDbfTable t;
        t.FieldList = Layout;
        t.Tags = TagList;
        t.SetDbfFileName(path);
        try {
            t.SetActive(true);
        } catch (const EDbfError &) {
            ++refused;
            ASSERT_FALSE(t.Active());
            continue;
        }
        ++opened;
        try {
            Exercise(t, rng);
        } catch (const EDbfError &e) {
            // A table that opened with its tags has the fields they name; nothing else may fail.
            ADD_FAILURE() << "case " << n << ": " << e.what();
        }
    }
    EXPECT_GT(opened, 100);
    EXPECT_GT(refused, 100);
}

TEST(DbfFuzz, DelimitedReaderKeepsToItsColumns)
{
    std::mt19937 rng(1605);
    const std::string likely = "\",,,  \t\r\n\x1A" "abc8";
    for (int n = 0; n < 20000; ++n) {
        std::string data(rng() % 300, ' ');
        for (char &c : data) c = rng() % 4 ? likely[rng() % likely.size()] : static_cast<char>(rng() % 256);
        if (rng() % 50 == 0) data += std::string(2100 + rng() % 100, 'x');
        std::vector<int> widths(1 + rng() % 5);
        for (int &w : widths) w = static_cast<int>(rng() % 8);
        const TDelimitedRead r = ReadDelimited(data, widths);
        for (const auto &rec : r.Records) {
            ASSERT_EQ(rec.size(), widths.size());
            for (size_t i = 0; i < rec.size(); ++i) {
                ASSERT_LE(rec[i].size(), static_cast<size_t>(widths[i]));
                // The Windows row 0x80 to 0x9F never reaches a value as itself.
                for (char ch : rec[i]) ASSERT_FALSE(static_cast<unsigned char>(ch) >= 0x80 && static_cast<unsigned char>(ch) <= 0x9F);
            }
        }
        ASSERT_EQ(r.LineNumbers.size(), r.Records.size());
        ASSERT_EQ(r.CutColumns.size(), r.Records.size());
        ASSERT_TRUE(std::is_sorted(r.LineNumbers.begin(), r.LineNumbers.end()));
    }
}

// A UTF-8 file of Latin-1 letters must read exactly as the same letters in Windows text; and
// whatever UTF-8, broken or not, the reader is fed, it keeps to its columns and no value holds
// a byte of the Windows row.
TEST(DbfFuzz, Utf8ReadsAsTheSameLettersInWindowsText)
{
    std::mt19937 rng(2026);
    const std::string likely = "\",,,  \t\r\n\x1A" "abc8";
    // Latin-1 letters whose single bytes are never valid UTF-8, so that their Windows text is
    // not taken for UTF-8: continuation bytes alone, and bytes no UTF-8 uses.
    const unsigned char letters[] = {0xA0, 0xA9, 0xB0, 0xBD, 0xBF, 0xF5, 0xF7, 0xFC, 0xFE, 0xFF};
    const char *const others[] = {"\xE2\x80\x99", "\xE2\x80\x9C", "\xC5\x81", "\xF0\x9F\x94\x94", "\xC2\x85",
                                  "\xC3", "\x80", "\xEF\xBB\xBF", "\xED\xA0\x80", "\xE2\x82"};
    for (int n = 0; n < 20000; ++n) {
        std::string utf8, windows;
        const size_t length = rng() % 300;
        for (size_t k = 0; k < length; ++k) {
            if (rng() % 4) {
                const char c = likely[rng() % likely.size()];
                utf8 += c;
                windows += c;
            } else {
                const unsigned char b = letters[rng() % sizeof letters];
                utf8 += static_cast<char>(0xC0 | (b >> 6));
                utf8 += static_cast<char>(0x80 | (b & 0x3F));
                windows += static_cast<char>(b);
            }
        }
        if (rng() % 50 == 0) {
            const std::string tail(2100 + rng() % 100, static_cast<char>(0xFC));
            windows += tail;
            for (char c : tail) utf8 += "\xC3\xBC", (void)c;
        }
        std::vector<int> widths(1 + rng() % 5);
        for (int &w : widths) w = static_cast<int>(rng() % 8);

        const TDelimitedRead u = ReadDelimited(utf8, widths);
        const TDelimitedRead w = ReadDelimited(windows, widths);
        ASSERT_FALSE(w.Utf8);
        // Each line is told by itself, so the same records show every line read right; a
        // file of ASCII alone is never taken for UTF-8.
        if (utf8 == windows) {
            ASSERT_FALSE(u.Utf8);
        }
        ASSERT_EQ(u.Records, w.Records);
        ASSERT_EQ(u.CutColumns, w.CutColumns);
        ASSERT_EQ(u.LineNumbers, w.LineNumbers);

        // The same text with broken or foreign pieces mixed in, a mark before it or not.
        std::string mixed = rng() % 2 ? "\xEF\xBB\xBF" : "";
        for (size_t k = 0; k < utf8.size(); ++k) {
            if (rng() % 16 == 0) mixed += others[rng() % (sizeof others / sizeof others[0])];
            mixed += utf8[k];
        }
        const TDelimitedRead m = ReadDelimited(mixed, widths);
        ASSERT_EQ(m.LineNumbers.size(), m.Records.size());
        for (const auto &rec : m.Records) {
            ASSERT_EQ(rec.size(), widths.size());
            for (size_t i = 0; i < rec.size(); ++i) {
                ASSERT_LE(rec[i].size(), static_cast<size_t>(widths[i]));
                for (char ch : rec[i]) ASSERT_FALSE(static_cast<unsigned char>(ch) >= 0x80 && static_cast<unsigned char>(ch) <= 0x9F);
            }
        }
    }
}

namespace {

// The model: records as plain padded texts, a tag's order found by sorting.
struct ModelRecord {
    bool deleted = false;
    std::string bells, name, places, group;
};

std::string Pad(std::string s, size_t n)
{
    s.resize(n, ' ');
    return s;
}

std::string Upper(std::string s)
{
    for (char &c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
}

std::string ModelKey(const ModelRecord &r, int tag)
{
    switch (tag) {
    case 0: return r.bells + Upper(r.name);
    case 1: return r.bells + Upper(r.places);
    case 2: return r.bells + Upper(r.group + r.name);
    default: return r.bells + Upper((r.group + r.places).substr(0, 98));
    }
}

// Record numbers of the visible records in a tag's order (-1: record order).
std::vector<int> ModelOrder(const std::vector<ModelRecord> &m, int tag)
{
    std::vector<int> recs;
    for (size_t i = 0; i < m.size(); ++i)
        if (!m[i].deleted) recs.push_back(static_cast<int>(i + 1));
    if (tag >= 0)
        std::stable_sort(recs.begin(), recs.end(), [&](int a, int b) {
            return ModelKey(m[static_cast<size_t>(a - 1)], tag) < ModelKey(m[static_cast<size_t>(b - 1)], tag);
        });
    return recs;
}

std::string RandomText(std::mt19937 &rng, size_t max)
{
    static const std::string letters = "ABab ";
    std::string s(rng() % (max + 1), ' ');
    for (char &c : s) c = letters[rng() % letters.size()];
    return s;
}

} // namespace

TEST(DbfFuzz, RandomWorkAgreesWithAPlainModel)
{
    TempFolder dir;
    const std::string path = dir / "Methods.dbf";
    std::mt19937 rng(7);
    std::vector<ModelRecord> model;
    TDbfTable t;
    t.FieldList = Layout;
    t.Tags = TagList;
    t.SetDbfFileName(path);
    t.SetActive(true);
    int tag = -1;
    const char *tagNames[] = {"NAME", "PLACES", "GRPNAME", "GRPPLACES"};
    const char *stages[] = {"0 ", "6 ", "8 ", "10"};

    auto check = [&](int step) {
        const auto expect = ModelOrder(model, tag);
        std::vector<int> got;
        for (t.First(); !t.Eof(); t.Skip(1)) got.push_back(t.RecNo());
        ASSERT_EQ(got, expect) << "step " << step << " tag " << tag;
        ASSERT_EQ(t.RecordCount(), static_cast<int>(model.size()));
        if (!expect.empty()) {
            t.Skip(-1);
            ASSERT_EQ(t.RecNo(), expect.back()) << "step " << step;
        }
    };

    for (int step = 0; step < 2500; ++step) {
        const int p = static_cast<int>(rng() % 100);
        const auto visible = ModelOrder(model, -1);
        if (p < 40 || visible.empty()) {
            ModelRecord r{false, stages[rng() % 4], Pad(RandomText(rng, 6), 60), Pad(RandomText(rng, 6), 98), Pad(RandomText(rng, 2), 2)};
            t.ClearRecord();
            t.SetField("bells", r.bells);
            t.SetField("name", r.name);
            t.SetField("places", r.places);
            t.SetField("group", r.group);
            t.AppendRec();
            model.push_back(r);
            ASSERT_EQ(t.RecNo(), static_cast<int>(model.size()));
        } else if (p < 55) {
            const int rec = visible[rng() % visible.size()];
            auto &r = model[static_cast<size_t>(rec - 1)];
            t.Go(rec);
            if (rng() % 2) r.name = Pad(RandomText(rng, 6), 60), t.SetField("name", r.name);
            else r.bells = stages[rng() % 4], t.SetField("bells", r.bells);
            t.ReplaceRec();
        } else if (p < 65) {
            const int rec = visible[rng() % visible.size()];
            t.Go(rec);
            t.DeleteRec();
            model[static_cast<size_t>(rec - 1)].deleted = true;
        } else if (p < 67) {
            t.Pack();
            std::vector<ModelRecord> kept;
            for (const auto &r : model)
                if (!r.deleted) kept.push_back(r);
            model = kept;
        } else if (p < 68) {
            if (rng() % 4 == 0) {
                t.Zap();
                model.clear();
            } else {
                t.SetActive(false);
                t.SetActive(true);
            }
            if (tag >= 0) t.SetOrderToTag(tagNames[tag]);
        } else if (p < 73) {
            tag = static_cast<int>(rng() % 5) - 1;
            t.SetOrderToTag(tag < 0 ? "" : tagNames[tag]);
        } else if (p < 95 && tag >= 0) {
            // A seek, against the first record in the model's order that answers it.
            const auto order = ModelOrder(model, tag);
            std::string key = stages[rng() % 4] + Upper(RandomText(rng, 4));
            const int kind = static_cast<int>(rng() % 3);
            const size_t keyLen = tag == 0 ? 62 : tag == 2 ? 64 : 100;
            int expectRec = -1;
            bool expectFound = false;
            for (int rec : order) {
                const std::string k = ModelKey(model[static_cast<size_t>(rec - 1)], tag);
                const bool hit = kind == 1 ? k == Pad(key, keyLen) : k.compare(0, key.size(), key) == 0;
                if (hit) {
                    expectRec = rec;
                    expectFound = true;
                    break;
                }
                if (kind == 2 && k.substr(0, key.size()) > key) {
                    expectRec = rec;
                    break;
                }
            }
            const bool found = kind == 0 ? t.Find(key) : kind == 1 ? t.FindExact(key) : t.FindNear(key);
            ASSERT_EQ(found, expectFound) << "step " << step << " key '" << key << "' kind " << kind;
            if (expectRec > 0) {
                ASSERT_FALSE(t.Eof());
                ASSERT_EQ(t.RecNo(), expectRec) << "step " << step << " key '" << key << "' kind " << kind;
            } else {
                ASSERT_TRUE(t.Eof());
            }
        } else {
            check(step);
        }
    }
    check(-1);
}
