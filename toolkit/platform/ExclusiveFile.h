#pragma once

// A file this process makes itself: created exclusively, so that a file or a
// symbolic link that someone else placed at its name is never opened, let
// alone written through. Written whole and then renamed into place, it
// replaces what was at the final name (a link there included) in one step.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace Tollmark::Varnock::Toolkit::Platform
{

class ExclusiveFile
{
public:
    // Creates `path` (mode 0644 before the umask); nullptr when its name is
    // taken (by a file or a link) or it cannot be created, `error` saying why.
    static std::unique_ptr<ExclusiveFile> Create(const std::filesystem::path& path,
                                                 std::string& error);
    ~ExclusiveFile();
    ExclusiveFile(const ExclusiveFile&) = delete;
    ExclusiveFile& operator=(const ExclusiveFile&) = delete;

    // Writes all of `bytes`; false (and `Error()` says why) when not.
    bool Write(std::string_view bytes);
    // Closes; false when a write or the close failed.
    bool Close();
    const std::filesystem::path& Path() const { return path_; }
    const std::string& Error() const { return error_; }

private:
    ExclusiveFile(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
    int fd_;
    std::filesystem::path path_;
    std::string error_;
};

// Gives `from` the name `to` in one step; whatever is at `to` (a link too)
// is replaced, never followed. False with `error` when not.
bool RenameIntoPlace(const std::filesystem::path& from, const std::filesystem::path& to,
                     std::string& error);

// Removes the name itself (a link, never what it points to); true when the
// name is gone, also when there was none.
bool RemoveName(const std::filesystem::path& path);

} // namespace Tollmark::Varnock::Toolkit::Platform
