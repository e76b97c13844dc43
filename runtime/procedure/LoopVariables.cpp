// ${VAR} substitution and the variables and context of one loop iteration.
#include "runtime/procedure/LoopVariables.h"

#include <algorithm>

namespace Tollmark::Varnock::Runtime
{

// Only the opening is looked for, so text with an unclosed ${ counts as well. Substitute is what
// tells a good variable from a broken one.
bool HasVariable(const std::string& text)
{
    return text.find("${") != std::string::npos;
}

// Works in one pass from left to right, and a value put in is not scanned again for variables.
// With X = 5, "a${X}b" has start 1 and end 4, so the name is one character long, out becomes "a5"
// and the search goes on at 5, leaving "b" for the last line.
std::optional<std::string> Substitute(const std::string& text, const LoopVariables& vars,
                                      std::string& problem)
{
    std::string out;
    std::size_t pos = 0;
    while (true)
    {
        const auto start = text.find("${", pos);
        if (start == std::string::npos)
            break;
        const auto end = text.find('}', start);
        if (end == std::string::npos)
        {
            problem = "unclosed ${ in \"" + text + "\"";
            return std::nullopt;
        }
        const auto name = text.substr(start + 2, end - start - 2);
        // Searches from the back, where the innermost loop's variables are, so an inner variable
        // wins.
        const auto found = std::find_if(vars.rbegin(), vars.rend(),
                                        [&](const auto& v) { return v.first == name; });
        if (found == vars.rend())
        {
            problem = "no loop variable named " + name + " here";
            return std::nullopt;
        }
        out += text.substr(pos, start - pos) + found->second;
        pos = end + 1;
    }
    return out + text.substr(pos);
}

LoopVariables IterationVariables(const LoopVariables& outer, const PlanNode& loop,
                                 std::size_t index)
{
    auto vars = outer;
    for (const auto& [name, values] : loop.columns)
    {
        // Erasing before appending keeps each name once and moves it to the innermost end. The
        // index must be below the column's length.
        std::erase_if(vars, [&column = name](const auto& v) { return v.first == column; });
        vars.emplace_back(name, values[index]);
    }
    return vars;
}

CallContext IterationContext(const CallContext& context, const PlanNode& node, std::uint64_t i,
                             const LoopVariables& inner)
{
    CallContext iteration = context;
    iteration.loopNumber = static_cast<std::uint32_t>(i + 1);
    if (node.kind == PlanNode::Kind::Loop)
    {
        // The inner variables already include those of outer loops, so the text is rebuilt, not
        // extended: "A=1;B=2". A repeat brings no variables and keeps the text it inherits.
        iteration.loopValues.clear();
        for (const auto& [name, value] : inner)
            iteration.loopValues += (iteration.loopValues.empty() ? "" : ";") + name + "=" + value;
    }
    return iteration;
}

} // namespace Tollmark::Varnock::Runtime
