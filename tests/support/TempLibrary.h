// A Library folder of its own for one test, removed afterwards, with a data module on it.
#pragma once

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

#include "U_Data.h"

// A record of the calls table, as the tests write it.
struct CallRow {
    std::string bells, ref, name, places, lines;
};

class TempLibrary {
public:
    TempLibrary()
    {
        // Under the temporary folder of the run ($TMPDIR, else /tmp).
        std::string pattern = (std::filesystem::temp_directory_path() / "orvane-lib-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot make a folder like " + pattern + ": " + std::strerror(errno));
        Folder = pattern;
        Data = std::make_unique<TfrmDataMod>(Folder);
        frmDataMod = Data.get();
    }
    ~TempLibrary()
    {
        Data->CloseTables();
        if (frmDataMod == Data.get()) frmDataMod = nullptr;
        Data.reset();
        std::error_code ec;
        std::filesystem::remove_all(Folder, ec);
    }
    TempLibrary(const TempLibrary &) = delete;
    TempLibrary &operator=(const TempLibrary &) = delete;

    // The calls table holds exactly these records, in this order.
    void WriteCalls(const std::vector<CallRow> &Rows)
    {
        Data->OpenTables("CALLS");
        TDbfTable &calls = Data->dbfCalls;
        calls.Zap();
        for (const auto &r : Rows) {
            calls.ClearRecord();
            calls.SetField("bells", r.bells);
            calls.SetField("call_ref", r.ref);
            calls.SetField("name", r.name);
            calls.SetField("places", r.places);
            calls.SetField("lines", r.lines);
            calls.AppendRec();
        }
        Data->CloseTables();
    }

    std::string Folder;
    std::unique_ptr<TfrmDataMod> Data;
};
