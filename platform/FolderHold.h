// A folder held by one running program for as long as it runs: a lock file in the folder,
// held under an exclusive lock (flock), whoever the user and whatever the temporary folder of
// the program that holds it. The lock goes with the process, however it ends; the file stays,
// and the next holder writes its own note into it.
#pragma once

#include <string>

class TFolderHold {
public:
    enum class TResult {
        Held,        // this object holds the folder
        InUse,       // another process holds it; Holder() gives its note
        Unavailable, // no lock file can be made or opened there (a read-only folder, say)
    };

    TFolderHold() = default;
    ~TFolderHold() { Release(); }
    TFolderHold(const TFolderHold &) = delete;
    TFolderHold &operator=(const TFolderHold &) = delete;

    // Takes Folder by the lock file Name in it, writing Note into the file for a later
    // program that finds the folder in use (where the file can be written).
    TResult Take(const std::string &Folder, const std::string &Name, const std::string &Note);
    void Release();
    bool Held() const { return FFd >= 0; }
    // The note of the process that holds the folder, as the last Take found it.
    const std::string &Holder() const { return FHolder; }

private:
    int FFd = -1;
    std::string FHolder;
};
