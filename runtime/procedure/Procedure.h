// A procedure as the runtime runs it: blocks, paths, generator, limits and
// the checked plan; and the load that makes it from a file.
#pragma once

#include "runtime/procedure/BlockCatalogue.h"
#include "runtime/results/Verdict.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace Tollmark::Varnock::Runtime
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
    // A table's first and last frequency (MHz), once it has been read.
    std::optional<std::pair<double, double>> rangeMHz;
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
    std::string label; // the step's label:, or ""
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

// The checked plan as the file writes it: loops and repeats are kept and
// run one iteration after the other, so a plan of a million steps holds no
// more than the file it comes from. A step the file reaches twice (a YAML
// alias) is one node.
struct PlanValue
{
    std::string id;
    std::string text;      // checked, unless it takes loop variables
    bool fromLoop = false; // holds ${VAR}: substituted and checked per iteration
    const ParameterRule* rule = nullptr;
    int line = 0;
    int column = 0;
};

struct PlanNode
{
    enum class Kind
    {
        Call,
        GeneratorChange,
        Loop,
        Repeat
    } kind = Kind::Call;
    int line = 0;
    int column = 0;
    // Call
    std::string instance;
    std::string function;
    std::string label;
    std::uint32_t testStepId = 0;
    std::vector<PlanValue> parameters; // Call: record order; GeneratorChange: those from loops
    // GeneratorChange: the settings known before the run
    GeneratorSettings settings;
    // Loop: the variables with their values; Loop and Repeat: iterations
    std::vector<std::pair<std::string, std::vector<std::string>>> columns;
    std::uint64_t iterations = 1;
    std::vector<std::size_t> body; // nodes of the plan
    std::uint64_t steps = 0;       // steps one pass of this node runs
    bool fromLoop = false;         // a call in it takes loop variables
};

// Bounds of the expanded plan, far above what a real procedure reaches; a
// procedure past either is refused while it is read.
struct PlanLimits
{
    std::uint64_t maxSteps = 10'000'000;
    std::uint64_t maxMemoryBytes = 256ull << 20;
};

class Plan
{
public:
    std::uint64_t StepCount() const { return stepCount; }
    // Every step in run order (repetitions included); stops when `visit`
    // returns false.
    void ForEach(const std::function<bool(const PlannedStep&)>& visit) const;
    // All steps at once, for small plans (tests, tools).
    std::vector<PlannedStep> Unroll() const;

    std::string file;
    std::vector<PlanNode> nodes;
    std::vector<std::size_t> top;
    std::uint32_t repetitions = 1;
    std::uint64_t stepCount = 0;
};

struct Procedure
{
    std::string name;
    std::filesystem::path file;
    std::vector<BlockInstance> blocks;
    std::optional<GeneratorSettings> generator;
    std::map<std::string, PathEntry> paths;
    std::optional<SimulatorSettings> simulator;
    Plan plan;
    bool usesSimulator = false;        // a call names the resource sim, sim-raw or sim-hislip
    std::vector<Limit> limits;         // in file order
    std::string dut;                   // the device under test, as the procedure names it
    std::string lot;                   // the DUT's lot
    std::vector<std::string> warnings; // "FILE:LINE:COLUMN: warning: ..."
    // block-errors: fail makes a step during which a block logged an error fail.
    std::optional<bool> blockErrorsFail;
    std::map<std::string, std::uint32_t> labels; // label → test-step id
    std::uint32_t testStepIds = 0;               // the call steps of the file, 1..this
};

// How PrintPlan folds: a loop or repeat of more than `fold` iterations
// shows its first and last; past `maxLines` lines the printout stops.
struct PlanPrintOptions
{
    std::uint64_t fold = 3;
    std::uint64_t maxLines = 10000;
};

// The plan as `varnock-run plan` prints it, one line at a time to `line`:
// each call with its test-step id, label, loop and repetition numbers and
// its parameters after defaults and substitution. Its time and memory do
// not grow with the loops' counts.
void PrintPlan(const Plan& plan, const std::function<void(const std::string&)>& line,
               const PlanPrintOptions& options = {});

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

// Reads and checks a procedure, every iteration of every loop included;
// throws ProcedureError listing every fault. `repeat` runs the whole step
// list that many times (repetition 1..N). The plan refers to the catalogues'
// rules: they must outlive the procedure.
Procedure LoadProcedure(const std::filesystem::path& file, const CatalogueProvider& catalogues,
                        const std::vector<Override>& overrides = {}, int repeat = 1,
                        const PlanLimits& limits = {});

// A block type is a plain name: letters, digits and _.
bool IsPlainTypeName(std::string_view type);

} // namespace Tollmark::Varnock::Runtime
