/*
 * Builds and runs the dialog for a new or changed method: a stage list and two yellow library
 * boxes that share one validator, plus copy buttons that appear only when the method already has
 * place notation. Each show requested by the program refills the boxes from the current card's
 * store. OK checks the name, both widths and the notation, then writes the stage, name and
 * notation back, marks the card changed and closes. Both FormActivate and butOKClick do nothing
 * unless Card finds a current card with a store. Every button except Cancel runs its handler
 * inside CommandGuard::Run.
 */
#include "U_Edit.h"

#include "WindowLook.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>

#include "A_Funcs.h"
#include "C_BellCard.h"
#include "C_BellOptions.h"
#include "CommandGuard.h"
#include "MethodGrid.h"
#include "Messages.h"

namespace {

const char *const NoNameMsg = "No Method Name Entered.";
// A method that could not be saved whole is refused here, where it can still be shortened,
// rather than cut by the library into a text that may be another method.
const char *const NameTooLongMsg = "The Method Name is too long.\r\rOnly 60 characters are allowed.";
const char *const PlacesTooLongMsg = "The Place Notation is too long.\r\rOnly 98 characters are allowed.";

template <class W>
W *Named(W *Widget, const char *Name)
{
    Widget->setObjectName(QString::fromLatin1(Name));
    return Widget;
}

void Yellow(QWidget *W)
{
    QPalette p = W->palette();
    // The base and button colours are both set, so the combo box shows yellow with black text just
    // as the line edits do.
    p.setColor(QPalette::Base, QColor(255, 255, 0));
    p.setColor(QPalette::Button, QColor(255, 255, 0));
    p.setColor(QPalette::Text, Qt::black);
    p.setColor(QPalette::ButtonText, Qt::black);
    W->setPalette(p);
}

} // namespace

TfrmEdit::TfrmEdit(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("frmEdit"));
    setWindowFlags(FixedDialogFlags(true, true));
    setModal(true);

    lblBells = Named(new QLabel(QStringLiteral("Number of Bells"), this), "lblBells");
    cboBells = Named(new QComboBox(this), "cboBells");
    for (const char *item : StageItems) cboBells->addItem(QString::fromLatin1(item));
    lblBells->setBuddy(cboBells);

    // One validator, parented to the dialog, serves both boxes.
    auto *validator = new TLibraryTextValidator(this);
    lblName = Named(new QLabel(QStringLiteral("Method Name"), this), "lblName");
    // The box's maxLength is the library field's width, so typing stops at 60 characters for the
    // name and 98 for the places.
    edtName = Named(new TLibraryEdit(NameWidth, this), "edtName");
    edtName->setValidator(validator);
    edtName->setMinimumWidth(420);
    lblName->setBuddy(edtName);
    lblPlaces = Named(new QLabel(QStringLiteral("Place Notation"), this), "lblPlaces");
    edtPlaces = Named(new TLibraryEdit(PlacesWidth, this), "edtPlaces");
    edtPlaces->setValidator(validator);
    lblPlaces->setBuddy(edtPlaces);
    for (QWidget *w : {static_cast<QWidget *>(cboBells), static_cast<QWidget *>(edtName), static_cast<QWidget *>(edtPlaces)})
        Yellow(w);

    butCopyName = Named(new QPushButton(QStringLiteral("Copy"), this), "butCopyName");
    butCopyName->setToolTip(QStringLiteral("Copy Name to Clipboard"));
    butCopyPlaces = Named(new QPushButton(QStringLiteral("Copy"), this), "butCopyPlaces");
    butCopyPlaces->setToolTip(QStringLiteral("Copy Places to Clipboard"));
    // With no focus and no auto-default, a click on Copy leaves focus in the box being edited and
    // never turns Copy into the Enter button.
    for (QPushButton *b : {butCopyName, butCopyPlaces}) {
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::NoFocus);
    }

    butOK = Named(new QPushButton(QStringLiteral("&OK"), this), "butOK");
    butOK->setDefault(true);
    butCancel = Named(new QPushButton(QStringLiteral("&Cancel"), this), "butCancel");
    butHelp = Named(new QPushButton(QStringLiteral("&Help"), this), "butHelp");
    for (QPushButton *b : {butCancel, butHelp}) b->setAutoDefault(false);

    auto *grid = new QGridLayout;
    grid->addWidget(lblBells, 0, 0);
    grid->addWidget(cboBells, 1, 0, Qt::AlignLeft);
    grid->addWidget(lblName, 2, 0);
    grid->addWidget(edtName, 3, 0);
    grid->addWidget(butCopyName, 3, 1);
    grid->addWidget(lblPlaces, 4, 0);
    grid->addWidget(edtPlaces, 5, 0);
    grid->addWidget(butCopyPlaces, 5, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(butOK);
    buttons->addWidget(butCancel);
    buttons->addWidget(butHelp);
    auto *top = new QVBoxLayout(this);
    top->addLayout(grid);
    top->addLayout(buttons);
    // The dialog takes the layout's size, so hiding the copy buttons makes it narrower.
    top->setSizeConstraint(QLayout::SetFixedSize);

    // guarded turns a member handler into a slot that runs the handler through CommandGuard::Run.
    auto guarded = [this](void (TfrmEdit::*Handler)()) {
        return [this, Handler] { CommandGuard::Run([&] { (this->*Handler)(); }); };
    };
    connect(butCopyName, &QPushButton::clicked, this, guarded(&TfrmEdit::butCopyNameClick));
    connect(butCopyPlaces, &QPushButton::clicked, this, guarded(&TfrmEdit::butCopyPlacesClick));
    connect(butOK, &QPushButton::clicked, this, guarded(&TfrmEdit::butOKClick));
    connect(butCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(butHelp, &QPushButton::clicked, this, guarded(&TfrmEdit::butHelpClick));
}

TBellCard *TfrmEdit::Card() const
{
    // CurrentCard indexes Cards directly and must lie in 1..MaxCards, with a card in that slot.
    if (CurrentCard < 1 || CurrentCard > MaxCards || !Cards[static_cast<size_t>(CurrentCard)]) return nullptr;
    TBellCard *card = Cards[static_cast<size_t>(CurrentCard)].get();
    // A card without a store counts as no card, so callers only need to test for nullptr.
    return card->Store ? card : nullptr;
}

void TfrmEdit::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    // A show sent by the window system does not refill the boxes, so the user's typing stays as it
    // is.
    if (Event->spontaneous()) return;
    CommandGuard::Run([this] { FormActivate(); });
    // Centred once the form is filled: the copy buttons shown or hidden change its width.
    if (layout()) layout()->activate();
    CentreOnScreen(this);
}

