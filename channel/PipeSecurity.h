#pragma once

// Who may use a channel's pipe on Windows: a DACL that admits only the
// current user, and the checks of the other end's user (the client's token,
// the pipe's owner).

#include <windows.h>

#include <string>
#include <vector>

namespace Tollmark::Varnock::Channel
{

// A security descriptor whose DACL admits the current user alone, who also
// owns the pipe (an elevated token would otherwise make its group the owner).
class OwnUserOnly
{
public:
    OwnUserOnly();
    OwnUserOnly(const OwnUserOnly&) = delete;
    OwnUserOnly& operator=(const OwnUserOnly&) = delete;
    SECURITY_ATTRIBUTES* Attributes() { return &attributes_; }

private:
    std::vector<unsigned char> sid_;
    std::vector<unsigned char> acl_;
    SECURITY_DESCRIPTOR descriptor_{};
    SECURITY_ATTRIBUTES attributes_{};
};

// Refuses the client connected to `pipe` unless it runs as the current
// user, read from the token it connected with. Throws ChannelError
// "refused a connection ...", without the channel's name.
void CheckClientUser(HANDLE pipe);

// Refuses the pipe at `path`, opened as `pipe`, unless the current user
// created it. Throws ChannelError.
void CheckPipeOwner(HANDLE pipe, const std::string& path);

} // namespace Tollmark::Varnock::Channel
