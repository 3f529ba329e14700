#include "U_ImportCalls.h"

#include "WindowLook.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>

#include <unistd.h>

#include "A_Funcs.h"
#include "CommandGuard.h"
#include "G_Funcs.h"
#include "Hourglass.h"
#include "Messages.h"
#include "U_Data.h"

namespace {

const char *const SelectCaption = "Select the File from which to Import Calls";

} // namespace

TfrmImportCalls::TfrmImportCalls(QWidget *Parent) : TImportDialog(Parent)
{
    SetUpImportDialog(this, "frmImportCalls", "Import Calls");
    MakeImportProgress(this, SelectCaption, 380, lblFile, lblProgress, barProgress);
    auto button = [this](const char *Caption, const char *Name, const char *Hint) {
        return MakeImportButton(this, Caption, Name, Hint);
    };
    butSelect = button("&Select the Import File", "butSelect", "Select the Import File");
    butReplace = button("&Replace all Calls", "butReplace", "Replace the all Bobs and Singles");
    butClose = button("&Close", "butClose", "Close this screen");
    butHelp = button("&Help", "butHelp", nullptr);

    auto *top = new QVBoxLayout(this);
    top->addWidget(lblFile);
    top->addWidget(lblProgress);
    top->addWidget(barProgress);
    auto *work = new QHBoxLayout;
    work->addWidget(butSelect);
    work->addWidget(butReplace);
    top->addLayout(work);
    auto *end = new QHBoxLayout;
    end->addStretch();
    end->addWidget(butClose);
    end->addWidget(butHelp);
    top->addLayout(end);
    top->setSizeConstraint(QLayout::SetFixedSize);

    auto guarded = [this](void (TfrmImportCalls::*Handler)()) {
        return [this, Handler] { CommandGuard::Run([&] { (this->*Handler)(); }); };
    };
    connect(butSelect, &QPushButton::clicked, this, guarded(&TfrmImportCalls::butSelectClick));
    connect(butReplace, &QPushButton::clicked, this, guarded(&TfrmImportCalls::butReplaceClick));
    connect(butClose, &QPushButton::clicked, this, &TfrmImportCalls::butCloseClick);
    connect(butHelp, &QPushButton::clicked, this, guarded(&TfrmImportCalls::butHelpClick));
    SetButtons("SELECT");
}

void TfrmImportCalls::SetButtons(const std::string &Mode)
{
    const bool select = Mode == "SELECT";
    const bool import = Mode == "IMPORT";
    butSelect->setEnabled(select);
    butReplace->setEnabled(import);
    butClose->setEnabled(select || import);
    butHelp->setEnabled(select || import);
    butSelect->setDefault(select);
}

void TfrmImportCalls::FormActivate()
{
    lblFile->setText(QString::fromLatin1(SelectCaption));
    lblProgress->setText(QStringLiteral("Progress"));
    barProgress->setRange(0, 100);
    barProgress->setValue(0);
    ImportLines.clear();
    SetButtons("SELECT");
    frmDataMod->OpenTables("CALLS,IMPORTCALLS");
}

void TfrmImportCalls::butSelectClick()
{
    SelectFile(QStringLiteral("Call Library (*.csv)"), frmDataMod->dbfImportCalls, CallsLibraryHeader, "Calls");
}

void TfrmImportCalls::butReplaceClick()
{
    THourglass hourglass;
    Progress("Importing Calls ...");
    SetButtons("OFF");
    try {
        TDbfTable &Calls = frmDataMod->dbfCalls;
        TDbfTable &Imports = frmDataMod->dbfImportCalls;
        TControlsOff controlsOff(Calls);
        if (Calls.RecordCount() > 0) Calls.SetWhileTo(TDbfScope());
        // The calls go into a new table beside the old one, which the store and the options
        // dialog go on reading until every line is in.
        TTableRewrite rewrite(Calls, false);
        TDbfTable &Library = rewrite.Work;

        barProgress->setRange(0, std::max(1, Imports.RecordCount()));
        barProgress->setValue(0);
        int AddCount = 0;
        TSkippedLines skipped;
        // A call cut short in its stage, reference or places is another call than the file
        // meant, and is left out; its name and lines are labels, kept as far as they fit. A
        // line with a control character in any value is left out too.
        const uint64_t callColumns = Columns(Imports, {"bells", "call_ref", "places"});
        Imports.First();
        const int headerRec = Imports.RecNo();
        while (!Imports.Eof()) {
            const TImportLine line = ImportLine(Imports.RecNo());
            // The header line's places are a build note, also kept as far as they fit.
            if (Imports.RecNo() != headerRec && ((line.CutColumns & callColumns) != 0 || line.ControlCharacters)) {
                skipped.Add(line.LineNo);
            } else {
                ++AddCount;
                Library.ClearRecord();
                Library.SetField("bells", PadRight(AllTrim(Imports.GetField("bells")), 2));
                Library.SetField("call_ref", RightStr("00" + AllTrim(Imports.GetField("call_ref")), 2));
                // The work table's fields are as wide as the library's.
                Library.SetField("name", AllTrim(Imports.GetField("name")));
                Library.SetField("places", AllTrim(Imports.GetField("places")));
                Library.SetField("lines", AllTrim(Imports.GetField("lines")));
                Library.AppendRec();
            }
            barProgress->setValue(barProgress->value() + 1);
            Imports.Skip(1);
        }

        Progress("Re-indexing Calls...");
        rewrite.PutInPlace();
        Calls.Reindex();
        Progress(NumStr(AddCount) + " Calls Imported" + skipped.Text());
    } catch (...) {
        // The calls library is as it was; the same file can be tried again.
        Progress("Ready to Import");
        SetButtons("IMPORT");
        throw;
    }
    SetButtons("IMPORT");
}

void TfrmImportCalls::butCloseClick() { reject(); }

void TfrmImportCalls::FormClose()
{
    if (frmDataMod == nullptr) return;
    frmDataMod->CloseTables();
    // A new library left half-built by a crash is of no use to anyone.
    const std::string library = FindFileAnyCase(frmDataMod->dbfCalls.DbfFileName());
    if (!library.empty()) ::unlink(TTableRewrite::WorkFileFor(library).c_str());
    const std::string work = frmDataMod->dbfImportCalls.DbfFileName();
    if (!work.empty()) RemoveFileAnyCase(work);
}

void TfrmImportCalls::butHelpClick() { HelpCommand("SHOW", HelpFile, "import_calls.htm"); }
