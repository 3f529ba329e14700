// The find-similar-methods dialog: runs the engine's similar-methods search (TBellFind) from
// the current card's method with the choices made here, and stores each method it finds in the
// Method Find library, named from the Main library where that library knows it.
//
// The program makes one (object name "frmFind") at start and the main window runs it modally
// (exec()) for a symmetric method of at most 8 bells and 40 changes. The search runs inside
// the Find button's handler and lets the window system in every few milliseconds, so that
// Stop, Help and painting work while it runs; the counts are painted a few times a second and
// exactly once the search ends.
//
// The Method Find library is rebuilt whole by each search: the methods go into a work file
// beside Find_Lib.dbf that replaces it once the search ends (finished or stopped). A table
// failure part-way leaves the library of the last search as it was.
#pragma once

#include <QDialog>

#include <cstdint>
#include <memory>
#include <string>

#include "C_BellFind.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class TDbfTable;

class TfrmFind : public QDialog {
public:
    explicit TfrmFind(QWidget *Parent = nullptr);
    ~TfrmFind() override;

    QLabel *pnlMethod;
    QGroupBox *rgpType;
    QRadioButton *rgpTypeAbove; // "Above the Treble", item 0
    QRadioButton *rgpTypeBelow; // "Below the Treble", item 1
    QGroupBox *grpOptions;
    QLabel *lblGroup;
    QComboBox *cboGroup;
    QCheckBox *chkRightPlaces;
    QGroupBox *grpResults;
    QLabel *lblChecked;
    QLabel *lblCheckCaption;
    QLabel *lblFound;
    QLabel *lblFoundCaption;
    QLabel *lblTotals1;
    QLabel *lblTotals2;
    QPushButton *butOK;
    QPushButton *butStop;
    QPushButton *butCancel;
    QPushButton *butHelp;

    // The item chosen in rgpType (0 or 1).
    int TypeIndex() const;
    void SetTypeIndex(int Index);

    void FormCreate();
    void FormActivate();
    void butOKClick();
    void butStopClick() { StopRequested = true; }
    void butCancelClick();
    void butHelpClick();
    void rgpTypeClick() { ClearCounts(); }
    void cboGroupChange() { ClearCounts(); }

    // The search's working steps, in the order a search runs them.
    void FillGroupList();
    void BuildPlaceOptions(bool KeepAbove);
    void BuildLeadHeads();
    void BuildNotation(const std::string &Kind, std::string &Notation) const { Finder.BuildNotation(Kind, Notation); }
    bool SaveFoundMethod(const std::string &Notation, const std::string &Group);

    // Read-only views of the working data.
    const std::string &PlaceOption(int Row, int Column) const { return Finder.PlaceOption(Row, Column); }
    const std::string &GetLeadHeads() const { return Finder.GetLeadHeads(); }
    int GetHalfLead() const { return HalfLead; }
    TFindChange &Change(int I) { return Finder.Change(I); }
    bool Searching() const { return FSearching; }
    // The last search's figures: steps of the search loop, possibilities checked, methods found.
    int64_t Steps() const { return Finder.Steps(); }
    int64_t Checked() const { return Finder.Checked(); }
    int64_t FoundCount() const { return Finder.FoundCount(); }

    // The name of the N-th method of a search that the Main library does not know: six digits,
    // more once there are more than 999,999 of them.
    static std::string UnknownMethodName(int64_t N);

protected:
    void showEvent(QShowEvent *Event) override;
    void reject() override;

private:
    void ClearCounts();
    void SetIdle(bool Idle);
    void Search();
    void Generate();
    void ShowCounts();

    int8_t SavedType = 0;
    int8_t SavedGroup = 0;
    bool SavedRightPlaces = true;
    int8_t Bells = 0;
    int8_t HalfLead = 0;
    int64_t UnknownCount = 0;
    bool StopRequested = false;
    TBellFind Finder;

    bool FSearching = false;
    // Where found methods go: the work table of the rebuilt library while a search runs.
    TDbfTable *Output = nullptr;
};
