// The library the whole-library benchmarks run on: a library folder of their own whose Main
// methods are the Central Council library.
#pragma once

#include <cstdio>
#include <string>

#include "TempLibrary.h"

// Appends the Council library file Csv to Lib's Main methods: the records appended, or -1
// (said on the error stream) where there is no library there.
inline int AppendCouncilToMain(TempLibrary &Lib, const std::string &Csv)
{
    Lib.Data->OpenTables("MAIN");
    const TDbfAppendResult added = Lib.Data->dbfMethods.AppendFromDelimited(Csv);
    Lib.Data->CloseTables();
    if (!added.Opened || added.Appended < 2) {
        std::fprintf(stderr, "no library at %s\n", Csv.c_str());
        return -1;
    }
    return added.Appended;
}