void TfrmEdit::FormActivate()
{
    repaint();
    const TBellCard *card = Card();
    if (card == nullptr) return;
    const TBellStore &store = *card->Store;
    // ListStage keeps the index in 0..12 even for a stored stage outside 4..16; a stored 20, for
    // example, shows as 16 at index 12.
    cboBells->setCurrentIndex(ListStage(store.Bells) - MinStage);
    edtName->setText(FromLatin1(store.Name));
    edtPlaces->setText(FromLatin1(store.Notation));
    // Empty notation marks a new method: the title says so, the copy buttons are hidden and the
    // name box takes focus.
    const bool editing = !store.Notation.empty();
    setWindowTitle(editing ? QStringLiteral("Edit a Method") : QStringLiteral("New Method"));
    butCopyName->setVisible(editing);
    butCopyPlaces->setVisible(editing);
    if (!editing) edtName->setFocus();
}

void TfrmEdit::butCopyNameClick() { QApplication::clipboard()->setText(edtName->text()); }

void TfrmEdit::butCopyPlacesClick() { QApplication::clipboard()->setText(edtPlaces->text()); }

void TfrmEdit::butOKClick()
{
    TBellCard *card = Card();
    if (card == nullptr) return;
    // Index 0 is stage 4, so the stage is the list index plus MinStage.
    const int stage = cboBells->currentIndex() + MinStage;
    const std::string name = ToLatin1(edtName->text());
    const std::string places = ToLatin1(edtPlaces->text());

    // A name of blanks counts as given: only an empty box is no name.
    std::string msg;
    // The checks stop at the first failure, in this order: empty name, name width, places width,
    // and only then the notation, whose verdict is read back from msg.
    if (name.empty()) msg = NoNameMsg;
    else if (name.size() > static_cast<size_t>(NameWidth)) msg = NameTooLongMsg;
    else if (places.size() > static_cast<size_t>(PlacesWidth)) msg = PlacesTooLongMsg;
    else CheckPlaceNotation(places, stage, msg);
    if (!msg.empty()) {
        // After a warning the dialog stays open with the user's text, so it can be corrected.
        Messages::Warning(msg);
        return;
    }

    // The chosen stage is written to DefaultOptions as well as to the store.
    DefaultOptions->Bells = stage;
    TBellStore &store = *card->Store;
    store.Bells = stage;
    store.Name = name;
    store.Notation = places;
    // Changed is set even when the values equal what the store already held.
    card->Changed = true;
    accept();
}

void TfrmEdit::butHelpClick() { HelpCommand("SHOW", HelpFile, "editing_method.htm"); }
