// Tandrel's window on the recording output and a fake clock: the controls and their texts,
// the settings, ringing, stop and ring again, closing while ringing, pick and reveal, help.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QTimer>
#include <QKeyEvent>
#include <QTest>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

#include "QtTestApp.h"
#include "StalledMidiOut.h"
#include "HelpViewer.h"
#include "Messages.h"
#include "Midi.h"
#include "U_About.h"
#include "U_Main.h"

ORVANE_QT_TEST_APP("test_trainer_window");

namespace {


// Time passes only while the ringing waits; each wait first lets a person act.
class FakeClock : public TRingClock {
public:
    int64_t now = 1000000;
    std::function<void()> hook;
    int64_t NowMicros() override { return now; }
    void WaitUntil(int64_t Micros) override
    {
        QCoreApplication::processEvents();
        if (hook) hook();
        if (now < Micros) now = Micros;
    }
};

std::vector<std::string> Items(QComboBox *c)
{
    std::vector<std::string> v;
    for (int i = 0; i < c->count(); ++i) v.push_back(c->itemText(i).toStdString());
    return v;
}

struct WindowFixture : ::testing::Test {
    FakeClock clock;
    std::shared_ptr<TRecordingMidiOut> device =
        std::make_shared<TRecordingMidiOut>([this] { return clock.now; });
    TRecordingMidiOut &out = *device;
    std::unique_ptr<TfrmMain> frm;
    Messages::Catcher boxes;

    void SetUp() override
    {
        frm = std::make_unique<TfrmMain>(device, clock);
        // The recording output answers at once, but on a loaded machine its thread may not
        // have run within the window's short wait: the tests start from an open sound.
        ASSERT_TRUE(frm->Sound.WaitOpen(SoundBoundMs)) << "the recording output did not open";
        ASSERT_TRUE(frm->Sound.Opened);
    }
    // The window closes the output on a thread of its own: waits until it has.
    void Settle(TfrmMain &w) { ASSERT_TRUE(w.Sound.Settle(SoundBoundMs)) << "the output did not close"; }

    // The note-ons sent (bell notes) since the last clear.
    int NoteOns() const
    {
        int n = 0;
        for (const auto &e : out.Sent)
            if (MidiStatus(e.Msg) == 0x90) ++n;
        return n;
    }
    void ChooseBells(int index)
    {
        frm->cboBells->setCurrentIndex(index);
        frm->cboBellsChange();
    }
    // Rings until the hook stops it; Act runs at every wait with the number of note-ons so far.
    void RingUntil(std::function<bool(int)> Act)
    {
        clock.hook = [this, Act] {
            if (Act(NoteOns())) frm->butStop->click();
        };
        frm->butRing->click();
        clock.hook = nullptr;
    }
};

} // namespace

TEST_F(WindowFixture, StartsOnEightBellsRoundsNoErrorAndTheDesignSettings)
{
    EXPECT_EQ(frm->windowTitle(), "Tandrel");
    EXPECT_EQ(frm->cboBells->currentText(), "8 - Major");
    EXPECT_EQ(Items(frm->cboBells),
              (std::vector<std::string>{"4 - Minimus", "6 - Minor", "8 - Major", "10 - Royal", "12 - Maximus"}));
    EXPECT_EQ(frm->cboMethod->currentText(), "Rounds");
    EXPECT_EQ(frm->cboErrorBell->currentText(), " 0 - No Error");
    EXPECT_EQ(frm->Store.Name, "Rounds");
    EXPECT_EQ(frm->Store.Notation, "12345678");
    EXPECT_EQ(frm->Sound.Volume, 50);
    EXPECT_EQ(frm->Sound.Notes[8], 67);
    EXPECT_EQ(frm->Interval, 237);
    EXPECT_EQ(frm->lblPcent->text(), "50%");
    EXPECT_TRUE(frm->lblRow->text().isEmpty());
    EXPECT_TRUE(frm->butRing->isEnabled());
    EXPECT_FALSE(frm->butStop->isEnabled());
    // The output opened last: all notes off twice from the tuning, then volume 50 as 63.
    ASSERT_TRUE(frm->Sound.Opened);
    std::vector<uint32_t> sent;
    for (const auto &e : out.Sent) sent.push_back(e.Msg);
    EXPECT_EQ(sent, (std::vector<uint32_t>{MidiShortMsg(0xB0, 123, 0), MidiShortMsg(0xB0, 123, 0),
                                           MidiShortMsg(0xB0, 7, 63)}));
    // Texts of the controls.
    EXPECT_EQ(frm->lblCurrentRow->text(), "Current Row:");
    EXPECT_EQ(frm->lblBells->text(), "No. of Bells:");
    EXPECT_EQ(frm->lblMethod->text(), "Method:");
    EXPECT_EQ(frm->lblErrorHead->text(), "Error");
    EXPECT_EQ(frm->lblSettingsHead->text(), "Settings");
    EXPECT_EQ(frm->butErrorPick->text(), "Pick an Error and Hide");
    EXPECT_EQ(frm->butRing->text(), "&Ring");
    EXPECT_EQ(frm->butStop->text(), "&Stop");
    EXPECT_EQ(frm->butExit->text(), "E&xit");
    EXPECT_EQ(frm->mnuFExit->text(), "E&xit");
    EXPECT_EQ(frm->mnuHContents->text(), "&Contents...");
    EXPECT_EQ(frm->mnuHContents->shortcut(), QKeySequence(Qt::Key_F1));
    EXPECT_EQ(frm->mnuHAbout->text(), "&About Tandrel...");
    EXPECT_EQ(frm->scbPercent->maximum(), 20);
    EXPECT_EQ(frm->scbPercent->pageStep(), 2);
    EXPECT_EQ(frm->trbVolume->maximum(), 8);
    EXPECT_EQ(frm->trbTone->maximum(), 16);
    EXPECT_EQ(frm->trbSpeed->maximum(), 16);
}

