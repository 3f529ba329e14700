// The entries of a falseness sheet as drawn, column by column: each text is given to the lead
// whose label stands at its x on its page, nearest above it; the heading, the labels, the lead
// heads and the block titles are left out, and so is a text that reaches past Width x Height
// (off the paper). What a sheet shows on the screen can so be compared with what it prints,
// however the columns are laid out on the paper.
#pragma once

#include <map>
#include <set>
#include <tuple>
#include <string>
#include <utility>

#include "CanvasRecording.h"

inline std::multiset<std::pair<int, std::string>> SheetEntries(const TRecordingCanvas &C, int Width = 1 << 30,
                                                                int Height = 1 << 30)
{
    static const std::set<std::string> Titles = {"Roll Ups", "Even FCH", "Odd FCH", "Split FCH", " (Even)", " (Odd)"};
    // (job, page, x) -> label y -> lead
    std::map<std::tuple<int, int, int>, std::map<int, int>> labels;
    for (const auto &c : C.Calls)
        if (c.Kind == TCanvasCall::ckTextOut && c.Text.rfind("(Lead ", 0) == 0)
            labels[{c.Job, c.Page, c.X1}][c.Y1] = std::stoi(c.Text.substr(6));
    std::multiset<std::pair<int, std::string>> out;
    for (const auto &c : C.Calls) {
        if (c.Kind != TCanvasCall::ckTextOut || Titles.count(c.Text) != 0 || c.Text.rfind("(Lead ", 0) == 0) continue;
        if (c.Font.Style == (fsBold | fsUnderline)) continue; // a lead head
        if (c.X1 < 0 || c.Y1 < 0 || c.X2 > Width || c.Y2 > Height) continue;
        const auto col = labels.find({c.Job, c.Page, c.X1});
        if (col == labels.end()) continue; // the heading
        auto above = col->second.upper_bound(c.Y1);
        if (above == col->second.begin()) continue;
        out.insert({std::prev(above)->second, c.Text});
    }
    return out;
}

// The texts of a printout that reach past the page.
inline int TextsOffThePage(const TRecordingCanvas &C, int Width, int Height)
{
    int n = 0;
    for (const auto &c : C.Calls)
        if (c.Kind == TCanvasCall::ckTextOut && (c.X1 < 0 || c.Y1 < 0 || c.X2 > Width || c.Y2 > Height)) ++n;
    return n;
}

// The lead labels drawn more than once on one sheet: columns that go on in the next.
inline int RepeatedLabels(const TRecordingCanvas &C)
{
    std::map<std::tuple<int, int, std::string>, int> labels;
    int repeated = 0;
    for (const auto &c : C.Calls)
        if (c.Kind == TCanvasCall::ckTextOut && c.Text.rfind("(Lead ", 0) == 0 && ++labels[{c.Job, c.Page, c.Text}] == 2)
            ++repeated;
    return repeated;
}
