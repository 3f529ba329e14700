// A method for the Method Diagram tests: its stage, name and place notation, and a card's store
// built on it with a bob and a single.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "A_Funcs.h"
#include "C_BellStore.h"

struct MethodDef {
    int bells;
    const char *name;
    const char *places;
};

inline const MethodDef CambridgeMajor = {8, "Cambridge Surprise Major", "-38-14-1258-36-14-58-16-78 LH12"};

// A call lead as the calls library gives it: the plain lead turned by half a lead, so that the
// lead end falls in the middle, with the call's change put there.
inline void FillCallLead(ChangeList &Lead, const TBellStore &S, const std::string &Call)
{
    const int H = S.LeadLength / 2;
    for (int j = 1; j <= S.LeadLength; ++j)
        Lead[static_cast<size_t>(j)] = S.Changes[static_cast<size_t>(j <= H ? S.LeadLength - H + j : j - H)];
    Lead[static_cast<size_t>(H)] = Call;
}

// S built on M, with a bob (14) and a single (1234) whose call change is made at the lead end.
inline void BuildWithCalls(TBellStore &S, const MethodDef &M)
{
    std::string msg;
    CheckPlaceNotation(M.places, M.bells, msg);
    ASSERT_EQ(msg, "") << M.name;
    S.Bells = M.bells;
    S.Name = M.name;
    S.Notation = M.places;
    S.Build();
    FillCallLead(S.BobChanges, S, "14");
    FillCallLead(S.SingleChanges, S, "1234");
}