TEST_F(WindowFixture, EachStageListsRoundsItsMethodsAndItsBells)
{
    struct Case {
        int index;
        std::vector<std::string> methods;
        std::string lastBell;
    } cases[] = {
        {0, {"Rounds", "Plain Hunt Singles", "Plain Hunt Minimus", "Plain Bob Minimus", "Kent TB Minimus"}, " 4 - Tenor"},
        {1,
         {"Rounds", "Plain Hunt Doubles", "Plain Bob Doubles", "Grandsire Doubles", "Stedman Doubles",
          "Plain Hunt Minor", "Plain Bob Minor", "Little Bob Minor", "Cambridge S Minor"},
         " 6 - Tenor"},
        {4,
         {"Rounds", "Plain Hunt Cinques", "Plain Bob Cinques", "Grandsire Cinques", "Stedman Cinques",
          "Plain Hunt Maximus", "Plain Bob Maximus", "Little Bob Maximus", "Cambridge S Maximus"},
         " 12 - Tenor"},
    };
    for (const Case &c : cases) {
        ChooseBells(c.index);
        EXPECT_EQ(Items(frm->cboMethod), c.methods);
        const auto bells = Items(frm->cboErrorBell);
        EXPECT_EQ(bells.front(), " 0 - No Error");
        EXPECT_EQ(bells.back(), c.lastBell);
        EXPECT_EQ(static_cast<int>(bells.size()), c.index * 2 + 4 + 1);
        EXPECT_EQ(frm->Sound.Bells, c.index * 2 + 4);
    }
    EXPECT_EQ(Items(frm->cboErrorBell)[1], " 1 - Treble");
    EXPECT_EQ(Items(frm->cboErrorBell)[11], " 11 - Eleven");
}

TEST_F(WindowFixture, ChoosingAMethodFillsTheStore)
{
    ChooseBells(3); // 10 bells
    frm->cboMethod->setCurrentIndex(3);
    frm->cboMethodChange();
    EXPECT_EQ(frm->Store.Name, "Grandsire Caters");
    EXPECT_EQ(frm->Store.Bells, 10);
    EXPECT_EQ(frm->Store.Notation, "3.1.9.1.9.1.9.1.9.1.9.1.9.1.9.1.9.1");
    frm->cboMethod->setCurrentIndex(0);
    frm->cboMethodChange();
    EXPECT_EQ(frm->Store.Name, "Rounds");
    EXPECT_EQ(frm->Store.Notation, "1234567890");
    ChooseBells(0);
    frm->cboMethod->setCurrentIndex(4);
    frm->cboMethodChange();
    EXPECT_EQ(frm->Store.Name, "Kent TB Minimus");
}

TEST_F(WindowFixture, TheIntervalAtTheSlowestMiddleAndFastestSpeedOnEachStage)
{
    struct Case {
        int index, slowest, middle, fastest;
    } cases[] = {
        {0, 530, 335, 140}, {1, 400, 270, 140}, {2, 335, 237, 140}, {3, 296, 218, 140}, {4, 270, 205, 140},
    };
    for (const Case &c : cases) {
        ChooseBells(c.index);
        frm->trbSpeed->setValue(0);
        EXPECT_EQ(frm->Interval, c.slowest) << c.index;
        frm->trbSpeed->setValue(8);
        EXPECT_EQ(frm->Interval, c.middle) << c.index;
        frm->trbSpeed->setValue(16);
        EXPECT_EQ(frm->Interval, c.fastest) << c.index;
    }
    // The interval follows the number of bells without the slider moving.
    frm->trbSpeed->setValue(0);
    ChooseBells(2);
    EXPECT_EQ(frm->Interval, 335);
}

