#include "common/definition/BlockEntryPoints.h"

#include "common/BlockInstanceDllInfo.h"
#include "common/FrameworkRecords.h"
#include "common/IVarnockCallback.h"
#include "common/MessageRecord.h"
#include "common/definition/InstanceRegistry.h"

#include <cstring>
#include <memory>
#include <string>

using Tollmark::Varnock::Common::BlockInstanceDllInfo;
using Tollmark::Varnock::Common::LONGNAMELENGTH;
using Tollmark::Varnock::Common::Registry;
using Tollmark::Varnock::Common::Internal::IVarnockCallback;

namespace
{
// The instance name at the start of the record, up to its terminator (and
// never past the 64-byte field).
std::string NameOf(const BlockInstanceDllInfo& info)
{
    return std::string(info.blockName, strnlen(info.blockName, sizeof(info.blockName)));
}

std::string TextOf(const char* text)
{
    return text != nullptr ? std::string(text) : std::string();
}
} // namespace

extern "C"
{

    void InstantiateBlock(const BlockInstanceDllInfo* info)
    {
        BlockInstanceDllInfo copy;
        std::memcpy(&copy, info, sizeof(copy));
        const std::string name = NameOf(copy);
        // A name already taken keeps its instance; nothing is constructed for
        // the second request, so it opens no channels and starts no thread.
        if (Registry().Contains(name))
            return;
        // Owned until registered: a failing construction leaves nothing behind,
        // and the allocation is released by the unique_ptr.
        std::unique_ptr<IVarnockCallback> instance =
            Tollmark::Varnock::Common::NewBlockInstance(copy);
        IVarnockCallback* callback = instance.get();
        if (Registry().Insert(name, callback))
            (void)instance.release();
    }

    void AddBlock(const char* blockName, IVarnockCallback* instance)
    {
        Registry().Insert(TextOf(blockName), instance);
    }

    void CheckBlock(const char* blockName, char* result)
    {
        IVarnockCallback* instance = Registry().At(TextOf(blockName));
        auto reply = instance->CheckBlock(TextOf(blockName));
        char message[LONGNAMELENGTH];
        std::memcpy(message, reply->CheckMessage, sizeof(message));
        message[LONGNAMELENGTH - 1] = '\0';
        std::memcpy(result + 1, message, std::strlen(message) + 1);
        result[0] = reply->CheckResult ? 1 : 0;
    }

    void Catch(const char* blockName, void*)
    {
        IVarnockCallback* instance = Registry().At(TextOf(blockName));
        (void)instance->Catch(TextOf(blockName));
    }

    void DeleteUserBlock(const char* blockName)
    {
        Registry().Destroy(TextOf(blockName));
    }

    // KillUserBlock is the same function under its second export name.
    VARNOCK_EXPORT void KillUserBlock(const char* blockName)
        __attribute__((alias("DeleteUserBlock")));

    void ReceiveMessageUserCallback(const char* blockName, const char* spareText,
                                    const char* functionId, const char* resultTag, void** parameter,
                                    void** replyHandle, const char* replyRoute)
    {
        IVarnockCallback* instance = Registry().At(TextOf(blockName));
        instance->ReceiveMessageUserCallback(TextOf(blockName), TextOf(spareText),
                                             TextOf(functionId), TextOf(resultTag), *parameter,
                                             *replyHandle, TextOf(replyRoute));
    }

    int GetParameterRecordSize(const char* functionId)
    {
        if (functionId == nullptr)
            return -1;
        for (const auto& function : Tollmark::Varnock::Common::ProvidedBlockFunctions())
            if (std::strcmp(function.id, functionId) == 0)
                return static_cast<int>(function.parameters.payloadSize +
                                        Tollmark::Varnock::Common::MessageHeaderSize);
        return -1;
    }

} // extern "C"
