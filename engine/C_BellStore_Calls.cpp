// The method store's whole build, with the steps that reach beyond the store: the card's call
// options and the calls table. Kept apart from the notation core, which stands on its own.
#include "C_BellCard.h"
#include "C_BellStore.h"
#include "G_Funcs.h"
#include "Text.h"
#include "U_Data.h"

void TBellStore::Build()
{
    BuildSwaps();
    FormatNotation();
    GenerateRows();
    FindGroup();
    ChooseCalls();
    LoadCalls();
}

void TBellStore::ChooseCalls()
{
    if (!Owner || !Owner->Options || LeadLength < 1) return;
    TBellOptions &options = *Owner->Options;
    options.BobLines.clear();
    options.SingleLines.clear();

    const std::string name = UpperCase(Name);
    const auto &leadHead = Rows[static_cast<size_t>(LeadLength)];
    const auto &lastRow = Rows[static_cast<size_t>(LeadLength - 1)];
    // Any piece of this text passes, so "STEDMAN" alone and "CINQUES" alone both do.
    const std::string stedman = "STEDMAN DOUBLES,STEDMAN TRIPLES,STEDMAN CATERS,STEDMAN CINQUES,"
                                "STEDMAN SEXTUPLES,STEDMAN SEPTUPLES";

    auto set = [&](const char *bob, const char *single) {
        options.BobCallRef = bob;
        options.SingleCallRef = single;
    };
    if (!name.empty() && stedman.find(name) != std::string::npos) {
        set(Bells > 5 ? "07" : "01", "08");
    } else if (LeftStr(name, 14) == "DOUBLE NORWICH" && (Bells == 9 || Bells == 11)) {
        set("09", "10");
    } else if (lastRow[3] == 2 && leadHead[2] == 2) {
        set("05", "06"); // a Grandsire lead end
    } else if (Swaps[static_cast<size_t>(LeadLength)][2] == 0) {
        set("01", "02"); // 2nds made at the lead end
    } else if (Bells >= 3 && leadHead[Bells - 2] == Bells) {
        // The tenor in 5ths-from-the-back at the lead head: bob and single lines that show
        // the coursing bells as they are affected.
        set("01", "02");
        options.BobLines = LeftStr("45680TB", Bells / 2 - 1);
        options.SingleLines = LeftStr("2345680TB", Bells / 2 + 1);
    } else if (Bells > 5) {
        set("03", "04");
    } else {
        set("01", "02");
    }
}

void TBellStore::LoadCalls()
{
    if (!Owner || !Owner->Options) return;
    TBellOptions &options = *Owner->Options;

    std::string bobPlaces, singlePlaces;
    BobLines.clear();
    SingleLines.clear();
    if (frmDataMod) {
        frmDataMod->OpenTables("CALLS");
        TDbfTable &calls = frmDataMod->dbfCalls;
        calls.SetOrderToTag("REF");
        const std::string stage = PadRight(NumStr(Bells), 2);
        // An empty reference names no call, whatever the table holds.
        auto find = [&](const std::string &ref, std::string &places, std::string &lines) {
            if (AllTrim(ref).empty() || !calls.FindExact(stage + ref)) return;
            places = calls.GetField("places");
            lines = AllTrim(calls.GetField("lines"));
        };
        find(options.BobCallRef, bobPlaces, BobLines);
        find(options.SingleCallRef, singlePlaces, SingleLines);
        frmDataMod->CloseTables();
    }
    BuildCallLead(bobPlaces, "BOB");
    BuildCallLead(singlePlaces, "SINGLE");

    // Lines set on the card (by the options dialog, or chosen with the calls) win over the table's.
    if (options.BobLines.empty()) options.BobLines = BobLines;
    else BobLines = options.BobLines;
    if (options.SingleLines.empty()) options.SingleLines = SingleLines;
    else SingleLines = options.SingleLines;
}
