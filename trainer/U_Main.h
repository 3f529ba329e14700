// Tandrel's window: choose the bells and the method, set up one bell's striking error openly
// or pick one at random and hide it, and ring until Stop.
#pragma once

#include <QMainWindow>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "C_BellSound.h"
#include "C_MethStore.h"
#include "C_Ringing.h"

class QButtonGroup;
class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QMenuBar;
class QAction;
class QPushButton;
class QScrollBar;
class QSlider;
class TfrmAbout;

// A row of radio buttons in a fixed number of columns, answering with the index of the one
// chosen (as the item index of a radio group).
class TRadioGroup : public QWidget {
public:
    TRadioGroup(const std::vector<QString> &Items, int Columns, QWidget *Parent = nullptr);
    int ItemIndex() const;
    void SetItemIndex(int Index);
    QButtonGroup *Buttons() const { return group; }

private:
    QButtonGroup *group;
};

class TfrmMain : public QMainWindow {
public:
    // Device is the MIDI output (the synthesiser, or a recording one in tests), shared with
    // the sound; Clock is the clock the ringing waits on, and outlives the window.
    TfrmMain(std::shared_ptr<TMidiOut> Device, TRingClock &Clock, QWidget *Parent = nullptr);
    ~TfrmMain() override;

    bool Stopped = true;
    // Ring was pressed again while the ring before was still in its last wait.
    bool RingAgain = false;
    int Interval = 0;
    TMethodList Methods;
    TMethStore Store;
    TBellSound Sound;
    // How long Ring waits, under the hourglass, for an opening of the sound still under way.
    int SoundWaitMs = 5000;
    std::string HelpFile;
    TfrmAbout *frmAbout = nullptr;

    QLabel *lblCurrentRow, *lblRow;
    QLabel *lblBells;
    QComboBox *cboBells;
    QLabel *lblMethod;
    QComboBox *cboMethod;
    QLabel *lblErrorHead;
    QFrame *pnlError;
    QLabel *lblErrorBell;
    QComboBox *cboErrorBell;
    QLabel *lblError;
    TRadioGroup *rgpError;
    QLabel *lblStroke;
    TRadioGroup *rgpStroke;
    QLabel *lblPercent;
    QScrollBar *scbPercent;
    QLabel *lblPcent;
    QPushButton *butErrorPick;
    QLabel *lblSettingsHead;
    QFrame *pnlSettings;
    QLabel *lblVolume;
    QSlider *trbVolume;
    QLabel *lblTone;
    QSlider *trbTone;
    QLabel *lblSpeed;
    QSlider *trbSpeed;
    QLabel *lblRhythm;
    TRadioGroup *rgpRhythm;
    QPushButton *butRing, *butStop, *butExit;
    QMenuBar *MainMenu1;
    QAction *mnuFExit, *mnuHContents, *mnuHAbout;

    void FormCreate();
    void FormActivate();
    bool FormCloseQuery();
    void FormClose();
    void cboBellsChange();
    void cboMethodChange();
    void scbPercentChange();
    void butErrorPickClick();
    void trbVolumeChange();
    void trbToneChange();
    void trbSpeedChange();
    void butRingClick();
    void butStopClick();
    void butExitClick();
    void mnuFExitClick();
    void mnuHContentsClick();
    void mnuHAboutClick();
    int RingRow(int RowNumber, int W, int I, bool Handstroke);
    void Pause(int Ms);
    void HelpCommand(const std::string &Command, const std::string &File, const std::string &Topic);
    void LoadMethods();

private:
    // What the ringing reads from the controls at every blow.
    std::unique_ptr<TRingControls> controls;

public:
    // The ringing the window drives.
    TRinging Ringing;

protected:
    void changeEvent(QEvent *Event) override;
    void closeEvent(QCloseEvent *Event) override;
    void showEvent(QShowEvent *Event) override;

private:
    void BuildWindow();

    std::mt19937 random;
    bool centred = false;
    // The ringing loop is running (perhaps suspended in a wait while a handler runs).
    bool ringing = false;
};
