// The checked plan as it runs: its loops and repeats walked one iteration
// after the other, each step made as it comes.
#include "runtime/procedure/PlanSteps.h"

#include <stdexcept>

namespace Tollmark::Varnock::Runtime
{
namespace
{

// Runs the plan's iterations one after the other, making each call as it comes.
class PlanWalker
{
public:
    // Keeps references only, so the plan and the visitor must outlive the walker.
    PlanWalker(const Plan& plan, const std::function<bool(const PlannedStep&)>& visit)
        : plan_(plan), visit_(visit)
    {
    }

    // Visits the body depth first, in list order. A false from the visitor goes up through each
    // level of the recursion and ends the whole walk; an empty body counts as walked to its end.
    bool Walk(const std::vector<std::size_t>& body, const CallContext& context,
              const LoopVariables& vars)
    {
        for (const auto index : body)
        {
            const auto& node = plan_.nodes[index];
            switch (node.kind)
            {
            case PlanNode::Kind::Call:
                // The step is built just before the visit and dropped after it, so a long plan
                // needs no memory for its unrolled steps unless the visitor keeps them.
                if (!visit_(PlannedStep(std::in_place_type<PlannedCall>,
                                        MakeCall(plan_, node, context, vars))))
                    return false;
                break;
            case PlanNode::Kind::GeneratorChange:
                if (!visit_(PlannedStep(std::in_place_type<PlannedGeneratorChange>,
                                        MakeGeneratorChange(plan_, node, vars))))
                    return false;
                break;
            case PlanNode::Kind::Loop:
            case PlanNode::Kind::Repeat:
                for (std::uint64_t i = 0; i < node.iterations; ++i)
                {
                    // A loop picks entry i of each of its columns, while a repeat passes on the
                    // variables it was given.
                    const auto inner = node.kind == PlanNode::Kind::Loop
                                           ? IterationVariables(vars, node, i)
                                           : vars;
                    // The new context starts as a copy of the surrounding one, so an inner loop's
                    // number replaces the outer number for its own body only.
                    if (!Walk(node.body, IterationContext(context, node, i, inner), inner))
                        return false;
                }
                break;
            }
        }
        return true;
    }

private:
    const Plan& plan_;
    const std::function<bool(const PlannedStep&)>& visit_;
};

} // namespace

// Starts from the settings fixed when the plan was built, then writes the substituted ones over
// them by id.
PlannedGeneratorChange MakeGeneratorChange(const Plan& plan, const PlanNode& node,
                                           const LoopVariables& vars)
{
    PlannedGeneratorChange change{node.settings, {plan.file, node.line, node.column}};
    for (const auto& value : node.parameters)
    {
        std::string problem;
        const auto text = Substitute(value.text, vars, problem);
        // The plan was checked before it runs, so a variable that fails here is an error in the
        // program and not a fault to report against the procedure file.
        if (!text)
            throw std::logic_error(problem + " (after the check)");
        change.settings[value.id] = value.rule->Check(*text);
    }
    return change;
}

// Produces the call for one iteration. The node itself is not changed, so the same node can serve
// many iterations with different variables.
PlannedCall MakeCall(const Plan& plan, const PlanNode& node, const CallContext& context,
                     const LoopVariables& vars)
{
    PlannedCall call;
    call.instance = node.instance;
    call.function = node.function;
    call.label = node.label;
    call.context = context;
    // Set after the context is copied, because the id belongs to the node and not to the
    // iteration: a call in a loop has the same id each time round.
    call.context.testStepId = node.testStepId;
    call.position = {plan.file, node.line, node.column};
    call.parameters.reserve(node.parameters.size());
    for (const auto& value : node.parameters)
    {
        // A value without a loop variable was checked while the plan was built, so its text is
        // used as it stands.
        if (!value.fromLoop)
        {
            call.parameters.emplace_back(value.id, value.text);
            continue;
        }
        std::string problem;
        const auto text = Substitute(value.text, vars, problem);
        if (!text)
            throw std::logic_error(problem + " (after the check)");
        // A loop value is known only now, so the rule is applied here, and the call gets what
        // Check returns instead of the raw text.
        call.parameters.emplace_back(value.id, value.rule->Check(*text));
    }
    return call;
}

// Repetitions count from 1, and each starts with a fresh context and no loop variables. When the
// visitor returns false, the remaining repetitions are skipped too.
void Plan::ForEach(const std::function<bool(const PlannedStep&)>& visit) const
{
    PlanWalker walker(*this, visit);
    for (std::uint32_t repetition = 1; repetition <= repetitions; ++repetition)
    {
        CallContext context;
        context.repetition = repetition;
        if (!walker.Walk(top, context, {}))
            return;
    }
}

// Holds all steps in memory at once, repetitions included; ForEach is the way to go through a
// large plan.
std::vector<PlannedStep> Plan::Unroll() const
{
    std::vector<PlannedStep> steps;
    ForEach(
        [&steps](const PlannedStep& step)
        {
            steps.push_back(step);
            return true;
        });
    return steps;
}

} // namespace Tollmark::Varnock::Runtime
