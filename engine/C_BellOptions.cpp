#include "C_BellOptions.h"

#include <iterator>

#include "DbfRewrite.h"
#include "Text.h"
#include "U_Data.h"

namespace {

// How each stored key maps onto its field, and which values a number may take.
struct KeyRule {
    const char *key;
    int TBellOptions::*number;
    bool TBellOptions::*flag;
    std::string TBellOptions::*text;
    int low, high;
};

constexpr KeyRule Number(const char *key, int TBellOptions::*field, int low, int high)
{
    return {key, field, nullptr, nullptr, low, high};
}
constexpr KeyRule Flag(const char *key, bool TBellOptions::*field) { return {key, nullptr, field, nullptr, 0, 0}; }
constexpr KeyRule Text(const char *key, std::string TBellOptions::*field) { return {key, nullptr, nullptr, field, 0, 0}; }

const KeyRule Rules[] = {
    Number("Bells", &TBellOptions::Bells, 4, 16),
    Number("Treble", &TBellOptions::Treble, 1, 4),
    Number("BlueBell1", &TBellOptions::BlueBell1, 0, 16),
    Number("BlueBell2", &TBellOptions::BlueBell2, 0, 16),
    Number("Numbers", &TBellOptions::Numbers, 0, 3),
    Number("Size", &TBellOptions::Size, 0, 3),
    Flag("Fit2Screen", &TBellOptions::Fit2Screen),
    Flag("ShowTitle", &TBellOptions::ShowTitle),
    Flag("ShowGrid", &TBellOptions::ShowGrid),
    Flag("ShowBob", &TBellOptions::ShowBob),
    Flag("ShowSingle", &TBellOptions::ShowSingle),
    Flag("Colour", &TBellOptions::Colour),
    Flag("GreyNumbers", &TBellOptions::GreyNumbers),
    Flag("Continuous", &TBellOptions::Continuous),
    Flag("TidyPN", &TBellOptions::TidyPN),
    Flag("Handstrokes", &TBellOptions::Handstrokes),
    Flag("OddFCH", &TBellOptions::OddFCH),
    Flag("SplitTenorFCH", &TBellOptions::SplitTenorFCH),
    Flag("OV2Notation", &TBellOptions::OV2Notation),
    Number("PrintPoster", &TBellOptions::PrintPoster, 0, 4),
    Flag("PrintColour", &TBellOptions::PrintColour),
    Text("PrintOrient", &TBellOptions::PrintOrient),
    Flag("SaveOpenPos", &TBellOptions::SaveOpenPos),
    Flag("CheckMyLib", &TBellOptions::CheckMyLib),
};
static_assert(std::size(Rules) == 24);

const KeyRule *RuleFor(const std::string &key)
{
    for (const auto &rule : Rules)
        if (key == rule.key) return &rule;
    return nullptr;
}

// A whole number written as plain decimal digits, within the rule's range; a poster prints
// 2, 3 or 4 columns a page, or none.
bool ReadNumber(const std::string &text, const KeyRule &rule, int &value)
{
    if (text.empty() || text.size() > 6) return false;
    int n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
    }
    if (n < rule.low || n > rule.high) return false;
    if (rule.number == &TBellOptions::PrintPoster && n == 1) return false;
    value = n;
    return true;
}

// Blanks and control characters are not part of a stored key or value.
std::string TrimControls(const std::string &s)
{
    size_t first = 0, last = s.size();
    while (first < last && static_cast<unsigned char>(s[first]) <= ' ') ++first;
    while (last > first && static_cast<unsigned char>(s[last - 1]) <= ' ') --last;
    return s.substr(first, last - first);
}

} // namespace

const char *const TBellOptions::StoredKeys[24] = {
    "Bells",       "Treble",      "BlueBell1",   "BlueBell2", "Numbers",       "Size",
    "Fit2Screen",  "ShowTitle",   "ShowGrid",    "ShowBob",   "ShowSingle",    "Colour",
    "GreyNumbers", "Continuous",  "TidyPN",      "Handstrokes", "OddFCH",      "SplitTenorFCH",
    "OV2Notation", "PrintPoster", "PrintColour", "PrintOrient", "SaveOpenPos", "CheckMyLib",
};

bool TBellOptions::StrToBool(const std::string &S)
{
    return UpperCase(S) == "TRUE";
}

std::string TBellOptions::BoolToStr(bool B)
{
    return B ? "True" : "False";
}

std::string TBellOptions::StoredText(const std::string &key) const
{
    const KeyRule *rule = RuleFor(key);
    if (!rule) return {};
    if (rule->number) return std::to_string(this->*(rule->number));
    if (rule->flag) return BoolToStr(this->*(rule->flag));
    return this->*(rule->text);
}

bool TBellOptions::SetStored(const std::string &key, const std::string &value)
{
    const KeyRule *rule = RuleFor(key);
    if (!rule) return false;
    if (rule->number) {
        int n = 0;
        if (!ReadNumber(value, *rule, n)) {
            // A value edited by hand out of all reason: the field takes its default.
            this->*(rule->number) = TBellOptions().*(rule->number);
            return false;
        }
        this->*(rule->number) = n;
    } else if (rule->flag) {
        this->*(rule->flag) = StrToBool(value);
    } else {
        this->*(rule->text) = value;
    }
    return true;
}

void TBellOptions::Load(TfrmDataMod &data)
{
    data.OpenTables("OPTIONS");
    TDbfTable &table = data.dbfOptions;
    for (table.First(); !table.Eof(); table.Skip()) {
        const std::string key = TrimControls(table.GetField("option"));
        const std::string value = TrimControls(table.GetField("value"));
        SetStored(key, value);
    }
    data.CloseTables();
}

void TBellOptions::Save(TfrmDataMod &data) const
{
    data.OpenTables("OPTIONS");
    // The new records go into a table beside the old one, which takes its place whole: after
    // a crash or a failed write the old options are there as they were, or all the new ones.
    {
        TTableRewrite rewrite(data.dbfOptions, false);
        TDbfTable &table = rewrite.Work;
        for (const char *key : StoredKeys) {
            table.ClearRecord();
            table.SetField("option", key);
            table.SetField("value", StoredText(key));
            table.AppendRec();
        }
        rewrite.PutInPlace();
    }
    data.CloseTables();
}
