// The plan as `varnock-run plan` prints it: the file's loops and repeats
// folded to their first and last iterations, each call as a run makes it.
#include "runtime/procedure/PlanSteps.h"
#include "runtime/results/StepName.h"

namespace Tollmark::Varnock::Runtime
{
namespace
{

// Prints the plan as the file writes it, each call made as a run makes it;
// a loop or repeat of more than `fold` iterations shows its first and last
// only, so a plan of any size prints in a few lines.
class PlanPrinter
{
public:
    // Keeps references to the plan and the line callback but copies the options, so the first two
    // must outlive the printer.
    PlanPrinter(const Plan& plan, const std::function<void(const std::string&)>& line,
                const PlanPrintOptions& options)
        : plan_(plan), line_(line), options_(options)
    {
    }

    // Walks the whole plan once per repetition shown and stops as soon as the line limit is
    // reached. The header, the repetition headings and the closing note go straight to the
    // callback, so they do not count towards that limit.
    void Print()
    {
        line_(plan_.file + ": " + std::to_string(plan_.StepCount()) + " step(s)");
        const bool repeated = plan_.repetitions > 1;
        for (std::uint64_t r = 1; r <= plan_.repetitions && !Stopped(); ++r)
        {
            // The test takes a zero-based index while repetitions count from 1, hence r - 1.
            if (Folded(plan_.repetitions, r - 1))
            {
                // Repetition 2 is the first hidden one, so it alone writes the summary for the
                // whole hidden range.
                if (r == 2)
                    Fold("repetitions", plan_.repetitions, OnceSteps(plan_.top));
                continue;
            }
            if (repeated)
                line_("repetition " + std::to_string(r) + " of " +
                      std::to_string(plan_.repetitions));
            CallContext context;
            context.repetition = static_cast<std::uint32_t>(r);
            Walk(plan_.top, context, {}, repeated ? 1 : 0);
        }
        if (Stopped())
            line_("... the plan goes on past the first " + std::to_string(options_.maxLines) +
                  " lines");
    }

private:
    bool Stopped() const { return lines_ >= options_.maxLines; }
    // The index is zero-based. With a fold of 3, three iterations are all shown, while five show
    // indexes 0 and 4 and hide 1 to 3. A true result means there are at least three iterations,
    // which Fold relies on.
    bool Folded(std::uint64_t iterations, std::uint64_t i) const
    {
        return iterations > options_.fold && i > 0 && i + 1 < iterations;
    }
    // Adds up the step counts already stored in the nodes, so a hidden body is never walked to
    // learn its size.
    std::uint64_t OnceSteps(const std::vector<std::size_t>& body) const
    {
        std::uint64_t steps = 0;
        for (const auto index : body)
            steps = SaturatingSum(steps, plan_.nodes[index].steps);
        return steps;
    }
    // Call only where Folded held: iterations - 2 is unsigned and would wrap below two. Ten
    // iterations of 4 steps give "2 to 9 of 10 not shown (32 step(s))".
    void Fold(const char* what, std::uint64_t iterations, std::uint64_t stepsEach, int depth = 0)
    {
        Emit(depth, "... " + std::string(what) + " 2 to " + std::to_string(iterations - 1) +
                        " of " + std::to_string(iterations) + " not shown (" +
                        std::to_string(SaturatingProduct(stepsEach, iterations - 2)) + " step(s))");
    }
    // The one place where lines are counted; text past the limit is dropped. Each depth indents by
    // two spaces.
    void Emit(int depth, const std::string& text)
    {
        if (Stopped())
            return;
        ++lines_;
        line_(std::string(static_cast<std::size_t>(depth) * 2, ' ') + text);
    }

    // Calls itself for the body of a loop or repeat, passing the context and variables down by
    // reference; each iteration builds its own, so nothing leaks into its siblings.
    void Walk(const std::vector<std::size_t>& body, const CallContext& context,
              const LoopVariables& vars, int depth)
    {
        for (const auto index : body)
        {
            if (Stopped())
                return;
            const auto& node = plan_.nodes[index];
            switch (node.kind)
            {
            case PlanNode::Kind::Call:
            {
                const auto call = MakeCall(plan_, node, context, vars);
                std::string text =
                    StepName(call.Describe(), node.testStepId, node.label, call.context.loopNumber,
                             call.context.repetition, plan_.repetitions > 1);
                std::string parameters;
                for (const auto& [id, value] : call.parameters)
                    parameters += (parameters.empty() ? "" : ", ") + id + "=" + value;
                Emit(depth, text + (parameters.empty() ? "" : ": " + parameters));
                break;
            }
            case PlanNode::Kind::GeneratorChange:
            {
                std::string settings;
                for (const auto& [id, value] : MakeGeneratorChange(plan_, node, vars).settings)
                    settings += (settings.empty() ? "" : ", ") + id + "=" + value;
                Emit(depth, "generator: " + settings);
                break;
            }
            case PlanNode::Kind::Loop:
            case PlanNode::Kind::Repeat:
            {
                const bool loop = node.kind == PlanNode::Kind::Loop;
                // The limit is tested here as well, so that a long loop ends once the nested walk
                // has used up the lines.
                for (std::uint64_t i = 0; i < node.iterations && !Stopped(); ++i)
                {
                    if (Folded(node.iterations, i))
                    {
                        if (i == 1)
                            Fold(loop ? "iterations" : "repeats", node.iterations,
                                 OnceSteps(node.body), depth);
                        continue;
                    }
                    // A repeat brings no variables of its own and hands on those of the loops
                    // around it.
                    const auto inner = loop ? IterationVariables(vars, node, i) : vars;
                    // Built from the inner variables, because the heading below prints the loop
                    // values this context carries.
                    const auto iteration = IterationContext(context, node, i, inner);
                    Emit(depth, std::string(loop ? "loop " : "repeat ") + std::to_string(i + 1) +
                                    " of " + std::to_string(node.iterations) +
                                    (loop ? ": " + iteration.loopValues : ""));
                    Walk(node.body, iteration, inner, depth + 1);
                }
                break;
            }
            }
        }
    }

    const Plan& plan_;
    const std::function<void(const std::string&)>& line_;
    PlanPrintOptions options_;
    std::uint64_t lines_ = 0;
};

} // namespace

void PrintPlan(const Plan& plan, const std::function<void(const std::string&)>& line,
               const PlanPrintOptions& options)
{
    PlanPrinter(plan, line, options).Print();
}

} // namespace Tollmark::Varnock::Runtime
