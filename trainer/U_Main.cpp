#include "U_Main.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QProxyStyle>
#include <QSlider>
#include <QVBoxLayout>

#include <chrono>

#include "A_Funcs.h"
#include "DialogKeys.h"
#include "HelpViewer.h"
#include "Hourglass.h"
#include "Messages.h"
#include "U_About.h"

namespace {

const char *const TandrelHelpMissingMsg =
    "No online help is available because the\rTandrel Help File (Tandrel.chm) is missing.";

const char *const BellNames[] = {"Treble", "Two",   "Three", "Four", "Five",  "Six",
                                 "Seven",  "Eight", "Nine",  "Ten",  "Eleven"};

QLabel *Heading(const QString &Text, QWidget *Parent)
{
    auto *l = new QLabel(Text, Parent);
    l->setStyleSheet("QLabel { background: blue; color: white; font-weight: bold; padding: 2px; }");
    l->setAlignment(Qt::AlignCenter);
    return l;
}

// The drop-down lists open as lists below the box, showing the rows they are given: the
// style in use would otherwise open them as a menu over the box, as long as every item.
class TListPopupStyle : public QProxyStyle {
public:
    TListPopupStyle() : QProxyStyle(QApplication::style()->name()) {}
    int styleHint(StyleHint Hint, const QStyleOption *Option, const QWidget *Widget,
                  QStyleHintReturn *Return) const override
    {
        if (Hint == QStyle::SH_ComboBox_Popup) return 0;
        return QProxyStyle::styleHint(Hint, Option, Widget, Return);
    }
};

// A control that is hidden keeps its room, so the panel does not jump when the error is hidden.
void KeepRoomWhenHidden(QWidget *W)
{
    QSizePolicy p = W->sizePolicy();
    p.setRetainSizeWhenHidden(true);
    W->setSizePolicy(p);
}

} // namespace

// ---------------------------------------------------------------------------------------

TRadioGroup::TRadioGroup(const std::vector<QString> &Items, int Columns, QWidget *Parent)
    : QWidget(Parent), group(new QButtonGroup(this))
{
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(4, 2, 4, 2);
    for (int i = 0; i < static_cast<int>(Items.size()); ++i) {
        auto *b = new QRadioButton(Items[static_cast<size_t>(i)], this);
        group->addButton(b, i);
        grid->addWidget(b, i / Columns, i % Columns);
    }
    SetItemIndex(0);
}

int TRadioGroup::ItemIndex() const { return group->checkedId(); }

void TRadioGroup::SetItemIndex(int Index)
{
    if (QAbstractButton *b = group->button(Index)) b->setChecked(true);
}

// ---------------------------------------------------------------------------------------

// The controls as the ringing reads them, at every blow.
class TMainControls : public TRingControls {
public:
    explicit TMainControls(TfrmMain &Form) : f(Form) {}
    int ErrorBell() override { return f.cboErrorBell->currentIndex(); }
    int ErrorKind() override { return f.rgpError->ItemIndex(); }
    int ErrorStroke() override { return f.rgpStroke->ItemIndex(); }
    int ErrorPercent() override { return f.scbPercent->value() * 5; }
    int Rhythm() override { return f.rgpRhythm->ItemIndex(); }
    int Interval() override { return f.Interval; }
    // A ring asked for again ends the one running, as Stop would.
    bool Stopped() override { return f.Stopped || f.RingAgain; }
    void ShowRow(const std::string &Text) override { f.lblRow->setText(QString::fromLatin1(Text.c_str())); }

private:
    TfrmMain &f;
};

TfrmMain::TfrmMain(std::shared_ptr<TMidiOut> Device, TRingClock &Clock, QWidget *Parent)
    : QMainWindow(Parent), Sound(std::move(Device)), controls(std::make_unique<TMainControls>(*this)),
      Ringing(Store, Sound, *controls, Clock)
{
    // The window closes at once whatever the sound server does: the output finishes closing
    // on its own, and the program waits for it a little at its end. It appears at once too:
    // the synthesiser takes a second or so to load its soundfont and start its output, so
    // the output opens on its own, and Ring waits for an opening still under way.
    Sound.CloseWaitMs = 0;
    Sound.OpenWaitMs = 0;
    BuildWindow();
    FormCreate();
    // The fixed size is settled before the window is first shown, so the window manager
    // offers no maximise button from the start.
    layout()->activate();
}

TfrmMain::~TfrmMain() = default;

