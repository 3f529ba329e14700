// The find-similar-methods dialog: keeps the current card's method's work on one side of the
// treble, tries every allowed set of places on the other side change by change (depth first
// over the half lead), and stores each symmetric method whose lead head is acceptable in the
// Method Find library, named from the Main library where that library knows it.
//
// The program makes one (object name "frmFind") at start and the main window runs it modally
// (exec()) for a symmetric method of at most 8 bells and 40 changes. The search runs inside
// the Find button's handler and lets the window system in once per candidate, so that Stop,
// Help and painting work while it runs.
//
// The Method Find library is rebuilt whole by each search: the methods go into a work file
// beside Find_Lib.dbf that replaces it once the search ends (finished or stopped). A table
// failure part-way leaves the library of the last search as it was.
#pragma once

#include <QDialog>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class TBellStore;
class TDbfTable;

// One change of the generated half lead.
struct TFindChange {
    int8_t TrebleLow = 1;   // the lower of the treble's places before and after the change
    std::string Kept;       // the base method's places on the kept side of the treble
    std::string Option;     // the place set tried on the varied side
    std::string Places;     // the whole change, ascending
    std::array<int8_t, 8> Row{}; // the row after the change: Row[p - 1] is the bell in place p
    int8_t OptionIndex = 0; // the column of the place options tried last
};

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
    void LoadBaseMethod(bool KeepAbove);
    void BuildLeadHeads();
    void ApplyChange(int I);
    void LeadHeadGroup(const std::string &Kind, std::string &Group);
    void BuildNotation(const std::string &Kind, std::string &Notation) const;
    bool SaveFoundMethod(const std::string &Notation, const std::string &Group);

    // Read-only views of the working data.
    const std::string &PlaceOption(int Row, int Column) const { return PlaceOptions[Row - 1][Column - 1]; }
    const std::string &GetLeadHeads() const { return LeadHeads; }
    int GetBells() const { return Bells; }
    int GetHalfLead() const { return HalfLead; }
    TFindChange &Change(int I) { return Changes[static_cast<size_t>(I)]; }
    bool Searching() const { return FSearching; }

protected:
    void showEvent(QShowEvent *Event) override;
    void reject() override;

private:
    void ClearCounts();
    void SetIdle(bool Idle);
    void Search();
    void Generate();
    void ShowCount(QLabel *Label, int N);

    int8_t SavedType = 0;
    int8_t SavedGroup = 0;
    bool SavedRightPlaces = true;
    int8_t Bells = 0;
    int8_t HalfLead = 0;
    std::string LeadHeads;
    std::array<std::array<std::string, 15>, 8> PlaceOptions;
    std::array<TFindChange, 41> Changes;
    int32_t UnknownCount = 0;
    bool StopRequested = false;

    bool FSearching = false;
    // Where found methods go: the work table of the rebuilt library while a search runs.
    TDbfTable *Output = nullptr;
    // A store of the system's own for each found method, so that its lead-head group is the
    // one the card would give it.
    std::unique_ptr<TBellStore> GroupStore;
};