TEST_F(WindowFixture, VolumeToneAndPercentFollowTheirControls)
{
    const int volumes[] = {1, 12, 25, 37, 50, 62, 75, 87, 100};
    for (int pos = 0; pos <= 8; ++pos) {
        frm->trbVolume->setValue(pos);
        EXPECT_EQ(frm->Sound.Volume, volumes[pos]) << pos;
    }
    EXPECT_EQ(out.Sent.back().Msg, MidiShortMsg(0xB0, 7, 127));
    frm->trbTone->setValue(0);
    EXPECT_EQ(frm->Sound.Notes[8], 60);
    frm->trbTone->setValue(16);
    EXPECT_EQ(frm->Sound.Notes[8], 75);
    frm->scbPercent->setValue(3);
    EXPECT_EQ(frm->lblPcent->text(), "15%");
    frm->scbPercent->setValue(20);
    EXPECT_EQ(frm->lblPcent->text(), "100%");
}

TEST_F(WindowFixture, RingingShowsTheRowsDisablesTheChoicesAndStopPutsThemBack)
{
    frm->cboMethod->setCurrentIndex(6); // Plain Bob Major
    frm->cboMethodChange();
    std::vector<QString> rows;
    bool lockedWhileRinging = false;
    RingUntil([&](int n) {
        const QString shown = frm->lblRow->text();
        if (!shown.isEmpty() && (rows.empty() || rows.back() != shown)) rows.push_back(shown);
        lockedWhileRinging = frm->butStop->isEnabled() && !frm->butRing->isEnabled() && !frm->butExit->isEnabled() &&
                             !frm->cboBells->isEnabled() && !frm->cboMethod->isEnabled() &&
                             !frm->butErrorPick->isEnabled() && frm->focusWidget() == frm->butStop;
        return n >= 8 * 5;
    });
    EXPECT_TRUE(lockedWhileRinging);
    ASSERT_GE(rows.size(), 4u);
    EXPECT_EQ(rows[0], "12345678");
    EXPECT_EQ(rows[1], "21436587"); // the two rounds show the same text
    EXPECT_EQ(rows[2], "24163857");
    // Stopped: the row label empty, everything enabled again but Stop.
    EXPECT_TRUE(frm->Stopped);
    EXPECT_TRUE(frm->lblRow->text().isEmpty());
    EXPECT_TRUE(frm->butRing->isEnabled());
    EXPECT_TRUE(frm->butExit->isEnabled());
    EXPECT_TRUE(frm->cboBells->isEnabled());
    EXPECT_TRUE(frm->cboMethod->isEnabled());
    EXPECT_TRUE(frm->butErrorPick->isEnabled());
    EXPECT_FALSE(frm->butStop->isEnabled());
    EXPECT_EQ(frm->focusWidget(), frm->butRing);
    // The blow whose wait was running when Stop came is still struck; then nothing.
    EXPECT_EQ(NoteOns(), 41);
}

TEST_F(WindowFixture, RingAgainStartsFromRounds)
{
    frm->cboMethod->setCurrentIndex(6);
    frm->cboMethodChange();
    // Stopped during the handstroke gap before the fifth row: that row is not shown.
    RingUntil([](int n) { return n >= 8 * 4; });
    EXPECT_TRUE(frm->lblRow->text().isEmpty());
    out.Sent.clear();
    const int64_t pressed = clock.now;
    std::vector<QString> rows;
    RingUntil([&](int n) {
        const QString shown = frm->lblRow->text();
        if (!shown.isEmpty() && (rows.empty() || rows.back() != shown)) rows.push_back(shown);
        return n >= 8 * 3;
    });
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[0], "12345678");
    EXPECT_EQ(rows[1], "21436587");
    // First blow a handstroke gap and an interval after the press.
    ASSERT_FALSE(out.Sent.empty());
    EXPECT_EQ(out.Sent[0].Micros - pressed, 2 * 237000);
}

TEST_F(WindowFixture, WithoutSoundRingSaysSoAndDoesNothingElse)
{
    auto deadDevice = std::make_shared<TRecordingMidiOut>();
    TRecordingMidiOut &dead = *deadDevice;
    dead.FailOpen = true;
    TfrmMain silent(deadDevice, clock);
    // The opening failed (it did not merely take long).
    ASSERT_TRUE(silent.Sound.WaitOpen(SoundBoundMs)) << "the opening did not finish";
    EXPECT_FALSE(silent.Sound.Opened);
    silent.butRing->click();
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, "Unable to start sound");
    EXPECT_TRUE(silent.butRing->isEnabled());
    EXPECT_FALSE(silent.butStop->isEnabled());
    EXPECT_TRUE(silent.Stopped);
    EXPECT_TRUE(dead.Sent.empty());
    EXPECT_TRUE(dead.SentWhileClosed.empty());
}

TEST_F(WindowFixture, ClosingWhileRingingNeitherStrikesNorCrashes)
{
    frm->show();
    clock.hook = [this] {
        if (NoteOns() == 12) frm->close();
    };
    frm->butRing->click();
    clock.hook = nullptr;
    EXPECT_TRUE(frm->Stopped);
    EXPECT_FALSE(frm->Sound.Opened);
    Settle(*frm);
    EXPECT_EQ(out.Closes, 1);
    EXPECT_EQ(NoteOns(), 12);
    EXPECT_TRUE(out.SentWhileClosed.empty()); // the blow whose wait was running was not struck
    frm.reset();
    EXPECT_EQ(out.Closes, 1);
}

