// The files of a folder as they are, to tell afterwards that a command that was refused
// touched none of them: none gone, none changed by a byte, none made.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

// Every file of a folder, by name, with its bytes.
inline std::map<std::string, std::string> FilesOf(const std::string &Folder)
{
    std::map<std::string, std::string> out;
    for (const auto &entry : std::filesystem::directory_iterator(Folder))
        if (entry.is_regular_file()) {
            std::ifstream in(entry.path(), std::ios::binary);
            out[entry.path().filename().string()] =
                std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    return out;
}

// Whether the folder holds the files of Before, each byte for byte, and no other; else which
// went, changed or came.
inline ::testing::AssertionResult FilesAsTheyWere(const std::string &Folder,
                                                  const std::map<std::string, std::string> &Before)
{
    const auto after = FilesOf(Folder);
    std::string wrong;
    for (const auto &[name, bytes] : Before) {
        const auto now = after.find(name);
        if (now == after.end()) wrong += " " + name + " is gone;";
        else if (now->second != bytes) wrong += " " + name + " was changed;";
    }
    for (const auto &entry : after)
        if (Before.count(entry.first) == 0) wrong += " " + entry.first + " was made;";
    if (wrong.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "in " << Folder << ":" << wrong;
}
