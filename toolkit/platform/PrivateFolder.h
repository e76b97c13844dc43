#pragma once

// Folders private to their owner: made with mode 0700 whatever the umask, and
// looked at without following a symbolic link, so that a link put in place
// of such a folder is seen as what it is.

#include <cstdint>
#include <string>

namespace Tollmark::Varnock::Toolkit::Platform
{

// What is at a path itself (a link is not followed).
struct EntryStatus
{
    // 0 when the entry was examined; else the system's error number (ENOENT:
    // nothing is there) and the fields below are unset.
    int error = 0;
    bool isFolder = false; // a folder, never a link to one
    std::uint32_t ownerId = 0;
    unsigned permissions = 0; // the mode's permission bits (07777)
};

EntryStatus StatusWithoutFollowing(const std::string& path);

struct MadeFolder
{
    enum class Outcome
    {
        Made,
        AlreadyThere, // something exists at the path; it is left as it is
        NotCreated,
        ModeNotSet // created, but its mode could not be made 0700
    };
    Outcome outcome = Outcome::Made;
    int error = 0; // the system's error number for NotCreated and ModeNotSet
};

// Creates one folder (its parent must exist) with mode exactly 0700.
MadeFolder MakePrivateFolder(const std::string& path);

} // namespace Tollmark::Varnock::Toolkit::Platform
