// The tables we write are dBase IV files that other tools read: dbfread, an independent
// reader, must find the header, the fields and every value, accented letters included, with
// deleted records apart.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/wait.h>

#include "DbfTable.h"
#include "DbfReadCheck.h"
#include "dbf_support.h"

namespace {

// Latin-1 to UTF-8, for the expected values that the reader decodes from code page 850.
std::string Utf8(const std::string &latin1)
{
    std::string out;
    for (char c : latin1) {
        // Bytes below 0x80 are copied as they are; each higher byte becomes two UTF-8 bytes. For
        // example, 0xE9 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            out += c;
        } else {
            out += static_cast<char>(0xC0 | (b >> 6));
            out += static_cast<char>(0x80 | (b & 0x3F));
        }
    }
    return out;
}

std::string Json(const std::string &latin1)
{
    // Only the quote and the backslash are escaped. The UTF-8 bytes made from high letters are all
    // 0x80 or above, so they never match either one.
    std::string out = "\"";
    for (char c : Utf8(latin1)) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string RightTrim(std::string s)
{
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

struct Expected {
    std::string path;
    std::vector<std::pair<std::string, int>> fields;
    std::vector<std::vector<std::string>> records, deleted;

    std::string ToJson() const
    {
        // Every field is reported as type C with its width, matching the character-only layouts
        // written here.
        std::string j = "{\"path\": " + Json(path) + ", \"fields\": [";
        for (size_t i = 0; i < fields.size(); ++i)
            j += (i ? ", [" : "[") + Json(fields[i].first) + ", \"C\", " + std::to_string(fields[i].second) + "]";
        auto rows = [](const std::vector<std::vector<std::string>> &rs) {
            std::string s = "[";
            for (size_t r = 0; r < rs.size(); ++r) {
                s += r ? ", [" : "[";
                // Each expected value is right-trimmed, so the blank padding up to the field width
                // is not part of the comparison.
                for (size_t f = 0; f < rs[r].size(); ++f) s += (f ? ", " : "") + Json(RightTrim(rs[r][f]));
                s += "]";
            }
            return s + "]";
        };
        return j + "], \"records\": " + rows(records) + ", \"deleted\": " + rows(deleted) + "}";
    }
};

// Appends the rows to the table and returns what a reader must find: each row once, among
// the records or, for those named in Deleted, among the deleted ones.
Expected Write(const std::string &path, const std::vector<std::string> &layout, const std::vector<std::vector<std::string>> &rows,
               const std::vector<int> &deleted)
{
    Expected e;
    e.path = path;
    TDbfTable t;
    t.FieldList = layout;
    t.SetDbfFileName(path);
    t.SetActive(true);
    for (const auto &f : t.Fields()) {
        std::string lower = f.Name;
        for (char &c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        e.fields.push_back({lower, f.Width});
    }
    for (size_t r = 0; r < rows.size(); ++r) {
        t.ClearRecord();
        for (size_t f = 0; f < rows[r].size(); ++f) t.SetField(e.fields[f].first, rows[r][f]);
        t.AppendRec();
        // The numbers in deleted are 1-based and matched against r + 1. A matched row is deleted
        // straight after its append and is expected among the deleted rows, not the records.
        const bool gone = std::find(deleted.begin(), deleted.end(), static_cast<int>(r + 1)) != deleted.end();
        if (gone) t.DeleteRec();
        (gone ? e.deleted : e.records).push_back(rows[r]);
    }
    return e;
}

} // namespace

TEST(TablesOtherToolsRead, DbfreadFindsEveryField)
{
    const char *python = "/usr/bin/python3";
    if (::access(python, X_OK) != 0) GTEST_SKIP() << "no " << python << " to run dbfread";
    TempFolder dir;

    // Every printable Latin-1 letter above ASCII, in names of at most 60.
    std::string high;
    // The 96 bytes from 0xA0 to 0xFF are split into two halves of 48, so each half fits the
    // 60-wide name field.
    for (int c = 0xA0; c <= 0xFF; ++c) high += static_cast<char>(c);
    const std::vector<std::string> methodLayout = {"bells, C, 2, 0", "name, C, 60, 0", "places, C, 98, 0", "group, C, 2, 0"};
    const std::vector<std::vector<std::string>> methods = {
        {"0", "OV_Method_Library", "built 16 Dec 2026", ""},
        {"6", "Caf\xE9 Surprise Minor", "-36-14-12-36-14-56 LH12", "B"},
        {"8", high.substr(0, 48), std::string(98, '1'), "Z"},
        {"10", high.substr(48), "x10x10 LH12", "C1"},
        {"12", "Stedman \"Quoted\", Maximus", "3.1.T.3.1.3", "Z"},
    };
    std::vector<Expected> all;
    // Row 4 is deleted, so the reader must find the second half of the high letters only among the
    // deleted records.
    all.push_back(Write(dir / "Methods.dbf", methodLayout, methods, {4}));
    all.push_back(Write(dir / "Calls.dbf", {"bells, C, 2, 0", "call_ref, C, 2, 0", "name, C, 20, 0", "places, C, 20, 0", "lines, C, 10, 0"},
                        {{"0", "", "OV_Calls_Library", "built 2026", ""}, {"8", "01", "Bob", "14", "24"}, {"8", "02", "Single", "1234", ""}},
                        {}));
    all.push_back(Write(dir / "Options.dbf", {"option, C, 15, 0", "value, C, 30, 0"}, {{"Bells", "8"}, {"ShowGrid", "True"}}, {}));

    // A packed table too: its file is written anew.
    {
        TDbfTable t;
        t.FieldList = methodLayout;
        t.SetDbfFileName(dir / "My_Lib.dbf");
        t.SetActive(true);
        for (const char *name : {"Kent", "Oxford", "Little"}) {
            t.ClearRecord();
            t.SetField("bells", "8");
            t.SetField("name", name);
            t.AppendRec();
        }
        // Deleting the second record and packing leaves Kent and Little. Their places and group
        // were never set after ClearRecord, so they are expected empty.
        t.Go(2);
        t.DeleteRec();
        t.Pack();
        Expected e;
        e.path = dir / "My_Lib.dbf";
        // This table is not built through Write, so its fields and records are stated by hand.
        e.fields = {{"bells", 2}, {"name", 60}, {"places", 98}, {"group", 2}};
        e.records = {{"8", "Kent", "", ""}, {"8", "Little", "", ""}};
        all.push_back(e);
    }

    std::string json = "{\"tables\": [";
    for (size_t i = 0; i < all.size(); ++i) json += (i ? ", " : "") + all[i].ToJson();
    // One JSON file lists all four tables for a single run of the reader.
    WriteBytes(dir / "expected.json", json + "]}");

    const DbfReadCheck check = RunDbfReadCheck(python, dir / "expected.json");
    // Exit code 77 turns into a skip with the checker's output; any other nonzero code fails the
    // test with that output.
    if (check.Code == 77) GTEST_SKIP() << check.Output;
    EXPECT_EQ(check.Code, 0) << check.Output;
}