TEST_F(WindowFixture, FileExitStopsTheRingingFirst)
{
    frm->show();
    clock.hook = [this] {
        if (NoteOns() == 5) frm->mnuFExit->trigger();
    };
    frm->butRing->click();
    clock.hook = nullptr;
    EXPECT_TRUE(frm->Stopped);
    EXPECT_FALSE(frm->isVisible());
    Settle(*frm);
    EXPECT_EQ(out.Closes, 1);
    EXPECT_TRUE(out.SentWhileClosed.empty());
}

TEST_F(WindowFixture, SettingsActOnTheRunningRing)
{
    int toneAt = -1;
    RingUntil([&](int n) {
        if (n == 10 && toneAt < 0) {
            toneAt = static_cast<int>(out.Sent.size());
            frm->trbTone->setValue(2); // tenor 61
            frm->trbVolume->setValue(8);
        }
        return n >= 24;
    });
    ASSERT_GE(toneAt, 0);
    EXPECT_EQ(out.Sent[static_cast<size_t>(toneAt)].Msg, MidiShortMsg(0xB0, 123, 0));
    EXPECT_EQ(out.Sent[static_cast<size_t>(toneAt) + 1].Msg, MidiShortMsg(0xB0, 123, 0));
    EXPECT_EQ(out.Sent[static_cast<size_t>(toneAt) + 2].Msg, MidiShortMsg(0xB0, 7, 127));
    // The next blows are at the new pitch: the tenor's note is now 61.
    bool tenorAt61 = false;
    for (size_t i = static_cast<size_t>(toneAt); i < out.Sent.size(); ++i)
        if (out.Sent[i].Msg == MidiShortMsg(0x90, 61, 127)) tenorAt61 = true;
    EXPECT_TRUE(tenorAt61);
}

TEST_F(WindowFixture, EnterRingsAndEscapeStopsOrExits)
{
    frm->show();
    frm->activateWindow();
    if (!QTest::qWaitForWindowActive(frm.get(), 2000)) GTEST_SKIP() << "no window activation on this platform";
    // Enter rings (Ring is the default button); Esc acts on Stop while ringing.
    bool escaped = false;
    clock.hook = [&] {
        if (NoteOns() == 3 && !escaped) {
            escaped = true;
            QTest::keyClick(frm.get(), Qt::Key_Escape);
        }
    };
    QTest::keyClick(frm.get(), Qt::Key_Return);
    clock.hook = nullptr;
    EXPECT_TRUE(escaped);
    EXPECT_TRUE(frm->Stopped);
    EXPECT_EQ(NoteOns(), 4);
    EXPECT_TRUE(frm->butExit->isEnabled());
    // Idle, Esc is Exit's.
    QTest::keyClick(frm.get(), Qt::Key_Escape);
    EXPECT_FALSE(frm->isVisible());
}

TEST_F(WindowFixture, PickNeverChoosesNoErrorAndRevealShowsThePick)
{
    std::set<int> bells, kinds, strokes;
    for (int i = 0; i < 300; ++i) {
        frm->butErrorPick->click();
        EXPECT_EQ(frm->butErrorPick->text(), "Reveal Error");
        EXPECT_TRUE(frm->cboErrorBell->isHidden());
        EXPECT_TRUE(frm->lblErrorBell->isHidden());
        EXPECT_TRUE(frm->rgpError->isHidden());
        EXPECT_TRUE(frm->lblError->isHidden());
        EXPECT_TRUE(frm->rgpStroke->isHidden());
        EXPECT_TRUE(frm->lblStroke->isHidden());
        EXPECT_FALSE(frm->scbPercent->isHidden());
        EXPECT_FALSE(frm->rgpRhythm->isHidden());
        const int bell = frm->cboErrorBell->currentIndex();
        ASSERT_GE(bell, 1);
        ASSERT_LE(bell, 8);
        bells.insert(bell);
        kinds.insert(frm->rgpError->ItemIndex());
        strokes.insert(frm->rgpStroke->ItemIndex());
        frm->butErrorPick->click();
        EXPECT_EQ(frm->butErrorPick->text(), "Pick an Error and Hide");
        EXPECT_FALSE(frm->cboErrorBell->isHidden());
        EXPECT_FALSE(frm->rgpStroke->isHidden());
        EXPECT_EQ(frm->cboErrorBell->currentIndex(), bell); // the pick, now shown
    }
    EXPECT_EQ(bells.size(), 8u);
    EXPECT_EQ(kinds, (std::set<int>{0, 1}));
    EXPECT_EQ(strokes, (std::set<int>{0, 1, 2}));
}

TEST_F(WindowFixture, ChangingTheBellsResetsTheErrorBellEvenWhileHidden)
{
    frm->butErrorPick->click();
    ASSERT_GE(frm->cboErrorBell->currentIndex(), 1);
    ChooseBells(1);
    EXPECT_EQ(frm->cboErrorBell->currentIndex(), 0);
    EXPECT_TRUE(frm->cboErrorBell->isHidden());
}

