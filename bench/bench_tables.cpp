// The table layer on the Central Council library, apart from any dialog: the whole file
// appended from delimited text by the layer's AppendFromDelimited; a loop of one exact seek on
// PLACES and one append per method (the pattern of the methods import's merge, here without
// its work table, messages or progress); the opening with the four tags built; and exact
// seeks by place notation and by name, as the save and the uniqueness check make them; and
// the opening and closing of a small table, as every command does, where holding the file
// (its locks) is most of the work.
//   bench_tables [data folder] [seeks]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "CouncilLibrary.h"
#include "DbfTable.h"
#include "G_Funcs.h"
#include "Text.h"
#include "U_Data.h"

namespace {

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

void OpenMethods(TDbfTable &t, const std::string &path)
{
    t.FieldList = MethodFields;
    t.Tags = MethodTags;
    t.SetDbfFileName(path);
    t.SetActive(true);
}

} // namespace

int main(int argc, char **argv)
{
    const std::string folder = argc > 1 ? argv[1] : ORVANE_DATA_DIR;
    const int seeks = argc > 2 ? std::atoi(argv[2]) : 100000;
    const std::string csv = CouncilLibraryPath(folder);
    const auto methods = ReadCouncilLibrary(folder);
    if (methods.empty()) {
        std::fprintf(stderr, "no library at %s\n", csv.c_str());
        return 1;
    }
    std::string tmpl = (std::filesystem::temp_directory_path() / "bench-tables-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) {
        std::perror(tmpl.c_str());
        return 1;
    }
    const std::string dir = tmpl;
    const std::string path = dir + "/Methods.dbf";

    try {
        // Append from delimited: the whole file in one go.
        double appendBest = 1e9;
        int appended = 0;
        for (int pass = 0; pass < 3; ++pass) {
            TDbfTable t;
            OpenMethods(t, path);
            t.Zap();
            const auto start = std::chrono::steady_clock::now();
            const TDbfAppendResult r = t.AppendFromDelimited(csv);
            appendBest = std::min(appendBest, Seconds(std::chrono::steady_clock::now() - start));
            appended = r.Appended;
        }

        // The import's own loop: a seek on PLACES, then one record appended, per method.
        double loopSeconds = 0;
        {
            const std::string loopPath = dir + "/Loop.dbf";
            TDbfTable t;
            OpenMethods(t, loopPath);
            t.SetOrderToTag("PLACES");
            const auto start = std::chrono::steady_clock::now();
            for (const auto &m : methods) {
                const std::string bells = PadRight(std::to_string(m.bells), 2);
                if (t.FindExact(bells + UpperCase(m.places))) continue;
                t.ClearRecord();
                t.SetField("bells", bells);
                t.SetField("name", UpperCase(m.name));
                t.SetField("places", m.places);
                t.SetField("group", m.group);
                t.AppendRec();
            }
            loopSeconds = Seconds(std::chrono::steady_clock::now() - start);
        }

        // Open with all four tags built.
        double openBest = 1e9;
        for (int pass = 0; pass < 5; ++pass) {
            TDbfTable t;
            const auto start = std::chrono::steady_clock::now();
            OpenMethods(t, path);
            openBest = std::min(openBest, Seconds(std::chrono::steady_clock::now() - start));
        }

        // A small table opened and closed, as each command opens its tables: mostly the hold.
        double smallOpen = 0;
        {
            const std::string smallPath = dir + "/Options.dbf";
            const int opens = 2000;
            TDbfTable s;
            s.FieldList = {"option, C, 15, 0", "value, C, 30, 0"};
            s.SetDbfFileName(smallPath);
            s.SetActive(true);
            s.SetActive(false);
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < opens; ++i) {
                s.SetActive(true);
                s.SetActive(false);
            }
            smallOpen = Seconds(std::chrono::steady_clock::now() - start) / opens;
        }

        TDbfTable t;
        OpenMethods(t, path);
        std::vector<std::string> byPlaces, byName;
        for (const auto &m : methods) {
            const std::string bells = PadRight(std::to_string(m.bells), 2);
            byPlaces.push_back(bells + UpperCase(m.places));
            byName.push_back(bells + UpperCase(m.name));
        }
        auto run = [&](const char *tag, const std::vector<std::string> &keys, int &found) {
            t.SetOrderToTag(tag);
            found = 0;
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < seeks; ++i) found += t.FindExact(keys[static_cast<size_t>(i) % keys.size()]) ? 1 : 0;
            return Seconds(std::chrono::steady_clock::now() - start) / seeks;
        };
        int foundPlaces = 0, foundName = 0;
        const double perPlaces = run("PLACES", byPlaces, foundPlaces);
        const double perName = run("NAME", byName, foundName);

        std::printf("records: %d\n", appended);
        std::printf("append_from_delimited: %.0f records/s\n", appended / appendBest);
        std::printf("import_loop_seek_and_append: %.0f records/s\n", methods.size() / loopSeconds);
        std::printf("open_with_four_tags: %.1f ms\n", openBest * 1e3);
        std::printf("open_close_small_table: %.1f us\n", smallOpen * 1e6);
        std::printf("exact_seek_places: %.2f us\n", perPlaces * 1e6);
        std::printf("exact_seek_name: %.2f us\n", perName * 1e6);
        std::printf("exact_seeks: %.0f seeks/s\n", 2.0 / (perPlaces + perName));
        std::printf("seeks_found: %d of %d\n", foundPlaces + foundName, 2 * seeks);
    } catch (const EDbfError &e) {
        std::fprintf(stderr, "%s\n", e.what());
        std::filesystem::remove_all(dir);
        return 1;
    }
    std::filesystem::remove_all(dir);
    return 0;
}
