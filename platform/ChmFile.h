// A compiled help file (.chm) read with CHMLib: the pages, pictures and style sheets stored
// in it, and the title, start page and contents file that its project gave it.
// Names inside the file are paths from its root ("/options.htm"); a name given without the
// leading "/" means the same file, and letter case does not matter, as in the help viewer.
#pragma once

#include <string>
#include <vector>

struct chmFile;

class ChmFile {
public:
    // Opens the file; IsOpen() tells whether it is there and is a help file at all.
    explicit ChmFile(const std::string &Path);
    ~ChmFile();
    ChmFile(const ChmFile &) = delete;
    ChmFile &operator=(const ChmFile &) = delete;

    bool IsOpen() const { return handle != nullptr; }
    const std::string &Path() const { return path; }

    // Every file stored for the reader, in the file's own order; the compiler's bookkeeping
    // entries ("/#SYSTEM", "/$OBJINST", ...) are left out.
    std::vector<std::string> Files() const;
    // The pages among them (.htm and .html).
    std::vector<std::string> Topics() const;

    bool Contains(const std::string &Name) const;
    // The whole of one stored file; false when there is no such file or it cannot be read.
    bool Read(const std::string &Name, std::string &Data) const;

    // From the file's own header; empty when its project gave none.
    const std::string &Title() const { return title; }
    // The page the file opens at ("/index.htm"), or empty.
    const std::string &StartPage() const { return startPage; }
    // The contents (site map) file, or empty.
    const std::string &ContentsFile() const { return contentsFile; }

    // "options.htm" and "/options.htm" both become "/options.htm".
    static std::string RootPath(const std::string &Name);

private:
    void ReadSystemHeader();

    chmFile *handle = nullptr;
    std::string path;
    std::string title;
    std::string startPage;
    std::string contentsFile;
};