TEST_F(WindowFixture, HelpOpensTandrelsOwnFileAndClosesItsWindows)
{
    const std::string before = ::HelpFile;
    frm->FormActivate();
    EXPECT_EQ(frm->HelpFile, HelpViewer::ProgramFile("Tandrel.chm"));
    EXPECT_EQ(::HelpFile, before); // Orvane3's help state is not touched
    frm->HelpFile = "NONE";
    frm->mnuHContents->trigger();
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, "No online help is available because \ryour system does not support HTML Help.");
    EXPECT_TRUE(frm->FormCloseQuery());
}

TEST_F(WindowFixture, TheAboutBoxSaysWhatAndWhichVersion)
{
    ASSERT_NE(frm->frmAbout, nullptr);
    EXPECT_EQ(frm->frmAbout->windowTitle(), "About Tandrel");
    EXPECT_EQ(frm->frmAbout->lblTitle->text(), "Tandrel");
    EXPECT_EQ(frm->frmAbout->lblVersion->text(), "Version 1.2a");
    EXPECT_TRUE(frm->frmAbout->windowFlags() & Qt::WindowStaysOnTopHint);
    QTimer::singleShot(0, frm->frmAbout, [this] { frm->frmAbout->butOK->click(); });
    frm->mnuHAbout->trigger();
    EXPECT_FALSE(frm->frmAbout->isVisible());
}

// For a person to look at: the window idle, ringing with the error hidden, and the about box,
// rendered into the build folder (no pixel comparison).
TEST_F(WindowFixture, RendersForAPersonToLookAt)
{
    frm->show();
    EXPECT_TRUE(frm->grab().save(ORVANE_RENDER_DIR "/tandrel_window.png"));
    frm->cboMethod->setCurrentIndex(6);
    frm->cboMethodChange();
    frm->butErrorPick->click();
    bool saved = false;
    RingUntil([&](int n) {
        if (n == 20 && !saved) saved = frm->grab().save(ORVANE_RENDER_DIR "/tandrel_ringing.png");
        return n >= 20;
    });
    EXPECT_TRUE(saved);
    frm->frmAbout->show();
    EXPECT_TRUE(frm->frmAbout->grab().save(ORVANE_RENDER_DIR "/tandrel_about.png"));
    frm->frmAbout->hide();
}

TEST_F(WindowFixture, HelpContentsShowsTandrelsHelpFileAndClosingClosesIt)
{
    frm->FormActivate();
    frm->mnuHContents->trigger();
    EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Boxes().front().text;
    ASSERT_EQ(HelpViewer::Windows().size(), 1u);
    frm->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(HelpViewer::Windows().empty());
}

// ---------------------------------------------------------------------------------------
// Keys in open lists, the window's size and its lists' rows

namespace {

enum class Key { Esc, Enter };

// The list that is open now, if any.
QWidget *OpenList() { return QApplication::activePopupWidget(); }

// A key as the window system delivers it: to an open list, which holds the keyboard, else to
// the window; window-wide shortcuts are looked at on the way.
void Press(TfrmMain &frm, Qt::Key key)
{
    QTest::keyClick(OpenList() ? OpenList()->windowHandle() : frm.windowHandle(), key);
}
void Press(TfrmMain &frm, Key key) { Press(frm, key == Key::Esc ? Qt::Key_Escape : Qt::Key_Return); }

} // namespace

