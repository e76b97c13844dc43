// The per-instance state of a run, behind one lock.

#include "runtime/services/BlockStates.h"

#include <utility>

namespace Tollmark::Varnock::Runtime
{

BlockStates::BlockStates(const Procedure& procedure)
{
    for (const auto& b : procedure.blocks)
    {
        auto& state = blocks_[b.name];
        state.emulation = b.emulation;
        state.logLevel = b.logLevel;
    }
}

bool BlockStates::Emulation(const std::string& block)
{
    std::lock_guard lock(mutex_);
    return blocks_[block].emulation;
}

int BlockStates::LogLevel(const std::string& block)
{
    std::lock_guard lock(mutex_);
    return blocks_[block].logLevel;
}

void BlockStates::SetLogLevel(const std::string& block, int level)
{
    std::lock_guard lock(mutex_);
    blocks_[block].logLevel = level;
}

std::string BlockStates::Firmware(const std::string& block)
{
    std::lock_guard lock(mutex_);
    return blocks_[block].firmware;
}

void BlockStates::SetFirmware(const std::string& block, const std::string& version)
{
    std::lock_guard lock(mutex_);
    blocks_[block].firmware = version;
}

void BlockStates::SetCurrentCall(const std::string& block, const CallContext& context)
{
    std::lock_guard lock(mutex_);
    auto& state = blocks_[block];
    state.context = context;
    state.stepError.clear();
}

ResultContext BlockStates::ContextOf(const std::string& block)
{
    std::lock_guard lock(mutex_);
    const auto& c = blocks_[block].context;
    return {c.repetition, c.testStepId, c.loopNumber, c.loopValues, block};
}

void BlockStates::NoteError(const std::string& block, const std::string& text)
{
    std::lock_guard lock(mutex_);
    auto& state = blocks_[block];
    if (state.stepError.empty())
        state.stepError = text;
}

std::string BlockStates::TakeStepError(const std::string& block)
{
    std::lock_guard lock(mutex_);
    return std::exchange(blocks_[block].stepError, std::string());
}

} // namespace Tollmark::Varnock::Runtime
