/*
 * Offers the methods of the cards in use that ring on the current card's stage, and leaves in
 * SecondCard the card of the one chosen, or 0 when the dialog is closed otherwise. Each
 * non-spontaneous showing centres the dialog and refills the list through FormActivate, which also
 * fills CardOfItem, mapping each list row to its card. OK and a double click both go through
 * butOkClick, which closes the dialog only when a row is selected; Cancel, Esc and the close
 * button all go through reject.
 */
#include "U_IntMeth.h"

#include "WindowLook.h"

#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTabWidget>

#include "C_BellCard.h"
#include "Canvas.h"

namespace {

// A card is in use exactly while its page's tab is shown.
bool CardInUse(int k)
{
    const TBellCard *card = Cards[static_cast<size_t>(k)].get();
    if (card == nullptr || card->TabSheet == nullptr || !card->Store) return false;
    // The page may sit in a tab widget's inner stack rather than directly in it, so the parents
    // are walked until a QTabWidget actually holds the page.
    for (QWidget *w = card->TabSheet->parentWidget(); w != nullptr; w = w->parentWidget())
        if (auto *tabs = qobject_cast<QTabWidget *>(w)) {
            const int index = tabs->indexOf(card->TabSheet);
            if (index >= 0) return tabs->isTabVisible(index);
        }
    return false;
}

} // namespace

TfrmIntMeth::TfrmIntMeth(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("frmIntMeth"));
    setWindowTitle(QStringLiteral("Inter-Method Falseness"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);
    setFont(DialogFont(8));
    setFixedSize(561, 190);

    Label1 = new QLabel(QStringLiteral("Select the Second Method:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(12, 8, 300, 18);

    lstMethods = new QListWidget(this);
    lstMethods->setObjectName(QStringLiteral("lstMethods"));
    lstMethods->setFont(DialogFont(10));
    lstMethods->setSelectionMode(QAbstractItemView::SingleSelection);
    lstMethods->setGeometry(12, 28, 440, 150);
    Label1->setBuddy(lstMethods);

    auto button = [this](const char *caption, const char *name, int y) {
        auto *b = new QPushButton(QString::fromLatin1(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(466, y, 84, 28);
        return b;
    };
    butOk = button("&OK", "butOk", 28);
    butCancel = button("&Cancel", "butCancel", 64);
    butHelp = button("&Help", "butHelp", 150);
    butOk->setDefault(true);

    connect(butOk, &QPushButton::clicked, this, [this] {
        if (butOkClick()) accept();
    });
    connect(butCancel, &QPushButton::clicked, this, &TfrmIntMeth::reject);
    connect(butHelp, &QPushButton::clicked, this, [this] { butHelpClick(); });
    connect(lstMethods, &QListWidget::itemDoubleClicked, this, [this] { lstMethodsDblClick(); });
}

void TfrmIntMeth::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    // A spontaneous show, such as the window system restoring the window, would refill the list
    // and lose the user's selection.
    if (Event->spontaneous()) return;
    CentreOnScreen(this);
    FormActivate();
}

void TfrmIntMeth::FormActivate()
{
    lstMethods->clear();
    // Clearing the whole map keeps no row mapped to a card from an earlier showing.
    CardOfItem.fill(0);
    if (CurrentCard < 1 || CurrentCard > MaxCards || !Cards[static_cast<size_t>(CurrentCard)]) return;
    const int bells = Cards[static_cast<size_t>(CurrentCard)]->Store->Bells;
    // Only methods on the same stage can be false against one another; the current method is
    // one of them, so it can be compared with itself.
    for (int k = 1; k <= MaxCards; ++k) {
        if (!CardInUse(k) || Cards[static_cast<size_t>(k)]->Store->Bells != bells) continue;
        // The row is the count before addItem, so cards 2 and 5 on the same stage give rows 0 and
        // 1 mapped to 2 and 5.
        CardOfItem[static_cast<size_t>(lstMethods->count())] = static_cast<uint8_t>(k);
        lstMethods->addItem(QString::fromLatin1(Cards[static_cast<size_t>(k)]->Store->Name));
    }
    // Selecting the first row lets Enter accept it at once.
    if (lstMethods->count() > 0) lstMethods->setCurrentRow(0);
}

bool TfrmIntMeth::butOkClick()
{
    // With nothing selected there is no card to compare with; the dialog stays open.
    const int row = lstMethods->currentRow();
    // A row can be current without being selected, and then no card is taken.
    if (row < 0 || row >= lstMethods->count() || !lstMethods->item(row)->isSelected()) return false;
    SecondCard = CardOfItem[static_cast<size_t>(row)];
    return true;
}

void TfrmIntMeth::lstMethodsDblClick()
{
    if (butOkClick()) accept();
}

void TfrmIntMeth::butCancelClick()
{
    SecondCard = 0;
}

// Each way of closing other than accepting clears SecondCard before the dialog closes.
void TfrmIntMeth::reject()
{
    butCancelClick();
    QDialog::reject();
}

void TfrmIntMeth::butHelpClick()
{
    HelpCommand("SHOW", HelpFile, "inter-meth_false.htm");
}