TEST_F(WindowFixture, EscAndEnterInAnOpenListStayWithTheList)
{
    frm->show();
    frm->activateWindow();
    if (!QTest::qWaitForWindowActive(frm.get(), 2000)) GTEST_SKIP() << "no window activation on this platform";
    struct Case {
        const char *list;
        bool ringing;
        Key key;
    } cases[] = {
        {"cboBells", false, Key::Esc},      {"cboBells", false, Key::Enter},
        {"cboMethod", false, Key::Esc},     {"cboMethod", false, Key::Enter},
        {"cboErrorBell", false, Key::Esc},  {"cboErrorBell", false, Key::Enter},
        // While ringing the bells and method lists are disabled; the error bell's is open to use.
        {"cboErrorBell", true, Key::Esc},   {"cboErrorBell", true, Key::Enter},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.list) + (c.ringing ? " ringing " : " idle ") +
                     (c.key == Key::Esc ? "Esc" : "Enter"));
        ChooseBells(2);
        out.Sent.clear();
        auto *list = frm->findChild<QComboBox *>(c.list);
        ASSERT_NE(list, nullptr);
        const int before = list->currentIndex();
        bool wasOpen = false, closedByKey = false, ringingAfterKey = false;
        int chosen = -1;
        auto useList = [&] {
            list->showPopup();
            wasOpen = OpenList() != nullptr;
            // Enter chooses the item below the current one.
            if (c.key == Key::Enter) Press(*frm, Qt::Key_Down);
            Press(*frm, c.key);
            closedByKey = OpenList() == nullptr;
            chosen = list->currentIndex();
            ringingAfterKey = !frm->Stopped && frm->butStop->isEnabled();
        };
        if (c.ringing) {
            bool used = false;
            RingUntil([&](int n) {
                if (n == 3 && !used) {
                    used = true;
                    useList();
                }
                return n >= 12;
            });
            EXPECT_TRUE(used);
            EXPECT_TRUE(ringingAfterKey);
            EXPECT_GE(NoteOns(), 12); // the ringing went on
        } else {
            useList();
            EXPECT_TRUE(frm->isVisible()); // Esc did not end the program
            EXPECT_TRUE(frm->Stopped);     // Enter did not ring
            EXPECT_EQ(NoteOns(), 0);
        }
        EXPECT_TRUE(wasOpen);
        EXPECT_TRUE(closedByKey);
        EXPECT_EQ(chosen, c.key == Key::Esc ? before : before + 1);
        if (OpenList()) OpenList()->close();
    }
    EXPECT_TRUE(boxes.Boxes().empty());

    // With no list open the keys still reach the buttons: Enter rings, Esc stops, then Esc exits.
    ChooseBells(2);
    frm->cboMethod->setFocus();
    bool escaped = false;
    clock.hook = [&] {
        if (NoteOns() == 3 && !escaped) {
            escaped = true;
            Press(*frm, Key::Esc);
        }
    };
    out.Sent.clear();
    Press(*frm, Key::Enter);
    clock.hook = nullptr;
    EXPECT_TRUE(escaped);
    EXPECT_TRUE(frm->Stopped);
    EXPECT_EQ(NoteOns(), 4);
    Press(*frm, Key::Esc);
    EXPECT_FALSE(frm->isVisible());
}

TEST_F(WindowFixture, TheErrorBellListShowsTwelveRows)
{
    frm->show();
    ChooseBells(4); // 12 bells: 13 items
    ASSERT_EQ(frm->cboErrorBell->count(), 13);
    EXPECT_EQ(frm->cboErrorBell->maxVisibleItems(), 12);
    EXPECT_EQ(frm->cboMethod->maxVisibleItems(), 9);
    frm->cboErrorBell->showPopup();
    ASSERT_NE(OpenList(), nullptr);
    QAbstractItemView *view = frm->cboErrorBell->view();
    const QRect shown = view->viewport()->rect();
    int rows = 0;
    for (int i = 0; i < frm->cboErrorBell->count(); ++i)
        if (shown.contains(view->visualRect(frm->cboErrorBell->model()->index(i, 0)))) ++rows;
    EXPECT_EQ(rows, 12);
    frm->cboErrorBell->hidePopup();
}

TEST_F(WindowFixture, TheWindowHasAFixedSizeWithTheSystemMenuAndMinimiseButtonOnly)
{
    frm->show();
    QCoreApplication::processEvents();
    const Qt::WindowFlags flags = frm->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowStaysOnTopHint);
    const QSize size = frm->size();
    EXPECT_EQ(frm->minimumSize(), size);
    EXPECT_EQ(frm->maximumSize(), size);
    // Neither hiding the error nor another stage changes it.
    frm->butErrorPick->click();
    ChooseBells(4);
    QCoreApplication::processEvents();
    EXPECT_EQ(frm->size(), size);
    frm->resize(size * 2);
    EXPECT_EQ(frm->size(), size);
}

// ---------------------------------------------------------------------------------------
// Stop and Ring again, a tone change with a blow handed over ahead

namespace {

// The note-ons sent, in order, with their times.
std::vector<TRecordingMidiOut::Entry> NoteOnEntries(const TRecordingMidiOut &out)
{
    std::vector<TRecordingMidiOut::Entry> v;
    for (const auto &e : out.Sent)
        if (MidiStatus(e.Msg) == 0x90) v.push_back(e);
    return v;
}

} // namespace

TEST_F(WindowFixture, StopAndRingAgainInsideOneWaitRingsOneRingAfterTheOther)
{
    // With blows handed to the sound at their time, and ahead of it as a real output does.
    for (const int64_t lead : {int64_t{0}, int64_t{20000}}) {
        SCOPED_TRACE(lead);
        out.Sent.clear();
        out.Lead = lead;
        int pressedAt = -1, finalStopAt = -1;
        clock.hook = [&] {
            const int n = NoteOns();
            if (n == 12 && pressedAt < 0) {
                pressedAt = n;
                frm->butStop->click();
                frm->butRing->click(); // within the same blow's wait
            } else if (n == 40 && finalStopAt < 0) {
                finalStopAt = n;
                frm->butStop->click();
            }
        };
        frm->butRing->click();
        clock.hook = nullptr;
        ASSERT_EQ(pressedAt, 12);
        ASSERT_EQ(finalStopAt, 40);
        const auto ons = NoteOnEntries(out);
        // After the final Stop only the blow whose wait was running.
        EXPECT_LE(static_cast<int>(ons.size()), finalStopAt + 1);
        // Never two blows at one instant, never a blow before the one before it.
        for (size_t i = 1; i < ons.size(); ++i) EXPECT_GT(ons[i].Micros, ons[i - 1].Micros) << "blow " << i + 1;
        // The old ring ended with the blow still to be heard: the one it was waiting for, or
        // with blows handed over ahead the one handed over last. The new one began from rounds
        // with its handstroke gap and a whole interval after that blow.
        const size_t last = lead > 0 ? 11 : 12;
        ASSERT_GT(ons.size(), last + 2);
        EXPECT_EQ(ons[last + 1].Micros - ons[last].Micros, 2 * 237000);
        EXPECT_TRUE(frm->Stopped);
        EXPECT_TRUE(frm->butRing->isEnabled());
        EXPECT_FALSE(frm->butStop->isEnabled());
    }
    // Ringing once more after all that works as ever.
    out.Sent.clear();
    out.Lead = 0;
    RingUntil([](int n) { return n >= 8; });
    EXPECT_EQ(NoteOns(), 9);
}

