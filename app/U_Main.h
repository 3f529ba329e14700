// Orvane3's main window: the menus, the tool bar with the view box, the five method cards on
// tab pages with their tabs at the bottom, and the status line. It brings methods onto the
// cards, switches between cards and views, and asks before the program ends.
#pragma once

#include <QMainWindow>

#include <array>
#include <functional>
#include <string>

#include "A_Funcs.h"
#include "StatusLine.h"

class QAction;
class QActionGroup;
class QComboBox;
class QDialog;
class QLabel;
class QMenu;
class QScrollArea;
class QTabWidget;
class QToolBar;
class QToolButton;
class TPictureWidget;

class TfrmMain : public QMainWindow, public TStatusLine {
public:
    TfrmMain();
    ~TfrmMain() override;

    // Menus and their items.
    QMenu *mnuFile, *mnuView, *mnuTools, *mnuHelp;
    QAction *mnuFNew, *mnuFOpen, *mnuFClose, *mnuFCloseAll, *mnuFEdit, *mnuFSave, *mnuFPrint, *mnuFExit;
    QAction *mnuVDiagram, *mnuVStatistics, *mnuVComposition, *mnuVInterMethod, *mnuVOptions;
    QAction *mnuTUnique, *mnuTFind, *mnuTClipboard, *mnuTClearClipboard, *mnuTImportMethods, *mnuTImportCalls,
        *mnuTReindex;
    QAction *mnuHContents, *mnuHWhatsNew, *mnuHTutorial, *mnuHAbout;

    // The tool bar.
    QToolBar *tbrMain;
    QToolButton *butNew, *butOpen, *butClose, *butCloseAll, *butEdit, *butSave, *butPrint, *butOptions, *butUnique,
        *butFind, *butClipboard;
    QComboBox *cboView;

    // The cards' pages, scroll boxes and pictures, 1 to 5 (entry 0 unused).
    QTabWidget *tbsMain;
    std::array<QWidget *, MaxCards + 1> tbsCard{};
    std::array<QScrollArea *, MaxCards + 1> sbxCard{};
    std::array<TPictureWidget *, MaxCards + 1> imgCard{};

    QLabel *pnlStatus;
    QLabel *lblEdited;

    // The dialogs, made once by the program's start as they exist; a command whose dialog is
    // not there does nothing.
    QDialog *frmOpen = nullptr;
    QDialog *frmEdit = nullptr;
    QDialog *frmOptions = nullptr;
    QDialog *frmIntMeth = nullptr;
    QDialog *frmAbout = nullptr;
    QDialog *frmPrint = nullptr;
    QDialog *frmFind = nullptr;
    QDialog *frmImportMethods = nullptr;
    QDialog *frmImportCalls = nullptr;
    // Ends the program once the exit has been confirmed and the options written.
    std::function<void()> Terminate;

    // Start-up, card state and exit.
    void FormActivate();
    void EnableCardControls(bool Active);
    void tbsMainChange();
    void cboViewChange();
    void mnuFExitClick();
    void mnuHAboutClick();
    bool FormCloseQuery();
    void FormClose();
    bool Activated = false;
    int TabWidth() const { return FTabWidth; }

    // Methods onto cards, views and closing.
    int FindFreeCard() const;
    void MethodRequest(const std::string &Request);
    void ShowView(int View);
    void SetEdited(const std::string &Mode);
    bool CloseAllCards();
    void mnuFNewClick() { MethodRequest("NEW"); }
    void mnuFOpenClick() { MethodRequest("OPEN"); }
    void mnuFEditClick() { MethodRequest("EDIT"); }
    void mnuFCloseClick();
    void mnuFCloseAllClick() { CloseAllCards(); }
    void mnuVDiagramClick();
    void mnuVStatisticsClick();
    void mnuVCompositionClick();
    void mnuVInterMethodClick();
    void mnuVOptionsClick();
    // The libraries, printing and the clipboard.
    std::string FindInLibrary(const std::string &Kind, int *RecNo = nullptr);
    void SaveToLibrary();
    void mnuFSaveClick();
    void mnuFPrintClick();
    void mnuToolsClick();
    void mnuTUniqueClick();
    void mnuTFindClick();
    void mnuTImportMethodsClick();
    void mnuTImportCallsClick();
    void mnuTClipboardClick();
    void mnuTClearClipboardClick();
    void mnuTReindexClick();
    void mnuHContentsClick();
    void mnuHWhatsNewClick();
    void mnuHTutorialClick();

    // The caption a tab shows for a method's name, fitted to the room for text in a tab.
    std::string FitTabCaption(const std::string &Name) const;
    // The width a tab leaves for its caption: the tab width less the tab's padding.
    int TabTextRoom() const;
    // The view marked in the View menu and shown in the view box.
    int MarkedView() const { return FMarkedView; }

    // The status line, as the views write into it.
    void SetText(const std::string &Text) override;
    void Repaint() override;

protected:
    void changeEvent(QEvent *Event) override;
    void closeEvent(QCloseEvent *Event) override;

private:
    void FormCreate();
    void BuildMenus();
    void BuildToolBar();
    void BuildCards();
    void MarkView(int View);
    void SetActivePage(int Card);
    void SetTabVisible(int Card, bool Visible);
    bool TabVisible(int Card) const;
    int PageIndex(int Card) const;
    void CopyDisplayOptions(TBellCard &Card);
    void CloseCard(int Card);

    int FTabWidth = 0;
    int FMarkedView = 0;
    int FOwnTabChange = 0; // page changes of our own making, which tbsMainChange does not follow
    QActionGroup *FViewGroup = nullptr;
};

extern TfrmMain *frmMain;

// The program's title: the single-copy guard finds a running copy by it and the message boxes
// carry it. It is the application's name only: a display name would be added by the window
// system to the end of every window's caption.
inline constexpr const char *ApplicationTitle = "Orvane 3.3";
void SetApplicationTitle();
