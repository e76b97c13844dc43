// Reading a loop-values text ("Frequency=1920;Power=5") into its pairs.
#include "runtime/results/LoopValues.h"

namespace Tollmark::Varnock::Runtime
{

std::vector<std::pair<std::string, std::string>> SplitLoopValues(const std::string& text)
{
    std::vector<std::pair<std::string, std::string>> values;
    std::size_t start = 0;
    while (start < text.size())
    {
        auto end = text.find(';', start);
        if (end == std::string::npos)
            end = text.size();
        const auto item = text.substr(start, end - start);
        const auto equals = item.find('=');
        // Only the first '=' splits: "A=b=c" gives "A" and "b=c", and "A=" gives an empty value.
        if (equals != std::string::npos)
            values.emplace_back(item.substr(0, equals), item.substr(equals + 1));
        // After a last item without ';', end is text.size(), so start lands one past it and the
        // loop ends.
        start = end + 1;
    }
    return values;
}

} // namespace Tollmark::Varnock::Runtime
