#pragma once

// The worker operations of the amplifier set-up: InitQ27's preparation of the
// analyzer, the acquisition mode and the model orders.

// Generated from the definition document into the build tree.
#include "B_DeviceTMAnalyzerDefinition.h"

#include <string>

namespace TM_B_DeviceTMAnalyzer
{

class B_DeviceTMAnalyzer;
class B_DeviceTMAnalyzerWorker;

// A failure of InitQ27 followed by the problems its run met before
// ("TMAnalyzer set Q27 Acq Mode failed. Analyzer Init_Q27. Error - ..."):
// the reply that would have carried them is not sent.
std::string WithInitQ27Problems(const std::string& failure, const std::string& problems);

// The amplifier set-up of the analyzer on the worker's connection.
class AmplifierSetupWorker
{
public:
    explicit AmplifierSetupWorker(B_DeviceTMAnalyzerWorker& worker);

    // Prepares the analyzer for amplifier measurements; answers the texts of
    // the problems met on the way, concatenated ("" when there were none).
    std::string InitQ27(const InitQ27Type& parameter);
    // Sends the command of an acquisition mode ("Sync", ...) unless it is the
    // one last sent (or dirty or forced), then records the mode.
    void SetQ27AcqMode(const std::string& mode);
    // Sends the AM/AM and AM/PM polynomial orders (an order or a range such as "1-9").
    void SendModelOrders(const std::string& amAmOrder, const std::string& amPmOrder);
    // SendModelOrders for orders from a test procedure: an order that is not
    // a plain value throws before anything is sent.
    void SetModelOrder(const std::string& amAmOrder, const std::string& amPmOrder);

private:
    B_DeviceTMAnalyzerWorker& worker;
    B_DeviceTMAnalyzer* block;
};

} // namespace TM_B_DeviceTMAnalyzer
