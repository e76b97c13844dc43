// The --set overrides of one load: which call each gives a value, and a
// fault for each that no call takes.
#pragma once

#include "runtime/procedure/Procedure.h"

#include <set>
#include <string>
#include <vector>

namespace Tollmark::Varnock::Runtime
{

class Overrides
{
public:
    explicit Overrides(const std::vector<Override>& overrides) : overrides_(overrides) {}

    // The overrides of a call of `instance`.`function` (whose rule is
    // `rule`), in command-line order.
    std::vector<const Override*> ForCall(const std::string& instance, const std::string& function,
                                         const FunctionRule& rule);

    // One message for each override that no call took, with the closest
    // Instance.Function.Param the calls have.
    std::vector<std::string> Unused() const;

private:
    const std::vector<Override>& overrides_;
    std::set<std::size_t> used_;
    std::set<std::string> callPaths_; // Instance.Function.Param of every call, for suggestions
};

} // namespace Tollmark::Varnock::Runtime
