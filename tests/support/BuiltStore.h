// A method store built from a notation, as a card builds it (without a card: no calls).
#pragma once

#include <memory>
#include <string>

#include "C_BellStore.h"

inline std::unique_ptr<TBellStore> Built(const std::string &pn, int bells)
{
    auto s = std::make_unique<TBellStore>();
    s->Bells = bells;
    s->Notation = pn;
    s->Build();
    return s;
}
