#pragma once
// Settings of one simulator run: the instrument, its faults and the server,
// from the command line and an optional YAML file (the command line wins).

#include "sim/model/Instrument.h"

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace Tollmark::Varnock::Sim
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

// The range of a number the simulator takes. `name` is its switch without
// the dashes; a configuration key of the same name shares the range.
struct NumberRange
{
    std::string_view name;
    double least;
    double most;
    std::string_view unit; // of least and most as the message shows them; durations: "ms"
};

// Every number of the command line and the configuration file but the model's
// parameters (see readModel) and the ports (checked by the command line).
inline constexpr NumberRange kNumberRanges[] = {
    {"delay", 0, 3'600'000, "ms"},
    {"idle-timeout", 0, 86'400'000, "ms"},
    {"message-deadline", 0, 86'400'000, "ms"},
    {"drop-after", 0, 1'000'000'000, ""},
    {"refsignal-red", 0, 1'000'000, ""},
    {"dpd-pending", 0, 1'000'000, ""},
    {"trace-points", 2, 100'001, ""},
    {"error", -32'768, -1, ""},
};

// `value` when it lies in the range of `name`; otherwise throws
// std::invalid_argument naming `what` (the switch or key as given), the value
// and the range.
double CheckNumber(std::string_view what, std::string_view name, double value);
// A duration text ("20ms", "1.5s") that lies in the range of `name`; throws
// std::invalid_argument naming `what`.
std::chrono::milliseconds CheckedDuration(std::string_view what, std::string_view name,
                                          std::string_view text);

// "HEADER=VALUE" (or "HEADER" for kinds without a value) as the command line gives it.
FaultSpec ParseFaultArgument(FaultSpec::Kind kind, std::string_view argument);

// Reads a YAML configuration into options; throws std::runtime_error naming the file.
void LoadConfigFile(const std::string& path, SimOptions& options);

// Installs the faults in the instrument's plan; throws std::invalid_argument.
void ApplyFaults(Instrument& instrument, const SimOptions& options);

} // namespace Tollmark::Varnock::Sim
