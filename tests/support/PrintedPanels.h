// Reads a printed Method Diagram back from the calls a recording canvas kept: which page each
// panel went on (a lead by its lead-end rule, the one level line of a plain panel; the grid,
// bob and single by their captions, since a call panel of an odd lead has no rule), the calls
// drawn outside the page, and whether the printout wastes pages. The paper tests and the
// benchmark over the whole library judge a printout by these same rules.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "CanvasRecording.h"

// Whether a call stays on a page of W x H, a line with half its pen's width around it.
inline bool InsidePage(const TCanvasCall &C, int W, int H)
{
    if (C.Kind == TCanvasCall::ckMoveTo) return true; // draws nothing
    int x1 = std::min(C.X1, C.X2), x2 = std::max(C.X1, C.X2), y1 = std::min(C.Y1, C.Y2), y2 = std::max(C.Y1, C.Y2);
    if (C.Kind == TCanvasCall::ckLineTo) {
        const int half = C.Pen.Width / 2;
        x1 -= half, y1 -= half, x2 += half, y2 += half;
    }
    return x1 >= 0 && y1 >= 0 && x2 <= W && y2 <= H;
}

struct TPrintedPanels {
    int Pages = 0;
    int Leads = 0;  // leads of the course: the first panels printed
    int Panels = 0; // panels found
    int LastLeadPage = 0;
    std::vector<int> LeadsOn, ExtrasOn; // by page, from 1 (entry 0 unused)
    int OutsideCount = 0;
    std::vector<TCanvasCall> Outside; // the first few calls outside the page

    int Extras() const { return Panels > Leads ? Panels - Leads : 0; }
};

// The panels of the job whose calls are Calls[First...], printed on Pages pages of W x H, of
// a course of Leads leads.
inline TPrintedPanels ReadPrintedPanels(const std::vector<TCanvasCall> &Calls, size_t First, int Pages, int Leads, int W, int H)
{
    TPrintedPanels P;
    P.Pages = Pages;
    P.Leads = Leads;
    P.LeadsOn.assign(static_cast<size_t>(Pages) + 1, 0);
    P.ExtrasOn.assign(static_cast<size_t>(Pages) + 1, 0);
    for (size_t i = First; i < Calls.size(); ++i) {
        const TCanvasCall &c = Calls[i];
        const size_t page = static_cast<size_t>(std::clamp(c.Page, 0, Pages));
        if (P.Panels < Leads) {
            if (c.Kind == TCanvasCall::ckLineTo && c.Y1 == c.Y2 && c.X1 != c.X2) {
                ++P.Panels;
                ++P.LeadsOn[page];
                P.LastLeadPage = c.Page;
            }
        } else if (c.Kind == TCanvasCall::ckTextOut && (c.Text == "Grid" || c.Text == "Bob" || c.Text == "Single")) {
            ++P.Panels;
            ++P.ExtrasOn[page];
        }
        if (!InsidePage(c, W, H) && P.OutsideCount++ < 3) P.Outside.push_back(c);
    }
    return P;
}

// How the printout wastes pages, empty when it does not: a page without a panel, or more
// pages than the panels need at as many a page as the fullest page holds. The panels of a
// page are all alike, except that in continuous mode the grid, bob and single (a gap and a
// caption each) take more room than a lead: they are counted on their own from the page that
// the last lead is on.
inline std::string PageWaste(const TPrintedPanels &P, bool Continuous)
{
    auto need = [](int n, int most) { return n == 0 ? 0 : (n + most - 1) / most; };
    int mostLeads = 0, mostExtras = 0, most = 0;
    for (size_t page = 1; page <= static_cast<size_t>(P.Pages); ++page) {
        const int l = P.LeadsOn[page], e = P.ExtrasOn[page];
        if (l + e == 0) return "page " + std::to_string(page) + " of " + std::to_string(P.Pages) + " has no panel";
        mostLeads = std::max(mostLeads, l);
        mostExtras = std::max(mostExtras, e);
        most = std::max(most, l + e);
    }
    auto tooMany = [](int pages, int n, const char *what, int mostOn) {
        return std::to_string(pages) + " pages for " + std::to_string(n) + " " + what + ", at most " + std::to_string(mostOn) +
               " a page";
    };
    if (!Continuous || P.Extras() == 0) {
        if (P.Pages > need(P.Panels, most)) return tooMany(P.Pages, P.Panels, "panels", most);
        return "";
    }
    if (P.LastLeadPage > need(P.Leads, std::max(1, mostLeads))) return tooMany(P.LastLeadPage, P.Leads, "leads", mostLeads);
    if (mostExtras > 0 && P.Pages - P.LastLeadPage > need(P.Extras(), mostExtras))
        return tooMany(P.Pages - P.LastLeadPage, P.Extras(), "extra panels after the leads", mostExtras);
    return "";
}