void TfrmMain::BuildWindow()
{
    setWindowTitle("Tandrel");
    setObjectName("frmMain");
    // A fixed single border: the system menu and the minimise button, no resizing.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setWindowIcon(TandrelIcon());

    MainMenu1 = menuBar();
    MainMenu1->setObjectName("MainMenu1");
    QMenu *file = MainMenu1->addMenu("&File");
    mnuFExit = file->addAction("E&xit");
    mnuFExit->setObjectName("mnuFExit");
    QMenu *help = MainMenu1->addMenu("&Help");
    mnuHContents = help->addAction("&Contents...");
    mnuHContents->setObjectName("mnuHContents");
    mnuHContents->setShortcut(QKeySequence(Qt::Key_F1));
    mnuHAbout = help->addAction("&About Tandrel...");
    mnuHAbout->setObjectName("mnuHAbout");

    auto *central = new QWidget(this);
    setCentralWidget(central);
    auto *outer = new QVBoxLayout(central);
    outer->setSizeConstraint(QLayout::SetFixedSize);

    auto named = [](auto *w, const char *name) {
        w->setObjectName(name);
        return w;
    };

    // The row being rung.
    auto *rowLine = new QHBoxLayout;
    lblCurrentRow = named(new QLabel("Current Row:", central), "lblCurrentRow");
    lblRow = named(new QLabel(central), "lblRow");
    lblRow->setAlignment(Qt::AlignCenter);
    lblRow->setStyleSheet("QLabel { background: green; color: white; font-weight: bold; padding: 3px; }");
    lblRow->setMinimumWidth(lblRow->fontMetrics().horizontalAdvance("1234567890ET") * 2 + 20);
    rowLine->addWidget(lblCurrentRow);
    rowLine->addWidget(lblRow, 1);
    outer->addLayout(rowLine);

    // Stage and method.
    auto *choice = new QGridLayout;
    lblBells = named(new QLabel("No. of Bells:", central), "lblBells");
    cboBells = named(new QComboBox(central), "cboBells");
    cboBells->addItems({"4 - Minimus", "6 - Minor", "8 - Major", "10 - Royal", "12 - Maximus"});
    lblMethod = named(new QLabel("Method:", central), "lblMethod");
    cboMethod = named(new QComboBox(central), "cboMethod");
    cboMethod->setMaxVisibleItems(9);
    cboMethod->setMinimumContentsLength(22);
    choice->addWidget(lblBells, 0, 0);
    choice->addWidget(cboBells, 0, 1);
    choice->addWidget(lblMethod, 0, 2);
    choice->addWidget(cboMethod, 0, 3);
    choice->setColumnStretch(3, 1);
    outer->addLayout(choice);

    auto *panels = new QHBoxLayout;

    // The error.
    pnlError = named(new QFrame(central), "pnlError");
    pnlError->setFrameShape(QFrame::StyledPanel);
    auto *errorBox = new QVBoxLayout(pnlError);
    lblErrorHead = named(Heading("Error", pnlError), "lblErrorHead");
    errorBox->addWidget(lblErrorHead);
    auto *eg = new QGridLayout;
    lblErrorBell = named(new QLabel("Bell:", pnlError), "lblErrorBell");
    cboErrorBell = named(new QComboBox(pnlError), "cboErrorBell");
    cboErrorBell->setMaxVisibleItems(12);
    lblError = named(new QLabel("Error:", pnlError), "lblError");
    rgpError = named(new TRadioGroup({"Quick", "Slow"}, 2, pnlError), "rgpError");
    lblStroke = named(new QLabel("Stroke:", pnlError), "lblStroke");
    rgpStroke = named(new TRadioGroup({"Both", "Hand", "Back"}, 3, pnlError), "rgpStroke");
    lblPercent = named(new QLabel("Percent:", pnlError), "lblPercent");
    scbPercent = named(new QScrollBar(Qt::Horizontal, pnlError), "scbPercent");
    scbPercent->setRange(0, 20);
    scbPercent->setSingleStep(1);
    scbPercent->setPageStep(2);
    scbPercent->setValue(10);
    lblPcent = named(new QLabel("50%", pnlError), "lblPcent");
    lblPcent->setStyleSheet("QLabel { background: white; font-weight: bold; padding: 2px; }");
    lblPcent->setAlignment(Qt::AlignCenter);
    lblPcent->setMinimumWidth(lblPcent->fontMetrics().horizontalAdvance("100%") + 10);
    for (QWidget *w : {static_cast<QWidget *>(lblErrorBell), static_cast<QWidget *>(cboErrorBell),
                       static_cast<QWidget *>(lblError), static_cast<QWidget *>(rgpError),
                       static_cast<QWidget *>(lblStroke), static_cast<QWidget *>(rgpStroke)})
        KeepRoomWhenHidden(w);
    eg->addWidget(lblErrorBell, 0, 0);
    eg->addWidget(cboErrorBell, 0, 1, 1, 2);
    eg->addWidget(lblError, 1, 0);
    eg->addWidget(rgpError, 1, 1, 1, 2);
    eg->addWidget(lblStroke, 2, 0);
    eg->addWidget(rgpStroke, 2, 1, 1, 2);
    eg->addWidget(lblPercent, 3, 0);
    eg->addWidget(scbPercent, 3, 1);
    eg->addWidget(lblPcent, 3, 2);
    eg->setColumnStretch(1, 1);
    errorBox->addLayout(eg);
    butErrorPick = named(new QPushButton("Pick an Error and Hide", pnlError), "butErrorPick");
    butErrorPick->setMinimumWidth(butErrorPick->fontMetrics().horizontalAdvance("Pick an Error and Hide") + 30);
    errorBox->addWidget(butErrorPick);
    panels->addWidget(pnlError, 1);

    // The settings.
    pnlSettings = named(new QFrame(central), "pnlSettings");
    pnlSettings->setFrameShape(QFrame::StyledPanel);
    auto *settingsBox = new QVBoxLayout(pnlSettings);
    lblSettingsHead = named(Heading("Settings", pnlSettings), "lblSettingsHead");
    settingsBox->addWidget(lblSettingsHead);
    auto *sg = new QGridLayout;
    auto slider = [&](const char *name, int max, int position, int tick) {
        auto *s = named(new QSlider(Qt::Horizontal, pnlSettings), name);
        s->setRange(0, max);
        s->setValue(position);
        s->setTickPosition(QSlider::TicksBelow);
        s->setTickInterval(tick);
        s->setPageStep(tick);
        s->setMinimumWidth(160);
        return s;
    };
    lblVolume = named(new QLabel("Volume:", pnlSettings), "lblVolume");
    trbVolume = slider("trbVolume", 8, 4, 1);
    lblTone = named(new QLabel("Tone:", pnlSettings), "lblTone");
    trbTone = slider("trbTone", 16, 8, 2);
    lblSpeed = named(new QLabel("Speed:", pnlSettings), "lblSpeed");
    trbSpeed = slider("trbSpeed", 16, 8, 2);
    lblRhythm = named(new QLabel("Rhythm:", pnlSettings), "lblRhythm");
    rgpRhythm = named(new TRadioGroup({"Strict", "Natural"}, 2, pnlSettings), "rgpRhythm");
    sg->addWidget(lblVolume, 0, 0);
    sg->addWidget(trbVolume, 0, 1);
    sg->addWidget(lblTone, 1, 0);
    sg->addWidget(trbTone, 1, 1);
    sg->addWidget(lblSpeed, 2, 0);
    sg->addWidget(trbSpeed, 2, 1);
    sg->addWidget(lblRhythm, 3, 0);
    sg->addWidget(rgpRhythm, 3, 1);
    settingsBox->addLayout(sg);
    settingsBox->addStretch(1);
    panels->addWidget(pnlSettings, 1);
    outer->addLayout(panels);

    // The buttons.
    auto *buttons = new QHBoxLayout;
    butRing = named(new QPushButton("&Ring", central), "butRing");
    butStop = named(new QPushButton("&Stop", central), "butStop");
    butExit = named(new QPushButton("E&xit", central), "butExit");
    butRing->setDefault(true);
    butStop->setEnabled(false);
    buttons->addStretch(1);
    for (QPushButton *b : {butRing, butStop, butExit}) {
        b->setMinimumWidth(90);
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    outer->addLayout(buttons);

    // Ring is the default button, Stop and Exit both cancel buttons (only one is enabled).
    // They have Enter and Esc only when no control took the key: an open list keeps them.
    new TDialogKeys(this, butRing, {butStop, butExit});

    // The user's choices in the lists; the sliders and the scroll bar act on every change of
    // position, as their handlers only restate the setting.
    connect(cboBells, &QComboBox::activated, this, [this] { cboBellsChange(); });
    connect(cboMethod, &QComboBox::activated, this, [this] { cboMethodChange(); });
    connect(scbPercent, &QScrollBar::valueChanged, this, [this] { scbPercentChange(); });
    connect(butErrorPick, &QPushButton::clicked, this, [this] { butErrorPickClick(); });
    connect(trbVolume, &QSlider::valueChanged, this, [this] { trbVolumeChange(); });
    connect(trbTone, &QSlider::valueChanged, this, [this] { trbToneChange(); });
    connect(trbSpeed, &QSlider::valueChanged, this, [this] { trbSpeedChange(); });
    connect(butRing, &QPushButton::clicked, this, [this] { butRingClick(); });
    connect(butStop, &QPushButton::clicked, this, [this] { butStopClick(); });
    connect(butExit, &QPushButton::clicked, this, [this] { butExitClick(); });
    connect(mnuFExit, &QAction::triggered, this, [this] { mnuFExitClick(); });
    connect(mnuHContents, &QAction::triggered, this, [this] { mnuHContentsClick(); });
    connect(mnuHAbout, &QAction::triggered, this, [this] { mnuHAboutClick(); });

    auto *listStyle = new TListPopupStyle;
    listStyle->setParent(this);
    for (QComboBox *c : {cboBells, cboMethod, cboErrorBell}) c->setStyle(listStyle);

    // A fixed size: the window is as large as its controls and cannot be resized or maximised.
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    frmAbout = new TfrmAbout(this);
}

// ---------------------------------------------------------------------------------------
// Creation, activation and closing

void TfrmMain::FormCreate()
{
    LoadMethods();
    cboBells->setCurrentIndex(2); // "8 - Major"
    cboBellsChange();
    trbVolumeChange();
    trbToneChange();
    trbSpeedChange();
    Sound.Open();
}

void TfrmMain::LoadMethods() { ::LoadMethods(Methods); }

void TfrmMain::FormActivate()
{
    HelpCommand("OPEN", HelpViewer::ProgramFile("Tandrel.chm"), "");
}

bool TfrmMain::FormCloseQuery()
{
    HelpCommand("CLOSE", HelpFile, "");
    return true;
}

void TfrmMain::FormClose()
{
    butStopClick();
    Sound.Close();
}

void TfrmMain::changeEvent(QEvent *Event)
{
    QMainWindow::changeEvent(Event);
    if (Event->type() == QEvent::ActivationChange && isActiveWindow()) FormActivate();
}

void TfrmMain::closeEvent(QCloseEvent *Event)
{
    if (!FormCloseQuery()) {
        Event->ignore();
        return;
    }
    FormClose();
    Event->accept();
}

void TfrmMain::showEvent(QShowEvent *Event)
{
    QMainWindow::showEvent(Event);
    if (centred) return;
    centred = true;
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        const QSize size = frameGeometry().size();
        move(area.center() - QPoint(size.width() / 2, size.height() / 2));
    }
}