// A Stop or a tone change inside the look-ahead, just after a blow was handed over: with a
// look-ahead shorter than an interval one blow is still to sound, with a longer one two.
TEST_F(WindowFixture, AfterStopAtMostTheBlowWhoseWaitWasRunningSounds)
{
    for (const int64_t lead : {int64_t{20000}, int64_t{300000}}) {
        SCOPED_TRACE(lead);
        out.Sent.clear();
        out.Withdrawn.clear();
        out.Lead = lead;
        int64_t stoppedAt = 0;
        clock.hook = [&] {
            if (NoteOns() >= 10 && stoppedAt == 0) {
                stoppedAt = clock.now;
                frm->butStop->click();
            }
        };
        frm->butRing->click();
        clock.hook = nullptr;
        ASSERT_GT(stoppedAt, 0);
        int dueAfter = 0;
        for (const auto &e : NoteOnEntries(out)) dueAfter += e.Micros > stoppedAt;
        EXPECT_EQ(dueAfter, 1);
        EXPECT_EQ(NoteOnEntries(out).back().Micros > stoppedAt, true);
        // With the longer look-ahead the second blow still to sound was withdrawn whole.
        EXPECT_EQ(out.Withdrawn.size(), lead > 237000 ? 3u : 0u);
        EXPECT_TRUE(frm->Stopped);
    }
}

TEST_F(WindowFixture, AfterAToneChangeNoBlowSoundsAtTheOldPitch)
{
    for (const int64_t lead : {int64_t{20000}, int64_t{300000}}) {
        SCOPED_TRACE(lead);
        out.Sent.clear();
        out.Lead = lead;
        frm->trbTone->setValue(8); // tenor 67
        int64_t changedAt = 0;
        RingUntil([&](int n) {
            if (n >= 10 && changedAt == 0) {
                changedAt = clock.now;
                frm->trbTone->setValue(2); // tenor 61
            }
            return n >= 20;
        });
        ASSERT_GT(changedAt, 0);
        std::set<int> oldNotes, newNotes;
        for (int b = 1; b <= 8; ++b) {
            oldNotes.insert(67 + (frm->Sound.Notes[static_cast<size_t>(b)] - 61));
            newNotes.insert(frm->Sound.Notes[static_cast<size_t>(b)]);
        }
        int ahead = 0;
        for (const auto &on : NoteOnEntries(out)) {
            const int note = MidiData1(on.Msg);
            if (on.Micros <= changedAt) {
                EXPECT_TRUE(oldNotes.count(note)) << note;
                continue;
            }
            ++ahead;
            // Every blow sounding after the change, those handed over before it too, is at
            // the new pitch.
            EXPECT_TRUE(newNotes.count(note)) << "note " << note << " at " << on.Micros;
        }
        EXPECT_GE(ahead, 10);
        EXPECT_FALSE(out.Withdrawn.empty()); // the blows handed over ahead were withdrawn
    }
}

// ---------------------------------------------------------------------------------------
// An audio output that does not answer, or answers slowly

namespace {

// An output that takes a second to open, as the synthesiser does loading a large soundfont.
class SlowMidiOut : public TRecordingMidiOut {
public:
    using TRecordingMidiOut::TRecordingMidiOut;
    bool Open() override
    {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        return TRecordingMidiOut::Open();
    }
};

} // namespace

