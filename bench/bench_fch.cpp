// False course heads and roll-ups of every lead of every even-stage method of eight bells and
// more whose treble leads at the lead head, each lead against its own plain course, as the
// Statistics Sheet asks for them; the eight-bell treble-dodging methods are also timed on
// their own. Building the stores is left out of the figures. The labelled pass follows the
// unlabelled one on the same store, so the finder's index of the course is already made.
//   bench_fch [data folder] [passes]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "C_BellFCH.h"
#include "C_BellRolls.h"
#include "C_BellStore.h"
#include "CouncilLibrary.h"

namespace {

bool EndsWith(const std::string &s, const std::string &tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

bool TrebleDodgingMajor(const CouncilMethod &m)
{
    return m.bells == 8 &&
           (EndsWith(m.name, "Surprise Major") || EndsWith(m.name, "Delight Major") || EndsWith(m.name, "Treble Bob Major"));
}

struct Figures {
    size_t methods = 0;
    long long leads = 0;
    double fch = 0, rolls = 0, labelled = 0;
    long long finds = 0;
};

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// One pass over the methods: the times of the three kinds of work, each summed over methods.
Figures Run(const std::vector<const CouncilMethod *> &methods, TBellStore &store)
{
    TBellFCH fch;
    TBellRolls rolls;
    Figures f;
    using Clock = std::chrono::steady_clock;
    for (const auto *m : methods) {
        store.Bells = m->bells;
        store.Notation = m->places;
        store.Build();
        const int leads = store.LeadsInCourse();

        auto t0 = Clock::now();
        for (int lead = 1; lead <= leads; ++lead) {
            fch.Compute(store, store, lead, false, false);
            f.finds += fch.InCount + fch.OutCount + fch.SplitInCount + fch.SplitOutCount;
        }
        auto t1 = Clock::now();
        for (int lead = 1; lead <= leads; ++lead) {
            rolls.Compute(store, lead);
            f.finds += rolls.RollCount;
        }
        auto t2 = Clock::now();
        for (int lead = 1; lead <= leads; ++lead) {
            fch.Compute(store, store, lead, true, false);
            f.finds += fch.InCount + fch.OutCount + fch.SplitInCount + fch.SplitOutCount;
        }
        auto t3 = Clock::now();

        f.fch += Seconds(t1 - t0);
        f.rolls += Seconds(t2 - t1);
        f.labelled += Seconds(t3 - t2);
        f.leads += leads;
        ++f.methods;
    }
    return f;
}

Figures Best(const std::vector<const CouncilMethod *> &methods, TBellStore &store, int passes)
{
    Figures best;
    for (int pass = 0; pass < passes; ++pass) {
        const Figures f = Run(methods, store);
        if (pass == 0 || f.fch + f.rolls < best.fch + best.rolls) best = f;
    }
    return best;
}

void Print(const char *set, const Figures &f, double target)
{
    const double total = f.fch + f.rolls;
    std::printf("%s_methods: %zu\n", set, f.methods);
    std::printf("%s_leads: %lld\n", set, f.leads);
    std::printf("%s_total: %.4f s (target %.2f s)\n", set, total, target);
    std::printf("%s_rate: %.0f leads/s\n", set, static_cast<double>(f.leads) / total);
    std::printf("%s_fch: %.4f s\n", set, f.fch);
    std::printf("%s_rolls: %.4f s\n", set, f.rolls);
    std::printf("%s_fch_labelled: %.4f s (reuses the course index that the %s_fch pass built)\n", set, f.labelled, set);
    std::printf("%s_finds: %lld\n", set, f.finds);
}

} // namespace

int main(int argc, char **argv)
{
    const std::string folder = argc > 1 ? argv[1] : ORVANE_DATA_DIR;
    const int passes = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const auto methods = ReadCouncilLibrary(folder);
    if (methods.empty()) {
        std::fprintf(stderr, "no library at %s\n", CouncilLibraryPath(folder).c_str());
        return 1;
    }

    // The methods whose treble leads at the lead head: the stages the falseness groups are
    // worked out for.
    auto store = std::make_unique<TBellStore>();
    std::vector<const CouncilMethod *> all, td8;
    for (const auto &m : methods) {
        if (m.bells < 8 || m.bells % 2 != 0) continue;
        store->Bells = m.bells;
        store->Notation = m.places;
        store->Build();
        if (store->LeadLength < 1 || store->RowCount < store->LeadLength) continue;
        if (store->Rows[static_cast<size_t>(store->LeadLength)][1] != 1) continue;
        all.push_back(&m);
        if (TrebleDodgingMajor(m)) td8.push_back(&m);
    }

    const Figures fTd8 = Best(td8, *store, passes);
    const Figures fAll = Best(all, *store, passes);
    Print("td8", fTd8, 0.25);
    Print("all", fAll, 1.0);
    return 0;
}
