// The seven exported C entry points of a block library over its instance
// registry.
#include "common/definition/BlockEntryPoints.h"

#include "common/BlockInstanceDllInfo.h"
#include "common/FrameworkRecords.h"
#include "common/IVarnockCallback.h"
#include "common/MessageRecord.h"
#include "common/definition/InstanceRegistry.h"

#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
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

// Guards the registry and the calls into its instances. The host destroys an
// instance while the instance's own receive thread may be inside one of its
// block functions (waiting for the runtime, or for the instrument): the
// destruction waits for that call to return, and calls that come meanwhile
// are refused, so no member of a block is torn down under a running call.
// A call that never returns holds the destruction until the host's stop
// limit ends the process.
class CallGate
{
public:
    // Counts a call into `name` for the life of the object.
    class Call
    {
    public:
        Call(CallGate& gate, const std::string& name) : gate_(gate), name(name)
        {
            std::lock_guard lock(gate.mutex_);
            if (gate.closing_.count(name) != 0)
                throw std::runtime_error("instance '" + name + "' is being deleted");
            instance = Registry().At(name);
            ++gate.running_[name];
        }
        ~Call()
        {
            std::lock_guard lock(gate_.mutex_);
            if (--gate_.running_[name] == 0)
            {
                gate_.running_.erase(name);
                gate_.idle_.notify_all();
            }
        }
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;

        IVarnockCallback* instance = nullptr;

    private:
        CallGate& gate_;
        const std::string& name;
    };

    bool Contains(const std::string& name)
    {
        std::lock_guard lock(mutex_);
        return Registry().Contains(name);
    }
    bool Insert(const std::string& name, IVarnockCallback* instance)
    {
        std::lock_guard lock(mutex_);
        return Registry().Insert(name, instance);
    }

    // Waits until no call runs in `name`, then takes it out of the registry;
    // std::out_of_range for an unknown name.
    std::unique_ptr<IVarnockCallback> Close(const std::string& name)
    {
        std::unique_lock lock(mutex_);
        closing_.insert(name);
        idle_.wait(lock, [&] { return running_.count(name) == 0; });
        try
        {
            return std::unique_ptr<IVarnockCallback>(Registry().Release(name));
        }
        catch (...)
        {
            closing_.erase(name);
            throw;
        }
    }
    // The instance of `name` is gone: its name may be used again.
    void Closed(const std::string& name)
    {
        std::lock_guard lock(mutex_);
        closing_.erase(name);
    }

private:
    std::mutex mutex_;
    std::condition_variable idle_;
    std::map<std::string, int> running_;
    std::set<std::string> closing_;
};

CallGate& Gate()
{
    static CallGate gate;
    return gate;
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
        if (Gate().Contains(name))
            return;
        // Owned until registered: a failing construction leaves nothing behind,
        // and the allocation is released by the unique_ptr.
        std::unique_ptr<IVarnockCallback> instance =
            Tollmark::Varnock::Common::NewBlockInstance(copy);
        IVarnockCallback* callback = instance.get();
        if (Gate().Insert(name, callback))
            (void)instance.release();
    }

    void AddBlock(const char* blockName, IVarnockCallback* instance)
    {
        Gate().Insert(TextOf(blockName), instance);
    }

    void CheckBlock(const char* blockName, char* result)
    {
        const std::string name = TextOf(blockName);
        CallGate::Call call(Gate(), name);
        auto reply = call.instance->CheckBlock(name);
        char message[LONGNAMELENGTH];
        std::memcpy(message, reply->CheckMessage, sizeof(message));
        message[LONGNAMELENGTH - 1] = '\0';
        std::memcpy(result + 1, message, std::strlen(message) + 1);
        result[0] = reply->CheckResult ? 1 : 0;
    }

    void Catch(const char* blockName, void*)
    {
        const std::string name = TextOf(blockName);
        CallGate::Call call(Gate(), name);
        (void)call.instance->Catch(name);
    }

    void DeleteUserBlock(const char* blockName)
    {
        const std::string name = TextOf(blockName);
        {
            // Destroyed outside the gate: its receive thread may call in
            // meanwhile and must be refused, not blocked.
            std::unique_ptr<IVarnockCallback> instance = Gate().Close(name);
            struct Reopen
            {
                const std::string& name;
                ~Reopen() { Gate().Closed(name); }
            } reopen{name};
            instance.reset();
        }
    }

    // KillUserBlock is the same function under its second export name.
    VARNOCK_EXPORT void KillUserBlock(const char* blockName)
        __attribute__((alias("DeleteUserBlock")));

    void ReceiveMessageUserCallback(const char* blockName, const char* spareText,
                                    const char* functionId, const char* resultTag, void** parameter,
                                    void** replyHandle, const char* replyRoute)
    {
        const std::string name = TextOf(blockName);
        CallGate::Call call(Gate(), name);
        call.instance->ReceiveMessageUserCallback(name, TextOf(spareText), TextOf(functionId),
                                                  TextOf(resultTag), *parameter, *replyHandle,
                                                  TextOf(replyRoute));
    }

    int GetParameterRecordSize(const char* functionId)
    {
        if (functionId == nullptr)
            return -1;
        for (const auto& function : Tollmark::Varnock::Common::ProvidedBlockFunctions())
            if (std::strcmp(function.id, functionId) == 0)
                return static_cast<int>(function.parameters.payloadSize +
                                        Tollmark::Varnock::Common::kMessageHeaderSize);
        return -1;
    }

} // extern "C"
