#include "U_ImportMeths.h"

#include "WindowLook.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include <unistd.h>

#include "A_Funcs.h"
#include "C_BellCard.h"
#include "C_BellOptions.h"
#include "CommandGuard.h"
#include "G_Funcs.h"
#include "Hourglass.h"
#include "Messages.h"
#include "Text.h"
#include "U_Data.h"

namespace {

const char *const SelectCaption = "Select the File from which to Import Methods";

// A stage as the file gives it: decimal digits only; 0 for anything else.
int StageOf(const std::string &Text)
{
    if (Text.empty() || Text.size() > 2) return 0;
    int n = 0;
    for (char c : Text) {
        if (c < '0' || c > '9') return 0;
        n = n * 10 + (c - '0');
    }
    return n;
}

// The group as the library keeps it: anything that is no group code of a regular method
// (a Z code, an empty code, a digit or a sign first) is "Z"; the X that marks some codes in
// method collections is not part of the code.
std::string LibraryGroup(std::string Group)
{
    if (Group.empty() || Group.back() == 'Z' || Group.front() < 'A') Group = "Z";
    if (Group.back() == 'X') Group.pop_back();
    return Group;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The dialog

TfrmImportMethods::TfrmImportMethods(QWidget *Parent) : TImportDialog(Parent)
{
    SetUpImportDialog(this, "frmImportMethods", "Import Methods");
    MakeImportProgress(this, SelectCaption, 420, lblFile, lblProgress, barProgress);
    auto button = [this](const char *Caption, const char *Name, const char *Hint) {
        return MakeImportButton(this, Caption, Name, Hint);
    };
    butSelect = button("&Select the Import File", "butSelect", "Select the Import File");
    butReplace = button("&Replace the Library", "butReplace", "Replace the entire Method Library");
    butImport = button("&Import New Methods", "butImport", "Just import the new Methods");
    butClose = button("&Close", "butClose", "Close this screen");
    butHelp = button("&Help", "butHelp", nullptr);
    chkCheckMyLib = new QCheckBox(QStringLiteral("Check your Personal Library when Importing"), this);
    chkCheckMyLib->setObjectName(QStringLiteral("chkCheckMyLib"));
    chkCheckMyLib->setToolTip(QStringLiteral("Offer to delete from your Personal Library the Methods the Main Library holds"));

    auto *top = new QVBoxLayout(this);
    top->addWidget(lblFile);
    top->addWidget(lblProgress);
    top->addWidget(barProgress);
    auto *work = new QHBoxLayout;
    for (QPushButton *b : {butSelect, butReplace, butImport}) work->addWidget(b);
    top->addLayout(work);
    top->addWidget(chkCheckMyLib);
    auto *end = new QHBoxLayout;
    end->addStretch();
    end->addWidget(butClose);
    end->addWidget(butHelp);
    top->addLayout(end);
    top->setSizeConstraint(QLayout::SetFixedSize);

    auto guarded = [this](void (TfrmImportMethods::*Handler)()) {
        return [this, Handler] { CommandGuard::Run([&] { (this->*Handler)(); }); };
    };
    connect(butSelect, &QPushButton::clicked, this, guarded(&TfrmImportMethods::butSelectClick));
    connect(butReplace, &QPushButton::clicked, this, guarded(&TfrmImportMethods::butReplaceClick));
    connect(butImport, &QPushButton::clicked, this, guarded(&TfrmImportMethods::butImportClick));
    connect(butClose, &QPushButton::clicked, this, &TfrmImportMethods::butCloseClick);
    connect(butHelp, &QPushButton::clicked, this, guarded(&TfrmImportMethods::butHelpClick));
    SetButtons("SELECT");
}

void TfrmImportMethods::SetButtons(const std::string &Mode)
{
    const bool select = Mode == "SELECT";
    const bool import = Mode == "IMPORT";
    butSelect->setEnabled(select);
    butReplace->setEnabled(import);
    butImport->setEnabled(import);
    for (QWidget *w : std::initializer_list<QWidget *>{butClose, chkCheckMyLib, butHelp}) w->setEnabled(select || import);
    // Enter presses whichever of the two default buttons is offered.
    butSelect->setDefault(select);
    butImport->setDefault(import);
}

void TfrmImportMethods::FormActivate()
{
    lblFile->setText(QString::fromLatin1(SelectCaption));
    lblProgress->setText(QStringLiteral("Progress"));
    barProgress->setRange(0, 100);
    barProgress->setValue(0);
    if (DefaultOptions) chkCheckMyLib->setChecked(DefaultOptions->CheckMyLib);
    ImportLines.clear();
    SetButtons("SELECT");
    frmDataMod->OpenTables("MAIN,MYLIB_CHECK,IMPORTMETHS");
}

void TfrmImportMethods::butSelectClick()
{
    SelectFile(QStringLiteral("New Style Method Library (*.csv)"), frmDataMod->dbfImportMeths, MethodLibraryHeader,
               "Methods");
}

void TfrmImportMethods::ImportMethods(const std::string &Mode)
{
    THourglass hourglass;
    Progress("Importing Methods ...");
    SetButtons("OFF");
    try {
        const bool replace = Mode == "REPLACE";
        TDbfTable &Main = frmDataMod->dbfMethods;
        TDbfTable &Imports = frmDataMod->dbfImportMeths;
        TControlsOff controlsOff(Main);
        if (Main.RecordCount() > 0) {
            Main.SetWhileTo(TDbfScope());
            Main.SetOrderToTag("");
            Main.First();
        }
        // The methods go into a new library beside the old one, which stays as it is until
        // every line has been worked through.
        TTableRewrite rewrite(Main, !replace);
        TDbfTable &Library = rewrite.Work;

        barProgress->setRange(0, std::max(1, Imports.RecordCount()));
        barProgress->setValue(0);
        int LineCount = 0, AddCount = 0, NameCount = 0;

        // The header: the first record of a new library; over the old header otherwise (or
        // added, for a library that was started empty and never had one).
        Imports.First();
        Library.SetOrderToTag("");
        Library.First();
        const bool hasHeader = !replace && !Library.Eof() && AllTrim(Library.GetField("bells")) == HeaderBells;
        Library.ClearRecord();
        Library.SetField("bells", PadRight(AllTrim(Imports.GetField("bells")), 2));
        Library.SetField("name", AllTrim(Imports.GetField("name")));
        // The build note, cut to its field as it was read (the work table's field is as wide).
        Library.SetField("places", AllTrim(Imports.GetField("places")));
        if (hasHeader) Library.ReplaceRec();
        else Library.AppendRec();
        // The header line is one of the bar's steps, so the bar is full once the last line is in.
        barProgress->setValue(1);
        Imports.Skip(1);

        TBellStore spare;
        TBellStore &Store = Cards[1] && Cards[1]->Store ? *Cards[1]->Store : spare;
        Library.SetOrderToTag("PLACES");
        TSkippedLines skipped;

        while (!Imports.Eof()) {
            ++LineCount;
            std::string Name = UpperCase(AllTrim(Imports.GetField("name")));
            std::string Places = AllTrim(Imports.GetField("places"));
            const std::string Group = LibraryGroup(UpperCase(AllTrim(Imports.GetField("group"))));
            const int stage = StageOf(AllTrim(Imports.GetField("bells")));

            // A line that lost text to a field's width is not the method the file meant; one
            // with a control character could never be found by its name.
            const TImportLine line = ImportLine(Imports.RecNo());
            bool valid = line.CutColumns == 0 && !line.ControlCharacters && stage >= 4 && stage <= MaxBells && !Name.empty();
            if (valid) {
                std::string msg;
                CheckPlaceNotation(Places, stage, msg);
                valid = msg.empty();
            }
            if (valid) {
                Store.Bells = stage;
                Store.Name = Name;
                Store.Notation = Places;
                Store.Reparse();
                Places = Store.LibPlaces;
            }
            // The stage as every library key writes it ("8 "), also for a file's "08".
            const std::string Bells = PadRight(NumStr(stage), 2);

            if (valid && Places.size() <= 98) {
                if (Library.FindExact(Bells + Places)) {
                    const std::string stored = UpperCase(AllTrim(Library.GetField("name")));
                    if (stored != Name &&
                        Messages::Confirm(Name + " exists in the Method Library" + "\r\r" + "but with the name " + stored +
                                          "." + "\r\r" + "Do you want change the name?")) {
                        ++NameCount;
                        Library.SetField("name", Name);
                        Library.ReplaceRec();
                    }
                } else {
                    ++AddCount;
                    Library.ClearRecord();
                    Library.SetField("bells", Bells);
                    Library.SetField("name", Name);
                    Library.SetField("places", Places);
                    Library.SetField("group", Group);
                    Library.AppendRec();
                }
            } else {
                skipped.Add(line.LineNo);
            }
            barProgress->setValue(barProgress->value() + 1);
            Imports.Skip(1);
        }

        Progress("Re-indexing Library...");
        rewrite.PutInPlace();
        Main.Reindex();

        if (chkCheckMyLib->isChecked()) {
            Progress("Checking Personal Library...");
            CheckPersonalLibrary();
        }
        // Lines left out are told, with the first, so that none goes unnoticed.
        if (replace) Progress(NumStr(AddCount) + " Methods Imported" + skipped.Text());
        else
            Progress(NumStr(LineCount) + " Methods Checked, " + NumStr(AddCount) + " Imported, " + NumStr(NameCount) +
                     " Renamed" + skipped.Text() + ".");
    } catch (...) {
        // The library is as it was; the same file can be tried again.
        Progress("Ready to Import");
        SetButtons("IMPORT");
        throw;
    }
    SetButtons("IMPORT");
}

void TfrmImportMethods::CheckPersonalLibrary()
{
    TDbfTable &Main = frmDataMod->dbfMethods;
    TDbfTable &Personal = frmDataMod->dbfTemp;
    Main.SetOrderToTag("PLACES");
    if (Personal.RecordCount() == 0) return;
    Personal.First();
    while (!Personal.Eof()) {
        const std::string Bells = PadRight(AllTrim(Personal.GetField("bells")), 2);
        const std::string Name = UpperCase(AllTrim(Personal.GetField("name")));
        const std::string Places = AllTrim(Personal.GetField("places"));
        if (Main.FindExact(Bells + UpperCase(Places)) &&
            Messages::Confirm(Name + " in your Personal Library" + "\r\r" + "is in the Main Library as " +
                              UpperCase(AllTrim(Main.GetField("name"))) + "." + "\r\r" +
                              "Do you want to Delete it from your Personal Library?"))
            Personal.DeleteRec();
        Personal.Skip(1);
    }
}

void TfrmImportMethods::butCloseClick() { reject(); }

void TfrmImportMethods::FormClose()
{
    if (frmDataMod == nullptr) return;
    frmDataMod->CloseTables();
    // A new library left half-built by a crash is of no use to anyone.
    const std::string library = FindFileAnyCase(frmDataMod->dbfMethods.DbfFileName());
    if (!library.empty()) ::unlink(TTableRewrite::WorkFileFor(library).c_str());
    const std::string work = frmDataMod->dbfImportMeths.DbfFileName();
    if (!work.empty()) RemoveFileAnyCase(work);
    if (DefaultOptions) DefaultOptions->CheckMyLib = chkCheckMyLib->isChecked();
}

void TfrmImportMethods::butHelpClick() { HelpCommand("SHOW", HelpFile, "import_methods.htm"); }
