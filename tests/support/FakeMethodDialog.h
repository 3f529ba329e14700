// Stands in for the open and edit dialogs (and any dialog the main window only runs): on OK
// it writes its method into the current card and raises the card's changed flag.
#pragma once

#include <QDialog>

#include <string>

#include "A_Funcs.h"
#include "C_BellCard.h"

class FakeMethodDialog : public QDialog {
public:
    bool Accept = true;
    int Bells = 8;
    std::string Name = "Plain Bob Major";
    std::string Notation = "x18x18x18x18 LH12";
    int Runs = 0;

    int exec() override
    {
        ++Runs;
        if (!Accept || CurrentCard == 0) return QDialog::Rejected;
        TBellCard &card = *Cards[CurrentCard];
        card.Store->Bells = Bells;
        card.Store->Name = Name;
        card.Store->Notation = Notation;
        card.Changed = true;
        return QDialog::Accepted;
    }
};
