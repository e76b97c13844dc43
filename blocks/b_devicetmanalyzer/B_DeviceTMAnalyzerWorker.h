#pragma once

// The worker class that holds the analyzer's SCPI sequences; its operations are
// defined in the topic folders beside the block functions that use them.

#include "blocks/b_devicetmanalyzer/q27/AclrChannels.h"
#include "common/devices/B_AnalyzerBase.h"

// Generated from the definition document into the build tree.
#include "B_DeviceTMAnalyzerDefinition.h"

#include <cstdint>
#include <string>

namespace TM_B_DeviceTMAnalyzer
{

class B_DeviceTMAnalyzer;
struct InitQ27Type;
struct ExecuteQ27Type;
struct Q27SettingsType;
namespace Q27
{
struct RangeCommands;
}

// A failure of InitQ27 followed by the problems its run met before
// ("TMAnalyzer set Q27 Acq Mode failed. Analyzer Init_Q27. Error - ..."):
// the reply that would have carried them is not sent.
std::string WithInitQ27Problems(const std::string& failure, const std::string& problems);

// Holds the analyzer's SCPI sequences. Every service (VISA, logs, results,
// timers, device parameters) goes through the owning block; VISA results
// are folded into `status`, which once negative stays negative for the
// worker's life.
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

    // Measurement-state hooks for derived analyzers; no block function uses them.
    virtual bool IsMeasurementRunning() { return false; }
    virtual void StartMeasurement() {}
    virtual void StopMeasurement() {}
    virtual double GetLastLevel() { return 0.0; }
    virtual double GetLastFrequency() { return 0.0; }

    // Prepares the analyzer for amplifier measurements; answers the texts of
    // the problems met on the way, concatenated ("" when there were none).
    virtual std::string InitQ27(const InitQ27Type& parameter);

    // Records nothing and answers 0.0: only touches the frequency's change test.
    virtual double CheckFrequency(double frequency);

    // The peak level (dBm) of the order-th harmonic of a carrier (MHz), with
    // a span of order times the standard's signal bandwidth; 0.0 when the
    // analyzer answers no number.
    virtual double MeasureHarmonics(double frequencyMHz, int order, const std::string& standard);

    virtual void Refresh() {}

    // Configures the amplifier application for one signal: reference
    // waveform, trade-off, ranges, ACLR channels, model range and sequence;
    // from then on ExecuteQ27 runs only the per-point steps.
    virtual void Q27Settings(const Q27SettingsType& settings);
    // One DPD measurement cycle: generator level, frequency, hold-off,
    // reference signal, acquisition and, with UpdateSigGen, the DPD table
    // transfer; before any Q27Settings it configures the application too.
    virtual void ExecuteQ27(const ExecuteQ27Type& settings);

    // Write (and wait for completion); a VISA failure is logged, the
    // connection's status reset and 0 answered, so these never fail. The
    // written value is logged as a typed result when writeToResults is set.
    virtual int SCPIWriteTillDone(const char* command, int timeoutMs, bool waitForever,
                                  bool writeToResults, const char* resultType, int decimalPlaces,
                                  const char* resultHeader, const char* resultUnit);
    virtual int SCPIWrite(const std::string& command, bool writeToResults, const char* resultType,
                          int decimalPlaces, const char* resultHeader, const char* resultUnit);
    // Reads into reply (count -1) and prints it; folds the status.
    virtual void SCPIRead(std::string& reply);
    // Writes command, reads the answer (count 1024) into reply; folds the status.
    virtual void SCPIQuery(std::string& reply, const std::string& command);

    // Looks the loss of an RF path up at a frequency (MHz) and applies its
    // negation as the reference-level offset, unless path and frequency are
    // those of the last look-up. Logs the look-up time either way.
    virtual void SetOutputLoss(std::string path, double frequencyMHz);
    // Sends the reference-level offset (dB) unless it is the one last sent.
    virtual void SetOutputCorrection(double offset);

