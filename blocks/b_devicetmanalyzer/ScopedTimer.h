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
    explicit ScopedTimer(B_DeviceTMAnalyzer& owner) : block(owner), id_(owner.CreateTimer()) {}
    ~ScopedTimer()
    {
        try
        {
            block.DeleteTimer(id_);
        }
        catch (const std::exception&)
        {
            // Only an unknown id fails, and this one was created above.
        }
    }
    ScopedTimer(const ScopedTimer&) = delete;
    ScopedTimer& operator=(const ScopedTimer&) = delete;

    int Id() const { return id_; }
    void Start() { block.StartTimer(id_); }
    void Stop() { block.StopTimer(id_); }
    double ElapsedMs() { return block.GetElapsedTimeMs(id_); }
    double ElapsedSeconds() { return block.GetElapsedTime(id_); }

private:
    B_DeviceTMAnalyzer& block;
    int id_;
};

} // namespace TM_B_DeviceTMAnalyzer
