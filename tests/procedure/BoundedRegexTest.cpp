// Regular expressions from procedures and definition documents: a
// repetition count past the bound is refused before the standard library's
// compiler sees it (which overflows on a count of twenty digits).

#include "runtime/procedure/BoundedRegex.h"

#include <gtest/gtest.h>

namespace Tollmark::Varnock::Runtime
{
namespace
{

TEST(BoundedRegex, CountsPastTheBoundAreRefusedAndEverythingElseCompiles)
{
    const struct
    {
        const char* pattern;
        bool refused;
    } cases[] = {
        {"^\\d{1,3}\\.\\d{1,3}$", false},
        {"a{1000}", false},
        {"a{1001}", true},
        {"a{2,}", false},
        {"a{2,1001}", true},
        {"\\d{133333333333333333333}", true},
        {"a{99999999999999999999,}", true},
        {"\\{99999\\}", false}, // escaped braces are characters
        {"[{]99999", false},    // a brace in a class too
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pattern);
        if (c.refused)
            EXPECT_THROW(CompileBoundedRegex(c.pattern), std::regex_error);
        else
            EXPECT_NO_THROW(CompileBoundedRegex(c.pattern));
    }
}

} // namespace
} // namespace Tollmark::Varnock::Runtime