// ---------------------------------------------------------------------------------------
// Stage, method, error and settings

void TfrmMain::cboBellsChange()
{
    const int bells = cboBells->currentIndex() * 2 + 4;
    Sound.SetBells(bells);

    cboMethod->clear();
    cboMethod->addItem("Rounds");
    const int first = bells == 4 ? 1 : 4 * bells - 19;
    const int last = bells == 4 ? 4 : 4 * bells - 12;
    for (int e = first; e <= last; ++e)
        cboMethod->addItem(QString::fromLatin1(Methods[static_cast<size_t>(e)].Name.c_str()));
    cboMethod->setCurrentIndex(0);
    cboMethodChange();

    cboErrorBell->clear();
    cboErrorBell->addItem(" 0 - No Error");
    for (int b = 1; b <= bells - 1; ++b)
        cboErrorBell->addItem(QString(" %1 - %2").arg(b).arg(BellNames[b - 1]));
    cboErrorBell->addItem(QString(" %1 - Tenor").arg(bells));
    cboErrorBell->setCurrentIndex(0);

    trbSpeedChange();
}

void TfrmMain::cboMethodChange()
{
    const int bells = Sound.Bells;
    const int k = cboMethod->currentIndex();
    if (k <= 0) {
        Store.Bells = bells;
        Store.Name = "Rounds";
        Store.Notation = RoundsNotation(bells);
        return;
    }
    const int e = bells == 4 ? k : k + 4 * bells - 20;
    const TMethodEntry &entry = Methods[static_cast<size_t>(e)];
    Store.Bells = entry.Bells;
    Store.Name = entry.Name;
    Store.Notation = entry.Notation;
}

