// Loading a procedure file: the sections read, the plan built and every
// value checked, or every fault told at once; and the small types of a
// procedure.
#include "runtime/procedure/Procedure.h"

#include "runtime/procedure/LimitsSection.h"
#include "runtime/procedure/PlanBuilder.h"
#include "runtime/procedure/ProcedureSource.h"
#include "runtime/procedure/SectionReader.h"
#include "runtime/procedure/ValueChecks.h"

#include <algorithm>

namespace Tollmark::Varnock::Runtime
{
namespace
{

std::string JoinLines(const std::vector<std::string>& messages)
{
    std::string text;
    for (const auto& m : messages)
        text += (text.empty() ? "" : "\n") + m;
    return text;
}

} // namespace

std::string SourcePosition::Text() const
{
    if (line == 0)
        return file;
    return file + ":" + std::to_string(line) + ":" + std::to_string(column);
}

ProcedureError::ProcedureError(std::vector<std::string> messages)
    : std::runtime_error(JoinLines(messages)), messages_(std::move(messages))
{
}

std::string PlannedCall::Describe() const
{
    std::string text = instance + "." + function;
    if (!context.loopValues.empty())
        text += " (" + context.loopValues + ")";
    return text;
}

bool IsPlainTypeName(std::string_view type)
{
    return !type.empty() && std::all_of(type.begin(), type.end(),
                                        [](char c) {
                                            return (c >= 'a' && c <= 'z') ||
                                                   (c >= 'A' && c <= 'Z') ||
                                                   (c >= '0' && c <= '9') || c == '_';
                                        });
}

Procedure LoadProcedure(const std::filesystem::path& file, const CatalogueProvider& catalogues,
                        const std::vector<Override>& overrides, int repeat,
                        const PlanLimits& limits)
{
    if (repeat < 1)
        throw ProcedureError(
            {"--repeat " + std::to_string(repeat) + ": the step list runs at least once (N >= 1)"});
    ProcedureSource source(file);
    const YAML::Node root = source.Load();
    Procedure procedure;
    procedure.file = file;
    procedure.name = file.stem().string();
    procedure.plan.file = file.string();
    procedure.plan.repetitions = static_cast<std::uint32_t>(repeat);
    ValueChecks checks(procedure, source);
    SectionReader sections(procedure, source, checks, catalogues);
    PlanBuilder builder(procedure, source, checks, sections, catalogues, overrides, limits);
    try
    {
        if (!root.IsMap())
            source.Fail(root, "a procedure is a map with blocks: and steps:");
        else
        {
            sections.Read(root);
            builder.Build(root);
        }
        if (!builder.Stopped())
            builder.CountSteps(static_cast<std::uint64_t>(repeat));
        if (!builder.Stopped())
            checks.CheckIterations(procedure.plan.top, {});
    }
    catch (const YAML::Exception& e)
    {
        // A shape the reader did not expect (a list where a map belongs, say).
        source.Fail(e.mark, e.msg);
    }
    builder.CheckOverridesUsed();
    procedure.testStepIds = builder.TestStepIds();
    if (!builder.Stopped())
        CheckLimits(procedure, catalogues,
                    [&source](int line, int column, const std::string& message, bool warning)
                    {
                        if (warning)
                            source.WarnAt(line, column, message);
                        else
                            source.FailAt(line, column, message);
                    });
    source.Finish(procedure);
    return procedure;
}

} // namespace Tollmark::Varnock::Runtime
