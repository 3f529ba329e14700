#include "ChmFile.h"

#include <chm_lib.h>

#include <cstdint>

namespace {

// No page or picture of a help file comes near this; a stored length beyond it means the
// file is damaged, and reading it would only exhaust memory.
constexpr LONGUINT64 MaxStoredFile = 64ull * 1024 * 1024;

// Codes of the records in the "/#SYSTEM" header that the reader needs.
constexpr unsigned SysContentsFile = 0;
constexpr unsigned SysStartPage = 2;
constexpr unsigned SysTitle = 3;

bool IsBookkeeping(const std::string &Path)
{
    // "/#SYSTEM", "/$OBJINST", "/$FIftiMain", the compiler's "/_#_README_#_", and folders.
    if (Path.size() < 2 || Path[0] != '/' || Path.back() == '/') return true;
    char c = Path[1];
    return c == '#' || c == '$' || Path.rfind("/_#_", 0) == 0;
}

int CollectFile(chmFile *, chmUnitInfo *ui, void *context)
{
    auto *files = static_cast<std::vector<std::string> *>(context);
    std::string p(ui->path);
    if (!IsBookkeeping(p)) files->push_back(p);
    return CHM_ENUMERATOR_CONTINUE;
}

bool EndsWithNoCase(const std::string &s, const std::string &tail)
{
    if (s.size() < tail.size()) return false;
    for (size_t i = 0; i < tail.size(); ++i) {
        char a = s[s.size() - tail.size() + i];
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
        if (a != tail[i]) return false;
    }
    return true;
}

} // namespace

ChmFile::ChmFile(const std::string &Path) : path(Path)
{
    if (Path.empty()) return;
    handle = chm_open(Path.c_str());
    if (handle) ReadSystemHeader();
}

ChmFile::~ChmFile()
{
    if (handle) chm_close(handle);
}

std::string ChmFile::RootPath(const std::string &Name)
{
    if (!Name.empty() && Name[0] == '/') return Name;
    return "/" + Name;
}

std::vector<std::string> ChmFile::Files() const
{
    std::vector<std::string> files;
    if (handle) chm_enumerate(handle, CHM_ENUMERATE_NORMAL | CHM_ENUMERATE_FILES, CollectFile, &files);
    return files;
}

std::vector<std::string> ChmFile::Topics() const
{
    std::vector<std::string> topics;
    for (const std::string &f : Files())
        if (EndsWithNoCase(f, ".htm") || EndsWithNoCase(f, ".html")) topics.push_back(f);
    return topics;
}

bool ChmFile::Contains(const std::string &Name) const
{
    if (!handle || Name.empty()) return false;
    chmUnitInfo ui;
    return chm_resolve_object(handle, RootPath(Name).c_str(), &ui) == CHM_RESOLVE_SUCCESS;
}

bool ChmFile::Read(const std::string &Name, std::string &Data) const
{
    Data.clear();
    if (!handle || Name.empty()) return false;
    std::string p = RootPath(Name);
    if (p.size() > CHM_MAX_PATHLEN) return false;
    chmUnitInfo ui;
    if (chm_resolve_object(handle, p.c_str(), &ui) != CHM_RESOLVE_SUCCESS) return false;
    if (ui.length > MaxStoredFile) return false;

    Data.resize(static_cast<size_t>(ui.length));
    LONGUINT64 done = 0;
    while (done < ui.length) {
        LONGINT64 got = chm_retrieve_object(handle, &ui, reinterpret_cast<unsigned char *>(Data.data()) + done,
                                            done, static_cast<LONGINT64>(ui.length - done));
        if (got <= 0) {
            Data.clear();
            return false;
        }
        done += static_cast<LONGUINT64>(got);
    }
    return true;
}

// The header is a 4-byte version followed by records of a 2-byte code, a 2-byte length and
// that many bytes; the texts among them end in a zero byte.
void ChmFile::ReadSystemHeader()
{
    std::string sys;
    if (!Read("/#SYSTEM", sys)) return;
    auto u16 = [&](size_t at) {
        return static_cast<unsigned>(static_cast<uint8_t>(sys[at])) |
               static_cast<unsigned>(static_cast<uint8_t>(sys[at + 1])) << 8;
    };
    auto text = [&](size_t at, size_t len) {
        std::string s = sys.substr(at, len);
        size_t zero = s.find('\0');
        if (zero != std::string::npos) s.resize(zero);
        return s;
    };
    size_t at = 4;
    while (at + 4 <= sys.size()) {
        unsigned code = u16(at);
        size_t len = u16(at + 2);
        at += 4;
        if (at + len > sys.size()) break;
        if (code == SysContentsFile) contentsFile = RootPath(text(at, len));
        else if (code == SysStartPage) startPage = RootPath(text(at, len));
        else if (code == SysTitle) title = text(at, len);
        at += len;
    }
    if (contentsFile == "/") contentsFile.clear();
    if (startPage == "/") startPage.clear();
}
