#include "FolderHold.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

TFolderHold::TResult TFolderHold::Take(const std::string &Folder, const std::string &Name, const std::string &Note)
{
    Release();
    FHolder.clear();
    const std::string path = Folder + "/" + Name;
    // Open to every user of the folder (within the umask), so that a copy of another user
    // can find it held; read only where it may not be written.
    bool writable = true;
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) {
        writable = false;
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    }
    if (fd < 0) return TResult::Unavailable;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool inUse = errno == EWOULDBLOCK;
        char buf[1024];
        ssize_t n;
        while ((n = ::pread(fd, buf, sizeof buf, 0)) < 0 && errno == EINTR) {
        }
        if (n > 0) FHolder.assign(buf, static_cast<size_t>(n));
        ::close(fd);
        return inUse ? TResult::InUse : TResult::Unavailable;
    }
    if (writable && ::ftruncate(fd, 0) == 0) {
        size_t done = 0;
        while (done < Note.size()) {
            const ssize_t n = ::pwrite(fd, Note.data() + done, Note.size() - done, static_cast<off_t>(done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
    }
    FFd = fd;
    return TResult::Held;
}

void TFolderHold::Release()
{
    if (FFd >= 0) ::close(FFd);
    FFd = -1;
}
