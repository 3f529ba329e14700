// The main window's library commands: save to a library, the look-up by name or places, the
// uniqueness check and the re-index.
#include "U_Main.h"

#include <iterator>

#include "C_BellCard.h"
#include "C_BellStore.h"
#include "G_Funcs.h"
#include "Hourglass.h"
#include "Messages.h"
#include "Text.h"
#include "U_Data.h"

std::string TfrmMain::FindInLibrary(const std::string &Kind, int *RecNo)
{
    const TBellStore &store = *Cards[CurrentCard]->Store;
    TDbfTable &library = frmDataMod->dbfMethods;
    const bool byName = Kind == "NAME";
    // The tags hold names and places upper-cased, so the key is too: a library knows a method
    // whatever the letter case it was typed in.
    const std::string key = UpperCase(PadRight(NumStr(store.Bells), 2) + (byName ? store.Name : store.LibPlaces));
    library.SetOrderToTag(byName ? "NAME" : "PLACES");
    if (!library.FindExact(key)) return {};
    if (RecNo) *RecNo = library.RecNo();
    return AllTrim(library.GetField(byName ? "places" : "name"));
}

void TfrmMain::SaveToLibrary()
{
    const TBellStore &store = *Cards[CurrentCard]->Store;
    if (store.LibPlaces.size() > 98) {
        // Nothing was saved, so the card still holds unsaved work.
        Messages::Information("The Place Notation of this Method is too long \rto store in the Method Library.");
        return;
    }
    TDbfTable &library = frmDataMod->dbfMethods;
    int nameRec = 0, placesRec = 0;
    std::string FoundPlaces = FindInLibrary("NAME", &nameRec);
    const std::string FoundName = FindInLibrary("PLACES", &placesRec);
    // Blanks at the ends of a name are not part of it: the library keeps names trimmed.
    const std::string name = AllTrim(store.Name);
    // Names match whatever their letter case, so the name may have found this very method
    // stored in other letters: that is the method under another name, not a second method.
    if (!FoundName.empty() && nameRec == placesRec && FoundName != name) FoundPlaces.clear();

    if (!FoundName.empty() && FoundName == name) {
        Messages::Message("This Method is already in the Method Library");
        SetEdited("RESET");
    } else if (!FoundName.empty() && FoundPlaces.empty()) {
        if (Messages::Confirm("This Method already exists as:\r\r" + FoundName + "\r\rDo you want to rename it?")) {
            library.Go(placesRec);
            library.SetField("name", store.Name);
            library.ReplaceRec();
            SetEdited("RESET");
        }
    } else if (FoundName.empty() && FoundPlaces.empty()) {
        library.ClearRecord();
        library.SetField("bells", NumStr(store.Bells));
        library.SetField("name", store.Name);
        library.SetField("places", store.LibPlaces);
        library.SetField("group", store.Group);
        library.AppendRec();
        SetEdited("RESET");
    } else if (FoundName.empty()) {
        Messages::Warning("A Method already exists with the name\r\r" + store.Name +
                          "\r\rso this Method must be renamed before saving.");
    } else {
        Messages::Warning("This Method already exists as:\r\r" + FoundName +
                          "\r\rand a different method exists with the name\r\r" + store.Name +
                          "\r\rso the Method cannot be saved.");
        SetEdited("RESET");
    }
}

void TfrmMain::mnuFSaveClick()
{
    if (CurrentCard == 0) return;
    THourglass hourglass;
    const char answer = Messages::Choice("Save the Current Method", "Save to which Library?", "Main Personal Cancel");
    if (answer == 'M' || answer == 'P') {
        try {
            frmDataMod->OpenTables(answer == 'M' ? "MAIN" : "PERSONAL");
        } catch (const EDbfError &e) {
            if (e.Code != TDbfErrorCode::InUse) throw;
            // Another program holds the library: the method stays on its card, still edited,
            // to be saved once the library is free.
            frmDataMod->CloseTables();
            Messages::Warning(std::string("The ") + (answer == 'M' ? "Main" : "Personal") +
                              " Library is in use by another program,\rso the Method has not been saved.\r\r" + e.Context);
            return;
        }
        SaveToLibrary();
    }
    frmDataMod->CloseTables();
}

void TfrmMain::mnuTUniqueClick()
{
    if (CurrentCard == 0) return;
    THourglass hourglass;
    std::string MainName, PersonalName;
    // A tidy notation too long for the library is in neither: a seek on its cut key could only
    // find some other method.
    if (Cards[CurrentCard]->Store->LibPlaces.size() <= 98) {
        frmDataMod->OpenTables("MAIN");
        MainName = FindInLibrary("PLACES");
        frmDataMod->OpenTables("PERSONAL");
        PersonalName = FindInLibrary("PLACES");
    }
    frmDataMod->CloseTables();
    if (!MainName.empty())
        Messages::Warning("This method exists in the Main Library as:\r\r" + MainName);
    else if (!PersonalName.empty())
        Messages::Information("This method is not in the Main Library and so it is probably unique.\r\rIt exists in "
                              "your Personal Library as:\r\r" +
                              PersonalName);
    else
        Messages::Information("This method is not in either Library\rand so it is probably unique.");
}

void TfrmMain::mnuTReindexClick()
{
    {
        THourglass hourglass;
        // Every table is held before any index file goes: while another program holds one of
        // them, its index files (and all the others) are left as they are, and the command ends
        // with the "in use" message. The three libraries share one component in the data
        // module, so they are held here, each by a table of its own.
        struct TReindexed {
            const char *Table;
            const char *Index;
            bool Calls;
        };
        static const TReindexed tables[] = {{"Methods.dbf", "Methods.mdx", false},
                                            {"My_Lib.dbf", "My_Lib.mdx", false},
                                            {"Find_Lib.dbf", "Find_Lib.mdx", false},
                                            {"Calls.dbf", "Calls.mdx", true}};
        frmDataMod->CloseTables();
        TDbfTable held[std::size(tables)];
        for (size_t k = 0; k < std::size(tables); ++k) {
            held[k].FieldList = tables[k].Calls ? CallFields : MethodFields;
            held[k].Tags = tables[k].Calls ? CallTags : MethodTags;
            held[k].SetDbfFileName(frmDataMod->Folder + tables[k].Table);
            held[k].SetActive(true);
        }
        // Stale index files of another program are no use to us; the tags are built afresh.
        for (const TReindexed &t : tables) RemoveFileAnyCase(frmDataMod->Folder + t.Index);
        for (TDbfTable &t : held) t.Pack();
    }
    Messages::Information("Re-indexing Complete.");
}
