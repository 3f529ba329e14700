// The find-similar-methods dialog: keeps the current card's method's work on one side of the
// treble, tries every allowed set of places on the other side change by change (depth first
// over the half lead), and stores each symmetric method whose lead head is acceptable in the
// Method Find library, named from the Main library where that library knows it.
//
// The program makes one (object name "frmFind") at start and the main window runs it modally
// (exec()) for a symmetric method of at most 8 bells and 40 changes. The search runs inside
// the Find button's handler and lets the window system in every few milliseconds, so that
// Stop, Help and painting work while it runs; the counts are painted a few times a second and
// exactly once the search ends.
//
// Only real changes are tried: a candidate whose places leave a bell without a partner, or
// make no change at all on the stage, is rejected (and counted). Where the treble makes a place
// and the varied side is above it, the options are those for the side the treble leaves free.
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
#include <unordered_map>
#include <vector>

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
    // The row of the place options whose varied side is the one this change leaves free: TrebleLow,
    // except where the treble makes a place with the varied side above it (the row below, whose
    // free side starts just above the treble); 0 when no row fits (the treble lying at lead), and
    // then only the base method's own places on that side (Own) are tried.
    int8_t OptionRow = 1;
    std::string Own;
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
    // The last search's figures: steps of the search loop, possibilities checked, methods found.
    int64_t Steps() const { return StepCount; }
    int64_t Checked() const { return Tried; }
    int64_t FoundCount() const { return Found; }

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
    void FillLeadHeads();

    int8_t SavedType = 0;
    int8_t SavedGroup = 0;
    bool SavedRightPlaces = true;
    int8_t Bells = 0;
    int8_t HalfLead = 0;
    std::string LeadHeads;
    std::vector<uint32_t> LeadHeadCodes;
    std::unordered_map<uint64_t, std::string> GroupCache;
    std::array<std::array<std::string, 15>, 8> PlaceOptions;
    std::array<TFindChange, 41> Changes;
    int64_t UnknownCount = 0;
    bool StopRequested = false;
    int64_t Tried = 0;
    int64_t Found = 0;
    int64_t StepCount = 0;

    bool FSearching = false;
    // Where found methods go: the work table of the rebuilt library while a search runs.
    TDbfTable *Output = nullptr;
    // A store of the system's own for each found method, so that its lead-head group is the
    // one the card would give it.
    std::unique_ptr<TBellStore> GroupStore;
};
