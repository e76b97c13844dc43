// The block library that the link's end-to-end tests load in the surrogate
// host: its entry points hand every request to the behaviour a test installed.

#include "tests/link/FakeBlockLibrary.h"

#include <cstring>
#include <stdexcept>

namespace
{

LinkTest::FakeBlockBehaviour* installed = nullptr;

LinkTest::FakeBlockBehaviour& Behaviour()
{
    if (installed == nullptr)
        throw std::out_of_range("no fake block installed");
    return *installed;
}

} // namespace

extern "C" VARNOCK_EXPORT void LinkFakeBlockInstall(LinkTest::FakeBlockBehaviour* behaviour)
{
    installed = behaviour;
}

extern "C" VARNOCK_EXPORT void
ReceiveMessageUserCallback(const char* blockName, const char* spareText, const char* functionId,
                           const char* resultTag, void** parameter, void** replyHandle,
                           const char* replyRoute)
{
    LinkTest::FakeBlockCall call{blockName, spareText, functionId, resultTag,  replyRoute,
                                 {},        0,         parameter,  replyHandle};
    const auto* start = static_cast<const std::uint8_t*>(*parameter) - 25;
    std::int32_t size;
    std::memcpy(&size, start + 17, sizeof size);
    call.record.assign(start, start + size);
    std::memcpy(&call.token, *replyHandle, sizeof call.token);
    Behaviour().Execute(call);
}

extern "C" VARNOCK_EXPORT void CheckBlock(const char* blockName, char* result)
{
    Behaviour().Check(blockName, result);
}

extern "C" VARNOCK_EXPORT void Catch(const char* blockName, void*)
{
    Behaviour().Catch(blockName);
}

extern "C" VARNOCK_EXPORT void DeleteUserBlock(const char*) {}

extern "C" VARNOCK_EXPORT int GetParameterRecordSize(const char* functionId)
{
    return Behaviour().ParameterRecordSize(functionId);
}
