// Reading a --set override and matching the overrides to the calls.
#include "runtime/procedure/Overrides.h"

#include "runtime/procedure/NameHints.h"

namespace Tollmark::Varnock::Runtime
{

// Cuts at the first "=" and at the first two dots before it; whatever follows stays whole.
// "A.F.p.q=x=y" gives instance A, function F, parameter p.q and value x=y. The value may be empty,
// the parameter may not.
Override Override::Parse(const std::string& text)
{
    const auto equals = text.find('=');
    const auto head = text.substr(0, equals);
    const auto first = head.find('.');
    // Without the test, first + 1 would wrap to 0 when there is no dot and the search would start
    // over.
    const auto second = first == std::string::npos ? first : head.find('.', first + 1);
    if (equals == std::string::npos || first == std::string::npos || second == std::string::npos ||
        second + 1 >= head.size())
        throw ProcedureError({"--set " + text + ": expected Instance.Function.Param=VALUE"});
    return {head.substr(0, first), head.substr(first + 1, second - first - 1),
            head.substr(second + 1), text.substr(equals + 1)};
}

// The pointers returned point into the caller's list of overrides, so they hold only while that
// list lives unchanged.
std::vector<const Override*> Overrides::ForCall(const std::string& instance,
                                                const std::string& function,
                                                const FunctionRule& rule)
{
    // Recorded whether or not an override matches, because Unused draws its suggestions from these
    // paths.
    for (const auto& p : rule.parameters)
        callPaths_.insert(instance + "." + function + "." + p.id);
    std::vector<const Override*> found;
    for (std::size_t i = 0; i < overrides_.size(); ++i)
    {
        const auto& o = overrides_[i];
        if (o.instance == instance && o.function == function && rule.Parameter(o.parameter))
        {
            found.push_back(&o);
            // Kept by index in a set, so an override that several calls take is noted once.
            used_.insert(i);
        }
    }
    return found;
}

// Gives a true answer only after ForCall has run for the calls of the plan.
std::vector<std::string> Overrides::Unused() const
{
    std::vector<std::string> messages;
    for (std::size_t i = 0; i < overrides_.size(); ++i)
        if (!used_.count(i))
        {
            const auto& o = overrides_[i];
            const auto path = o.instance + "." + o.function + "." + o.parameter;
            messages.push_back("--set " + path +
                               ": no step calls that function with such a parameter" +
                               Suggest(path, {callPaths_.begin(), callPaths_.end()}));
        }
    return messages;
}

} // namespace Tollmark::Varnock::Runtime
