// What a run was set up with beyond its database row, kept as two files in
// its run folder for the report: setup.json (written at the run's start:
// the generator settings, the path tables, the limits) and instruments.json
// (at its end: each instrument's identity and options as its block read
// them over the VISA layer).
#pragma once

#include "runtime/results/Verdict.h"

#include <filesystem>
#include <string>
#include <vector>

namespace Tollmark::Varnock::Runtime
{

struct GeneratorSetting
{
    std::string id, value;
    std::string source; // "procedure" or "default" (the definition document's)
};

// A generator step of the procedure: from there on its values are in force.
struct GeneratorChange
{
    std::string origin;   // file:line:column
    std::string settings; // "TMGeneratorPow=-5;WvName=x", a loop variable as ${Drive}
};

struct PathSetup
{
    std::string name;
    std::string kind;   // "loss", "table", "touchstone"
    std::string source; // "3.5 dB", the file, "coupler.s2p S21"
    std::string range;  // "1800 .. 2100 MHz", "every frequency"
};

struct InstrumentIdentity
{
    std::string block, resource;
    std::string identity; // the *IDN? answer
    std::string options;  // the *OPT? answer
};

struct RunSetup
{
    std::vector<GeneratorSetting> generator;
    std::vector<GeneratorChange> generatorChanges;
    std::vector<PathSetup> paths;
    std::vector<Limit> limits; // as the procedure gives them (no compiled pattern)
    std::vector<InstrumentIdentity> instruments;
    bool found = false; // whether setup.json was there to read
};

inline constexpr const char* kSetupFile = "setup.json";
inline constexpr const char* kInstrumentsFile = "instruments.json";

// Write the files into the run folder, each created by this call (nothing
// at its name is followed); throw std::runtime_error when they cannot be.
void WriteRunSetup(const std::filesystem::path& runFolder, const RunSetup& setup);
void WriteInstruments(const std::filesystem::path& runFolder,
                      const std::vector<InstrumentIdentity>& instruments);

// Both files of a run folder as far as they are there and readable: a run
// of an earlier version, or a file that is damaged, leaves its part empty.
RunSetup ReadRunSetup(const std::filesystem::path& runFolder);

} // namespace Tollmark::Varnock::Runtime
