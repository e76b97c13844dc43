// Aligned columns of the readers' plain output.
#include "runtime/results/TextTable.h"

#include <gtest/gtest.h>

using namespace Tollmark::Varnock::Runtime;

namespace
{

// Renders one small table and compares the whole text, so widths, alignment and line ends are
// checked together.
TEST(TextTableTest, ColumnsStayAlignedPastWideCellsAndControlBytesAreShown)
{
    TextTable table({{"step", true}, {"result"}, {"value", true}, {"note"}}, "  ");
    table.Add({"9", "EVM", "3.5", ""});
    // The second cell is 7 characters but 10 bytes in UTF-8; padding by bytes would shift the
    // columns after it.
    table.Add({"10", "µ→ gain", "-45.6000", "a\x1b[31mred\r\nline"});
    table.Add({"11", "P1dB", "1"}); // a short row is filled
    EXPECT_EQ(table.Render(), "  step  result      value  note\n"
                              "     9  EVM           3.5\n"
                              "    10  µ→ gain  -45.6000  a\\x1b[31mred\\r\\nline\n"
                              "    11  P1dB            1\n");
}

} // namespace