void TfrmMain::scbPercentChange() { lblPcent->setText(QString("%1%").arg(scbPercent->value() * 5)); }

void TfrmMain::butErrorPickClick()
{
    QWidget *errorControls[] = {lblErrorBell, cboErrorBell, lblError, rgpError, lblStroke, rgpStroke};
    if (butErrorPick->text() == "Reveal Error") {
        for (QWidget *w : errorControls) w->setVisible(true);
        butErrorPick->setText("Pick an Error and Hide");
        return;
    }
    for (QWidget *w : errorControls) w->setVisible(false);
    butErrorPick->setText("Reveal Error");
    random.seed(static_cast<std::mt19937::result_type>(
        std::chrono::steady_clock::now().time_since_epoch().count()));
    // Any bell but never "No Error"; each direction and each stroke equally likely.
    cboErrorBell->setCurrentIndex(std::uniform_int_distribution<int>(1, Sound.Bells)(random));
    rgpError->SetItemIndex(std::uniform_int_distribution<int>(0, 1)(random));
    rgpStroke->SetItemIndex(std::uniform_int_distribution<int>(0, 2)(random));
}

void TfrmMain::trbVolumeChange() { Sound.SetVolume(trbVolume->value() * 100 / 8); }

void TfrmMain::trbToneChange() { Sound.SetTone(trbTone->value()); }

