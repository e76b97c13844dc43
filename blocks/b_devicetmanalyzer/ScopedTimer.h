#pragma once

// A block-local timer owned by one operation, for every topic of the block.

#include "blocks/b_devicetmanalyzer/B_DeviceTMAnalyzer.h"

#include <exception>

namespace TM_B_DeviceTMAnalyzer
{

// A block-local timer that is deleted however the operation that holds it
// ends, so that a block function leaving through an exception leaks none.
class ScopedTimer
{
public:
    explicit ScopedTimer(B_DeviceTMAnalyzer& owner) : block(owner), id(owner.CreateTimer()) {}
    ~ScopedTimer()
    {
        try
        {
            block.DeleteTimer(id);
        }
        catch (const std::exception&)
        {
            // Only an unknown id fails, and this one was created above.
        }
    }
    ScopedTimer(const ScopedTimer&) = delete;
    ScopedTimer& operator=(const ScopedTimer&) = delete;

    int Id() const { return id; }
    void Start() { block.StartTimer(id); }
    void Stop() { block.StopTimer(id); }
    double ElapsedMs() { return block.GetElapsedTimeMs(id); }
    double ElapsedSeconds() { return block.GetElapsedTime(id); }

private:
    B_DeviceTMAnalyzer& block;
    int id;
};

} // namespace TM_B_DeviceTMAnalyzer
