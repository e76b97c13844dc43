#pragma once

// The worker class: the analyzer's standard connection, its accumulated status
// and the SCPI primitives every topic's worker operations build on.

#include "common/devices/B_AnalyzerBase.h"

#include <cstdint>
#include <string>

namespace TM_B_DeviceTMAnalyzer
{

class B_DeviceTMAnalyzer;

// Holds the analyzer's standard connection. Every service (VISA, logs,
// results, timers, device parameters) goes through the owning block; VISA
// results are folded into `status`, which once negative stays negative for
// the worker's life. The sequences of each topic are in that topic's folder
// (`AmplitudeWorker`, `Q27Worker`, ...), built on the primitives here.
class B_DeviceTMAnalyzerWorker : public TM_B_Common::B_AnalyzerBase
{
public:
    B_DeviceTMAnalyzerWorker(B_DeviceTMAnalyzer* owner, std::string visaResource);
    ~B_DeviceTMAnalyzerWorker() override;

    // Opens the standard connection; answers the accumulated status.
    int Open() override;
    // Closes the standard connection; -1 when the accumulated status is negative.
    int Close() override;
    // Closes the standard connection (folding the result into the status);
    // answers the close's own result, whatever failed before it.
    int CloseConnection();

    void PrepareAnalyzer() override {}
    void ReleaseAnalyzer() override {}

    // The *IDN? answer into identity; the *OPT? answer goes to the execution log.
    void PrintIdentity(std::string& identity) override;

    virtual std::int32_t GetStatus() { return status; }
    // Folds a VISA result into the accumulated status.
    void FoldStatus(std::int32_t result) { status |= result; }

    // The block whose services the worker and the topics' operations use.
    B_DeviceTMAnalyzer& GetOwner() const { return *block; }

    // Measurement-state hooks for derived analyzers; no block function uses them.
    virtual bool IsMeasurementRunning() { return false; }
    virtual void StartMeasurement() {}
    virtual void StopMeasurement() {}
    virtual double GetLastLevel() { return 0.0; }
    virtual double GetLastFrequency() { return 0.0; }

    // Records nothing and answers 0.0: only touches the frequency's change test.
    virtual double CheckFrequency(double frequency);

    virtual void Refresh() {}

    // Whether a Q27Settings has configured the amplifier application; from
    // then on ExecuteQ27 runs only the per-point steps.
    bool IsQ27Configured() const { return q27Started; }
    void SetQ27Configured() { q27Started = true; }

    // Write (and wait for completion); a VISA failure is logged, the
    // connection's status reset and 0 answered, so these never fail. The
    // written value is logged as a typed result when writeToResults is set.
    virtual int SCPIWriteTillDone(const char* command, int timeoutMs, bool waitForever,
                                  bool writeToResults, const char* resultType, int decimalPlaces,
                                  const char* resultHeader, const char* resultUnit);
    virtual int SCPIWrite(const std::string& command, bool writeToResults, const char* resultType,
                          int decimalPlaces, const char* resultHeader, const char* resultUnit);
    // A SCPIWrite that logs no result.
    void WriteUnlogged(const std::string& command);
    // Reads into reply (count -1) and prints it; folds the status.
    virtual void SCPIRead(std::string& reply);
    // Writes command, reads the answer (count 1024) into reply; folds the status.
    virtual void SCPIQuery(std::string& reply, const std::string& command);
    // Queries command (a setting ending in *OPC?), folds the result into
    // status and answers the reply.
    std::string QueryFolded(const std::string& command);

    // Logs the value a write sent (the text after the command's first blank)
    // as an int, double or text result, as resultType says.
    void LogResult(bool writeToResults, const char* command, const char* resultType,
                   const char* resultHeader, const char* resultUnit, int decimalPlaces);

protected:
    B_DeviceTMAnalyzer* block; // not owned; outlives the worker
    std::uint32_t snpReaderId = 0;
    std::int32_t status = 0;
    bool q27Started = false;
    std::string spareText;
};

} // namespace TM_B_DeviceTMAnalyzer
