#pragma once

// Folders private to their owner: made with mode 0700 whatever the umask, and
// looked at without following a symbolic link, so that a link put in place
// of such a folder is seen as what it is.

#include <string>
#include <system_error>

namespace Tollmark::Varnock::Toolkit::Platform
{

// What is at a path itself (a link is not followed).
struct EntryStatus
{
    // Empty when the entry was examined; else the system's error
    // (std::errc::no_such_file_or_directory: nothing is there) and the fields
    // below are unset.
    std::error_code error;
    bool isFolder = false;        // a folder, never a link to one
    bool ownedByThisUser = false; // its owner is the user this process acts as
    bool privateToOwner = false;  // nobody but its owner has any access to it
    std::string ownerText;        // its owner as the system names it ("user id 1000")
    std::string accessText;       // its access as the system shows it ("mode 0755")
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
    std::error_code error; // the system's error for NotCreated and ModeNotSet
};

// Creates one folder (its parent must exist) private to its owner (on
// Linux: mode exactly 0700).
MadeFolder MakePrivateFolder(const std::string& path);

} // namespace Tollmark::Varnock::Toolkit::Platform
