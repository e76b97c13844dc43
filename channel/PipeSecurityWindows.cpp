// Who may use a channel's pipe on Windows. A DACL that admits only the
// current user takes the place of the private folder, and each end checks
// the other's user (the client's token, the pipe's owner), since the process
// id of a pipe's client cannot be trusted everywhere.

#include "channel/PipeSecurity.h"

#include "channel/ChannelError.h"
#include "channel/PipeIo.h"
#include "common/platform/SystemError.h"

#include <aclapi.h>
#include <sddl.h>

namespace Tollmark::Varnock::Channel
{
namespace
{

// The user SID of a token, copied.
std::vector<unsigned char> TokenUserSid(HANDLE token)
{
    DWORD size = 0;
    // The call without a buffer is expected to fail; it only reports the size needed.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    if (size == 0 || !GetTokenInformation(token, TokenUser, buffer.data(), size, &size))
        return {};
    // The SID lies inside `buffer`, so it is copied out before the buffer goes.
    const PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
    std::vector<unsigned char> copy(GetLengthSid(sid));
    CopySid(static_cast<DWORD>(copy.size()), copy.data(), sid);
    return copy;
}

// The SID of the user this process runs as; read once.
const std::vector<unsigned char>& OwnUserSid()
{
    // The static makes the first caller read the token while concurrent callers wait. A failed
    // read is kept as an empty vector, which the check below turns into an exception on each call.
    static const std::vector<unsigned char> sid = []
    {
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
            return std::vector<unsigned char>();
        auto user = TokenUserSid(token);
        CloseHandle(token);
        return user;
    }();
    if (sid.empty())
        throw ChannelError("Cannot read the user of this process (" +
                           Common::Platform::SystemErrorText(GetLastError()) + ")");
    return sid;
}

// Used for error texts, so it gives a fallback phrase instead of throwing when there is no SID to
// convert. The converted string belongs to the local heap and is freed here.
std::string SidText(PSID sid)
{
    char* text = nullptr;
    if (sid == nullptr || !ConvertSidToStringSidA(sid, &text))
        return "an unknown user";
    std::string result = text;
    LocalFree(text);
    return result;
}

// A null or malformed SID counts as a different user, so both checks below refuse an end whose
// user could not be read.
bool IsOwnUser(PSID sid)
{
    auto& own = OwnUserSid();
    return sid != nullptr && IsValidSid(sid) &&
           EqualSid(sid, const_cast<unsigned char*>(own.data())) != FALSE;
}

} // namespace

OwnUserOnly::OwnUserOnly()
{
    auto& own = OwnUserSid();
    sid_ = own;
    // ACCESS_ALLOWED_ACE already contains the first DWORD of the SID, hence the subtraction. A
    // 28-byte SID gives 8 + 12 + 28 - 4 = 44 bytes.
    const DWORD aclBytes =
        static_cast<DWORD>(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + sid_.size() - sizeof(DWORD));
    acl_.resize(aclBytes);
    auto* acl = reinterpret_cast<ACL*>(acl_.data());
    // The descriptor stores pointers to `acl_` and `sid_` rather than copies, so this object must
    // stay alive and in place while its attributes are in use. The chain stops at the first
    // failure, which leaves that call's error for the message.
    if (!InitializeAcl(acl, aclBytes, ACL_REVISION) ||
        !AddAccessAllowedAce(acl, ACL_REVISION, GENERIC_ALL, sid_.data()) ||
        !InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE) ||
        !SetSecurityDescriptorOwner(&descriptor_, sid_.data(), FALSE))
        throw ChannelError("Cannot make the access list of a channel (" +
                           Common::Platform::SystemErrorText(GetLastError()) + ")");
    attributes_.nLength = sizeof attributes_;
    attributes_.lpSecurityDescriptor = &descriptor_;
    attributes_.bInheritHandle = FALSE;
}

void CheckClientUser(HANDLE pipe)
{
    if (!ImpersonateNamedPipeClient(pipe))
        throw ChannelError("refused a connection whose user cannot be read (" +
                           Common::Platform::SystemErrorText(GetLastError()) + ")");
    HANDLE token = nullptr;
    // TRUE opens the token with the process's own rights instead of those of the impersonated
    // client, which might not be allowed to.
    const bool opened = OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token) != FALSE;
    // Saved now because RevertToSelf may overwrite the last error.
    const DWORD openError = GetLastError();
    // The thread drops the client's identity before anything below can throw or compare users.
    RevertToSelf();
    if (!opened)
        throw ChannelError("refused a connection whose user cannot be read (" +
                           Common::Platform::SystemErrorText(openError) + ")");
    const auto client = TokenUserSid(token);
    CloseHandle(token);
    PSID clientSid = client.empty() ? nullptr : const_cast<unsigned char*>(client.data());
    if (!IsOwnUser(clientSid))
        throw ChannelError("refused a connection from user " + SidText(clientSid) + " (only user " +
                           SidText(const_cast<unsigned char*>(OwnUserSid().data())) +
                           " may connect)");
}

void CheckPipeOwner(HANDLE pipe, const std::string& path)
{
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // This call returns its error directly instead of through GetLastError. On success `owner`
    // points into `descriptor`.
    const DWORD status = GetSecurityInfo(pipe, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                                         nullptr, nullptr, nullptr, &descriptor);
    if (status != ERROR_SUCCESS)
        FailPipe(path, "cannot read who created the channel", status);
    // The comparison and the text both read `owner`, so they come before LocalFree.
    const bool own = IsOwnUser(owner);
    const std::string ownerText = SidText(owner);
    LocalFree(descriptor);
    if (!own)
        throw ChannelError(
            "Channel '" + path + "' belongs to user " + ownerText + ", not to this user (" +
            SidText(const_cast<unsigned char*>(OwnUserSid().data())) + "); connection refused");
}

} // namespace Tollmark::Varnock::Channel
