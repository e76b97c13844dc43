#pragma once
// What the runtime keeps per block instance of a run for its services: the
// emulation flag and log level from the procedure, the firmware a block set,
// the call context of its running call and the first error it logged in it.
// Safe for concurrent calls from the instances' serving threads.

#include "runtime/procedure/Procedure.h"
#include "runtime/results/ResultsStore.h"

#include <map>
#include <mutex>
#include <string>

namespace Tollmark::Varnock::Runtime
{

class BlockStates
{
public:
    explicit BlockStates(const Procedure& procedure);

    bool Emulation(const std::string& block);
    int LogLevel(const std::string& block);
    void SetLogLevel(const std::string& block, int level);
    std::string Firmware(const std::string& block);
    void SetFirmware(const std::string& block, const std::string& version);

    // The block's running call begins: its context, and no error logged yet.
    void SetCurrentCall(const std::string& block, const CallContext& context);
    // The context stamped on the results and traces of the running call.
    ResultContext ContextOf(const std::string& block);
    // Keeps text when it is the first error of the running call.
    void NoteError(const std::string& block, const std::string& text);
    // The first error since the running call began, or ""; cleared as it is taken.
    std::string TakeStepError(const std::string& block);

private:
    struct State
    {
        bool emulation = false;
        int logLevel = 3;
        std::string firmware;
        CallContext context;
        std::string stepError;
    };

    std::mutex mutex_;
    std::map<std::string, State> blocks_;
};

} // namespace Tollmark::Varnock::Runtime
