// The card-system variables, kept apart from the notation core so that the core needs no
// drawing library.
#include "A_Funcs.h"

#include "C_BellCard.h"
#include "C_BellFCH.h"
#include "C_BellOptions.h"
#include "C_BellRolls.h"
#include "StatusLine.h"

std::array<std::unique_ptr<TBellCard>, MaxCards + 1> Cards;
int CurrentCard = 0;
int SecondCard = 0;
std::unique_ptr<TBellOptions> DefaultOptions;
std::unique_ptr<TBellFCH> BellFCH;
std::unique_ptr<TBellRolls> BellRolls;
bool OpenListStale = false;
TStatusLine *StatusLine = nullptr;

void ShowStatus(const std::string &Text)
{
    if (StatusLine == nullptr) return;
    StatusLine->SetText(Text);
    StatusLine->Repaint();
}
