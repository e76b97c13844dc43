// Linux form of LockedFile.h: files held under an exclusive advisory lock (flock).
#include "toolkit/platform/LockedFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace Tollmark::Varnock::Toolkit::Platform
{
namespace
{

// Holds a file through one descriptor whose flock marks its owner as alive. CreateNew and TryLock
// open and lock it, then pass the descriptor to a LockedFile; moves hand it on and the destructor
// closes it, which ends the lock. Append relies on the O_APPEND both openers set, while the reads
// pass their own offsets and so leave the shared file position alone. Failures of the system calls
// mostly become a LockedFileError with text built here, so errno has to be taken before another
// call can change it.
std::string SystemError(const std::string& what, const std::filesystem::path& path, int error)
{
    std::string text = what;
    text += ' ';
    text += path.string();
    text += ": ";
    text += std::strerror(error);
    if (error == ENOSPC || error == EFBIG || error == EDQUOT)
        text += " (disk full or file size limit reached)";
    return text;
}

} // namespace

LockedFile::LockedFile(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}

LockedFile LockedFile::CreateNew(const std::filesystem::path& path)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        throw LockedFileError(SystemError("cannot create", path, errno));
    // Someone looking for left-over files may hold it for a moment (and
    // leaves it be): wait for them.
    int locked;
    while ((locked = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR)
    {
    }
    if (locked != 0)
    {
        // Kept first, because close and unlink may overwrite errno before the message is built.
        const int error = errno;
        ::close(fd);
        ::unlink(path.c_str());
        throw LockedFileError(SystemError("cannot lock", path, error));
    }
    return LockedFile(fd, path);
}

std::optional<LockedFile> LockedFile::TryLock(const std::filesystem::path& path)
{
    // Without O_CREAT a missing file is reported as ENOENT and not made anew.
    const int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
    if (fd < 0)
    {
        if (errno == ENOENT)
            return std::nullopt;
        throw LockedFileError(SystemError("cannot open", path, errno));
    }
    // LOCK_NB makes a held lock fail at once with EWOULDBLOCK instead of waiting for its holder.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
    {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
            return std::nullopt;
        throw LockedFileError(SystemError("cannot lock", path, error));
    }
    // From here the destructor owns the descriptor, so returning nothing below also closes it and
    // gives up the lock.
    LockedFile file(fd, path);
    if (!file.IsAt(path)) // removed by its last holder between our open and our lock
        return std::nullopt;
    return file;
}

// The source is left with -1, so its destructor does not close the descriptor that now belongs
// here.
LockedFile::LockedFile(LockedFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_))
{
}

LockedFile& LockedFile::operator=(LockedFile&& other) noexcept
{
    if (this != &other)
    {
        // The file held until now is closed first, which ends its lock.
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

LockedFile::~LockedFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void LockedFile::Append(std::string_view bytes)
{
    std::size_t done = 0;
    while (done < bytes.size())
    {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n > 0)
        {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // A write that returns 0 sets no errno, so it is reported as a full disk.
        const int error = n < 0 ? errno : ENOSPC;
        // Only a failed append pays for learning where it began.
        struct stat before
        {
        };
        bool sized = false;
        if (::fstat(fd_, &before) == 0)
        {
            sized = true;
            // The size now, less what this call wrote, is where it began: with 1000 bytes before
            // and 60 of 100 written, 1060 - 60 gives 1000. This holds only if nobody else appends
            // in between.
            const auto start = before.st_size - static_cast<off_t>(done);
            if (::ftruncate(fd_, start) != 0)
                sized = false;
        }
        throw LockedFileError(SystemError("cannot write", path_, error) +
                              (sized ? "" : " (its last record is cut short)"));
    }
}

std::string LockedFile::ReadAll() const
{
    std::string content;
    char buffer[65536];
    for (off_t offset = 0;;)
    {
        const ssize_t n = ::pread(fd_, buffer, sizeof buffer, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw LockedFileError(SystemError("cannot read", path_, errno));
        if (n == 0)
            return content;
        content.append(buffer, static_cast<std::size_t>(n));
        offset += n;
    }
}

std::size_t LockedFile::ReadAt(std::size_t offset, char* into, std::size_t length) const
{
    std::size_t done = 0;
    while (done < length)
    {
        const ssize_t n =
            ::pread(fd_, into + done, length - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw LockedFileError(SystemError("cannot read", path_, errno));
        // The file ends here, so the count returned is smaller than `length`.
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

void LockedFile::RenameTo(const std::filesystem::path& path)
{
    // The rename goes by name, so path_ must still be this file's current name. The lock belongs
    // to the open file and is not touched.
    if (::rename(path_.c_str(), path.c_str()) != 0)
        throw LockedFileError(SystemError("cannot rename " + path_.string() + " to", path, errno));
    path_ = path;
}

bool LockedFile::IsAt(const std::filesystem::path& path) const
{
    struct stat mine
    {
    };
    struct stat named
    {
    };
    // Device and inode number together identify a file, whatever name it was opened by.
    return ::fstat(fd_, &mine) == 0 && ::stat(path.c_str(), &named) == 0 &&
           mine.st_dev == named.st_dev && mine.st_ino == named.st_ino;
}

} // namespace Tollmark::Varnock::Toolkit::Platform