void TfrmMain::trbSpeedChange()
{
    const int maximum = trbSpeed->maximum();
    Interval = (maximum - trbSpeed->value()) * 1560 / (maximum * Sound.Bells) + 140;
}

// ---------------------------------------------------------------------------------------
// Ringing

void TfrmMain::butRingClick()
{
    // The output opens on its own thread; one that has not opened by now is tried again,
    // so a sound server that did not answer at the start can be used once it is back. An
    // opening still under way (a large soundfont loading) is waited for a few seconds.
    Sound.CheckOpen();
    if (!Sound.Opened && !Sound.Opening()) Sound.Open();
    if (Sound.Opening()) {
        THourglass hourglass;
        Sound.WaitOpen(SoundWaitMs);
    }
    if (!Sound.Opened) {
        Messages::Message("Unable to start sound");
        return;
    }
    butStop->setEnabled(true);
    butStop->setFocus();
    for (QWidget *w : {static_cast<QWidget *>(cboBells), static_cast<QWidget *>(cboMethod),
                       static_cast<QWidget *>(butErrorPick), static_cast<QWidget *>(butRing),
                       static_cast<QWidget *>(butExit)})
        w->setEnabled(false);
    Stopped = false;
    if (ringing) {
        // Stop and Ring again inside one blow's wait: the ring still waiting finishes that
        // blow and ends, and the new one starts from rounds after it, never inside it.
        RingAgain = true;
        return;
    }
    ringing = true;
    bool after = false;
    do {
        RingAgain = false;
        Store.Build();
        Ringing.Ring(after);
        after = true;
    } while (RingAgain && !Stopped);
    ringing = false;
    // The controls were put back by Stop.
}

int TfrmMain::RingRow(int RowNumber, int W, int I, bool Handstroke)
{
    return Ringing.RingRow(RowNumber, W, I, Handstroke);
}

void TfrmMain::Pause(int Ms) { Ringing.Pause(Ms); }

void TfrmMain::butStopClick()
{
    // Blows handed to the sound ahead of their time, beyond the one whose wait is running,
    // are not heard.
    if (ringing) Sound.WithdrawAhead();
    Stopped = true;
    RingAgain = false;
    lblRow->clear();
    for (QWidget *w : {static_cast<QWidget *>(cboBells), static_cast<QWidget *>(cboMethod),
                       static_cast<QWidget *>(butErrorPick), static_cast<QWidget *>(butRing),
                       static_cast<QWidget *>(butExit)})
        w->setEnabled(true);
    butRing->setFocus();
    butStop->setEnabled(false);
}

void TfrmMain::butExitClick() { close(); }

void TfrmMain::mnuFExitClick()
{
    if (butStop->isEnabled()) butStopClick();
    close();
}

// ---------------------------------------------------------------------------------------
// Help and about

void TfrmMain::HelpCommand(const std::string &Command, const std::string &File, const std::string &Topic)
{
    ::HelpCommand(Command, File, Topic, HelpFile, TandrelHelpMissingMsg);
}

void TfrmMain::mnuHContentsClick() { HelpCommand("SHOW", HelpFile, ""); }

void TfrmMain::mnuHAboutClick() { frmAbout->exec(); }
