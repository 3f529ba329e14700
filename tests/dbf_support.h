// Helpers for the table tests: a scratch folder, whole-file reads and writes, and a reading
// of a .dbf straight from its bytes, apart from the table layer, to check what it wrote.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

// A folder of its own under the temporary folder ($TMPDIR, else /tmp), removed afterwards.
struct TempFolder {
    std::string Path;
    TempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "orvane-tables-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot make a folder like " + pattern + ": " + std::strerror(errno));
        Path = pattern;
    }
    ~TempFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(Path, ec);
    }
    std::string operator/(const std::string &name) const { return Path + "/" + name; }
};

inline std::string ReadBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// True once a process holds the lock file Lock and has written its note into it.
inline bool HeldWithNote(const std::string &Lock)
{
    const int fd = ::open(Lock.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held && !ReadBytes(Lock).empty();
}

inline void WriteBytes(const std::string &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The names of the files in a folder, sorted.
inline std::vector<std::string> FilesIn(const std::string &folder)
{
    std::vector<std::string> out;
    for (const auto &e : std::filesystem::directory_iterator(folder)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// Sets the record count in the header of a .dbf's bytes.
inline void PutCount(std::string &bytes, uint32_t n)
{
    for (size_t i = 0; i < 4; ++i) bytes[4 + i] = static_cast<char>((n >> (8 * i)) & 0xFF);
}

// What a .dbf holds, read by the dBase IV layout alone.
struct RawDbf {
    bool Ok = false;
    unsigned Version = 0, Language = 0, IndexFlag = 0;
    uint32_t Count = 0;
    unsigned HeaderLen = 0, RecLen = 0;
    size_t FileSize = 0;
    bool EndsWithMark = false;
    std::vector<std::string> FieldNames;
    std::vector<int> Widths;
    std::vector<std::string> Records; // whole records, delete flag first, as stored (code page 850)

    std::string Field(size_t rec, size_t field) const
    {
        size_t at = 1;
        for (size_t f = 0; f < field; ++f) at += static_cast<size_t>(Widths[f]);
        return Records[rec].substr(at, static_cast<size_t>(Widths[field]));
    }
    bool Deleted(size_t rec) const { return Records[rec][0] == '*'; }
};

inline RawDbf ReadRawDbf(const std::string &path)
{
    RawDbf d;
    const std::string b = ReadBytes(path);
    d.FileSize = b.size();
    if (b.size() < 33) return d;
    auto u8 = [&](size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(b[i])); };
    d.Version = u8(0);
    d.Count = u8(4) | (u8(5) << 8) | (u8(6) << 16) | (u8(7) << 24);
    d.HeaderLen = u8(8) | (u8(9) << 8);
    d.RecLen = u8(10) | (u8(11) << 8);
    d.IndexFlag = u8(28);
    d.Language = u8(29);
    for (size_t at = 32; at + 32 <= d.HeaderLen && b[at] != 0x0D; at += 32) {
        d.FieldNames.push_back(std::string(b.c_str() + at));
        d.Widths.push_back(static_cast<int>(u8(at + 16)));
    }
    if (d.RecLen == 0 || b.size() < d.HeaderLen + static_cast<size_t>(d.Count) * d.RecLen) return d;
    for (uint32_t r = 0; r < d.Count; ++r) d.Records.push_back(b.substr(d.HeaderLen + static_cast<size_t>(r) * d.RecLen, d.RecLen));
    d.EndsWithMark = !b.empty() && b.back() == 0x1A;
    d.Ok = true;
    return d;
}
