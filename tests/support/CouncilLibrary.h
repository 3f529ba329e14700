// Reads the Central Council method library from the project's data folder, for the tests and
// benchmarks that run over a whole real library.
#pragma once

#include <fstream>
#include <string>
#include <vector>

struct CouncilMethod {
    int bells = 0;
    std::string name;
    std::string places;
    std::string group;
};

inline std::string CouncilLibraryPath(const std::string &dataFolder)
{
    return dataFolder + "/council-methods.csv";
}

// One line of the file: bells, name, places, group; a field may be in double quotes.
inline std::vector<std::string> SplitCsvLine(const std::string &line)
{
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (char c : line) {
        if (c == '"') quoted = !quoted;
        else if (c == ',' && !quoted) fields.emplace_back();
        else if (c != '\r') fields.back() += c;
    }
    return fields;
}

// The methods of the file without its header line; empty when the file is absent.
inline std::vector<CouncilMethod> ReadCouncilLibrary(const std::string &dataFolder)
{
    std::vector<CouncilMethod> methods;
    std::ifstream in(CouncilLibraryPath(dataFolder), std::ios::binary);
    std::string line;
    bool header = true;
    while (std::getline(in, line)) {
        if (header) {
            header = false;
            continue;
        }
        const auto f = SplitCsvLine(line);
        if (f.size() < 4) continue;
        methods.push_back({std::stoi(f[0]), f[1], f[2], f[3]});
    }
    return methods;
}
