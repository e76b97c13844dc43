#pragma once
// Settings of one simulator run: the instrument, its faults and the server,
// from the command line and an optional YAML file (the command line wins).

#include "sim/model/Instrument.h"

#include <string>
#include <string_view>
#include <vector>

namespace analyzer_sim
{

struct FaultSpec
{
    enum class Kind
    {
        Delay,    // header=duration: answer after a delay
        NoAnswer, // header: never answer (the command still runs)
        Error,    // header=code[,text]: put an error into the queue whenever it runs
        Answer,   // header=A|B|C: scripted answers in turn, the last one repeats
    };
    Kind kind;
    std::string header;
    std::vector<std::string> values;
};

struct SimOptions
{
    InstrumentConfig instrument;
    std::vector<FaultSpec> faults;
    unsigned dropAfter = 0;
    int port = 5025;
    bool verbose = false;
};

// "HEADER=VALUE" (or "HEADER" for kinds without a value) as the command line gives it.
FaultSpec parseFaultArgument(FaultSpec::Kind kind, std::string_view argument);

// Reads a YAML configuration into options; throws std::runtime_error naming the file.
void loadConfigFile(const std::string& path, SimOptions& options);

// Installs the faults in the instrument's plan; throws std::invalid_argument.
void applyFaults(Instrument& instrument, const SimOptions& options);

} // namespace analyzer_sim
