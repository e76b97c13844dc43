#pragma once

// The worker operations of the basic block functions: Init's set-up of the
// analyzer and CheckBlock's identity and firmware check.

// Generated from the definition document into the build tree.
#include "B_DeviceTMAnalyzerDefinition.h"

#include <string>

namespace TM_B_DeviceTMAnalyzer
{

class B_DeviceTMAnalyzer;
class B_DeviceTMAnalyzerWorker;

// Init and the self-check on the worker's connection.
class BasicsWorker
{
public:
    explicit BasicsWorker(B_DeviceTMAnalyzerWorker& worker);

    // Opens the worker's connection (timed by the block-local initTimer) and
    // sets the analyzer up as the record asks: family, display, generator
    // address, attenuation, attenuator and preamplifier options, output
    // correction, reference level and oscillator. Answers "Init Okay" when
    // the open succeeded, "" when it failed for another reason than a
    // missing resource (which throws).
    std::string Init(const InitType& parameter, int initTimer);
    // Logs the identity's family and whether its firmware is one the block
    // was released for; throws when the connection's status is negative.
    void CheckBlock();

private:
    B_DeviceTMAnalyzerWorker& worker;
    B_DeviceTMAnalyzer* block;
};

} // namespace TM_B_DeviceTMAnalyzer
