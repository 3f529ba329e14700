// A Library folder of its own for one test, removed afterwards, with a data module on it.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "U_Data.h"

class TempLibrary {
public:
    TempLibrary()
    {
        char pattern[] = "/tmp/orvane-lib-XXXXXX";
        Folder = mkdtemp(pattern);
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

    std::string Folder;
    std::unique_ptr<TfrmDataMod> Data;
};
