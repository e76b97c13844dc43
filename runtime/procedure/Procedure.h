#pragma once

#include "runtime/procedure/BlockCatalogue.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace Varnock::Runtime
{

struct SourcePosition
{
    std::string file;
    int line = 0; // 1-based; 0 when not known
    int column = 0;
    std::string Text() const;
};

// Everything wrong with a procedure, one message per fault, each with its
// position; nothing of a procedure runs while any is left.
class ProcedureError : public std::runtime_error
{
public:
    explicit ProcedureError(std::vector<std::string> messages);
    const std::vector<std::string>& Messages() const { return messages_; }

private:
    std::vector<std::string> messages_;
};

struct BlockInstance
{
    std::string name;
    std::string type = "B_DeviceTMAnalyzer";
    std::string label;
    int logLevel = 3;
    bool emulation = false;
    SourcePosition position;
};

struct PathEntry
{
    enum class Kind
    {
        Loss,
        Table,
        Touchstone
    } kind = Kind::Loss;
    double lossDb = 0;
    std::filesystem::path file; // resolved against the procedure's folder
    std::string parameter = "S21";
    SourcePosition position;
};

struct SimulatorSettings
{
    std::string family = "ZR9";
    std::string firmware;
    std::vector<std::string> options;
    std::vector<std::string> args;
};

// The generator stand-in's answer to GetSigGenSettings: reply id → value.
using GeneratorSettings = std::map<std::string, std::string>;

struct CallContext
{
    std::uint32_t repetition = 1;
    std::uint32_t testStepId = 0;
    std::uint32_t loopNumber = 0;
    std::string loopValues; // "Frequency=1920"
};

// One block function call, complete: every parameter of the record in
// record order, checked against the definition document.
struct PlannedCall
{
    std::string instance;
    std::string function;
    std::vector<std::pair<std::string, std::string>> parameters;
    CallContext context;
    SourcePosition position;
    std::string Describe() const;
};

// A change of the generator stand-in's settings between steps.
struct PlannedGeneratorChange
{
    GeneratorSettings settings;
    SourcePosition position;
};

using PlannedStep = std::variant<PlannedCall, PlannedGeneratorChange>;

struct Procedure
{
    std::string name;
    std::filesystem::path file;
    std::vector<BlockInstance> blocks;
    std::optional<GeneratorSettings> generator;
    std::map<std::string, PathEntry> paths;
    std::optional<SimulatorSettings> simulator;
    std::vector<PlannedStep> steps; // loops and repeats unrolled
};

// A command-line override: Instance.Function.Param=VALUE.
struct Override
{
    std::string instance;
    std::string function;
    std::string parameter;
    std::string value;
    static Override Parse(const std::string& text);
};

using CatalogueProvider = std::function<const BlockCatalogue&(const std::string& blockType)>;

// Reads and checks a procedure; throws ProcedureError listing every fault.
// `repeat` runs the whole step list that many times (repetition 1..N).
Procedure LoadProcedure(const std::filesystem::path& file, const CatalogueProvider& catalogues,
                        const std::vector<Override>& overrides = {}, int repeat = 1);

} // namespace Varnock::Runtime