TEST_F(WindowFixture, TheWindowAppearsWhileTheOutputDoesNotAnswer)
{
    auto stalledDevice = std::make_shared<StalledMidiOut>([this] { return clock.now; });
    StalledMidiOut &stalled = *stalledDevice;
    {
        TfrmMain w(stalledDevice, clock);
        w.show();
        QCoreApplication::processEvents();
        // Shown with the output still inside its opening: the window did not wait for it.
        EXPECT_TRUE(w.isVisible());
        EXPECT_FALSE(w.Sound.Opened);
        EXPECT_TRUE(w.Sound.Opening());

        // Ring while it is still opening, and it does not open within Ring's wait: said so,
        // nothing else.
        w.SoundWaitMs = 50;
        w.butRing->click();
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].text, "Unable to start sound");
        EXPECT_TRUE(w.Stopped);
        EXPECT_TRUE(w.butRing->isEnabled());

        // The server comes back: the next Ring uses it, with the settings applied first.
        stalled.Answer();
        ASSERT_TRUE(w.Sound.Settle(SoundBoundMs)) << "the opening did not finish";
        clock.hook = [&] {
            int ons = 0;
            for (const auto &e : stalled.Sent) ons += MidiStatus(e.Msg) == 0x90;
            if (ons >= 4) w.butStop->click();
        };
        w.butRing->click();
        clock.hook = nullptr;
        EXPECT_EQ(boxes.Boxes().size(), 1u);
        ASSERT_TRUE(w.Sound.Opened);
        ASSERT_GE(stalled.Sent.size(), 3u);
        EXPECT_EQ(stalled.Sent[0].Msg, MidiShortMsg(0xB0, 123, 0));
        EXPECT_EQ(stalled.Sent[2].Msg, MidiShortMsg(0xB0, 7, 63));
        EXPECT_EQ(stalled.Opens, 1); // one opening, taken up late
        w.close();
    }
    EXPECT_TRUE(stalled.WaitClosed());
    EXPECT_EQ(stalled.Closes, 1);
}

TEST_F(WindowFixture, RingPressedWhileTheOutputIsStillOpeningRingsOnceItOpens)
{
    auto slow = std::make_shared<SlowMidiOut>([this] { return clock.now; });
    TfrmMain w(slow, clock);
    // However loaded the machine, Ring waits long enough for a one-second opening.
    w.SoundWaitMs = SoundBoundMs;
    if (!w.Sound.Opening()) GTEST_SKIP() << "the machine was too slow to press Ring during the opening";
    clock.hook = [&] {
        int ons = 0;
        for (const auto &e : slow->Sent) ons += MidiStatus(e.Msg) == 0x90;
        if (ons >= 4) w.butStop->click();
    };
    w.butRing->click();
    clock.hook = nullptr;
    EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Boxes().front().text;
    EXPECT_TRUE(w.Sound.Opened);
    EXPECT_EQ(slow->Opens, 1);
    int ons = 0;
    for (const auto &e : slow->Sent) ons += MidiStatus(e.Msg) == 0x90;
    EXPECT_EQ(ons, 5); // rung: the blow whose wait was running too
}

TEST_F(WindowFixture, ClosingWhileTheOutputDoesNotAnswerItsCloseReturnsAtOnce)
{
    auto stalledDevice = std::make_shared<StalledMidiOut>([this] { return clock.now; });
    StalledMidiOut &stalled = *stalledDevice;
    stalled.Answer();
    auto w = std::make_unique<TfrmMain>(stalledDevice, clock);
    ASSERT_TRUE(w->Sound.WaitOpen(SoundBoundMs)) << "the opening did not finish";
    ASSERT_TRUE(w->Sound.Opened);
    w->show();
    // The server stops answering: closing its stream hangs.
    stalled.BlockClose();
    EXPECT_TRUE(w->close());
    EXPECT_FALSE(w->isVisible());
    // The window is gone while the output is still inside its closing.
    ASSERT_TRUE(stalled.WaitClosing());
    EXPECT_TRUE(stalled.CloseHeld());
    EXPECT_FALSE(w->Sound.Settle(0));
    w.reset();
    // The server comes back: the closing ends.
    stalled.Release();
    EXPECT_TRUE(stalled.WaitClosed());
}

TEST_F(WindowFixture, AWindowClosedWhileTheOutputIsOpeningLeavesNothingOpen)
{
    auto stalled = std::make_shared<StalledMidiOut>();
    {
        TfrmMain w(stalled, clock);
        w.show();
        w.close();
    }
    AnswerAndExpectClosedOnce(*stalled);
}

TEST_F(WindowFixture, ASoundThatFailedToOpenIsTriedAgainAtTheNextRing)
{
    auto laterDevice = std::make_shared<TRecordingMidiOut>([this] { return clock.now; });
    TRecordingMidiOut &later = *laterDevice;
    later.FailOpen = true;
    TfrmMain w(laterDevice, clock);
    // Each opening is waited for, however loaded the machine, and none is still reading the
    // output when the test changes it.
    w.Sound.OpenWaitMs = SoundBoundMs;
    ASSERT_TRUE(w.Sound.WaitOpen(SoundBoundMs)) << "the opening did not finish";
    EXPECT_FALSE(w.Sound.Opened);
    w.butRing->click();
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, "Unable to start sound");
    ASSERT_TRUE(w.Sound.WaitOpen(SoundBoundMs)) << "the opening did not finish";
    // The sound comes back: Ring opens it and rings.
    later.FailOpen = false;
    clock.hook = [&] {
        if (later.IsOpen && later.Sent.size() > 12) w.butStop->click();
    };
    w.butRing->click();
    clock.hook = nullptr;
    EXPECT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_TRUE(w.Sound.Opened);
    EXPECT_GE(later.Opens, 2);
}