    // Sets attenuation, electronic attenuator, level offset, reference
    // level, preamplifier and input coupling as far as each choice asks and
    // the value differs from the one last sent (or is dirty or forced);
    // result is the analyzer's error-queue entry read at the end.
    virtual void AmplitudeSettings(std::string& result, bool attModeAuto, bool mechAtt,
                                   double mechAttVal, const char* elecAtt, double elecAttVal,
                                   bool lvlOff, double lvlOffVal, const char* refLvl,
                                   double refLvlVal, const char* inputCoupling, const char* preamp);

    // Logs the value a write sent (the text after the command's first blank)
    // as an int, double or text result, as resultType says.
    void LogResult(bool writeToResults, const char* command, const char* resultType,
                   const char* resultHeader, const char* resultUnit, int decimalPlaces);

    // Sends the ACLR channel set-up of txStandard in the given form when the
    // TxStandard device parameter is dirty or differs, then stores
    // txStandard there (also a standard without a set-up). Query results
    // are folded into the status. Q27Settings uses the full form, ExecuteQ27
    // the reduced one.
    void ConfigureAclrChannels(const std::string& txStandard, AclrChannels::Form form,
                               bool eutraAclr2, double measBandwidthFactor);

    // Logs the saved errors, then empties the instrument's error queue into
    // the log (at most ten queries); text is the single answer, or
    // "ErrorsCount: N" when there were errors.
    void CheckErrors(std::string& text);
    // Logs each error the VISA layer saved; answers how many.
    int LogSavedErrors();

    // Sends the files of a local folder, or one file (under a new name when
    // the record gives one), to a folder of the analyzer's mass memory, each
    // as one definite-length block. A folder that cannot be listed throws
    // its file-system error before anything is sent; a file that cannot be
    // read or sent whole is logged and skipped.
    void TransferFile(const TransferFileType& record);
    // The local folder an input path names: relative forms ("..\", "../",
    // ".\", "./") hang below the DUT result folder, anything else stays.
    std::string ResolvePath(const std::string& inputPath);
    // Replaces the first '*' of name by "_<repetition>_<test step>_<loop>"
    // of the running call; false when there is none.
    bool ExpandFileNameWildcard(std::string& name);

    // Reads the AM/AM and/or AM/PM trace of the last measurement as binary
    // floats and logs it as a result trace; the analyzer is left in ASCII format.
    void SaveTrace(bool amAm, bool amPm);
    // Logs gain-corrected 1, 2 and 3 dB compression points (when
    // writeToResults) and the ACLR values; answers how many points the
    // analyzer had.
    int ReadCompressionPoints(bool writeToResults);
    // Sends the AM/AM and AM/PM polynomial orders (an order or a range such as "1-9").
    void SendModelOrders(const std::string& amAmOrder, const std::string& amPmOrder);

    // Whether a "MMEM:CDIR?" answer names folder: whole paths, case-sensitive,
    // without the answer's quotes and line end or a trailing separator.
    static bool IsCurrentFolder(const std::string& answer, const std::string& folder);

protected:
    class SelfConfigurationSteps;
    class AmplitudeSteps;

    // Queries command (a setting ending in *OPC?), folds the result into
    // status and answers the reply.
    std::string QueryFolded(const std::string& command);
    // "MMEM:CDIR" to outputPath, and "MMEM:MDIR" when the analyzer's current
    // folder is another then; a negative status of either (or of the
    // "MMEM:CDIR?" between them) throws a text naming the folder.
    void PrepareOutputFolder(const std::string& outputPath);
    // One file as "MMEM:NAME" and "MMEM:DATA" (waiting for each when wait is set).
    void SendFile(const std::string& localPath, const std::string& targetPath, bool wait);

    // The amplifier application's pieces shared by Q27Settings and ExecuteQ27.
    void LoadReferenceWaveform(const std::string& file, int timeoutMs);
    void RetryReferenceTransfer(std::string lastReply);
    void ApplySampleRateFor(const std::string& waveform);
    void RestartSweepTime();
    void ConfigureRange(const Q27::RangeCommands& commands, double startMs, double stopMs);
    bool LastAcquisitionWasSync();
    void TransferDpdTables();

    B_DeviceTMAnalyzer* block; // not owned; outlives the worker
    std::uint32_t snpReaderId = 0;
    std::int32_t status = 0;
    bool paramFlag = false;
    bool q27Started = false;
    std::string spareText;
};

} // namespace TM_B_DeviceTMAnalyzer
