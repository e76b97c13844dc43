// JSON strings and objects as the readers write them.
#include "runtime/results/Json.h"

#include <gtest/gtest.h>

using namespace Tollmark::Varnock::Runtime;

namespace
{

TEST(Json, StringsAreQuotedWithTheirSpecialAndControlCharactersEscaped)
{
    const struct
    {
        std::string text;
        const char* literal;
    } cases[] = {
        {"", R"("")"},
        {"plain 1.5 dBm", R"("plain 1.5 dBm")"},
        {"say \"hi\"\\", R"("say \"hi\"\\")"},
        {"a\nb\rc\td", R"("a\nb\rc\td")"},
        {std::string("\x01\x1f", 2) + std::string(1, '\0'), R"("\u0001\u001f\u0000")"},
        {"\x7f\xc3\xa9", "\"\x7f\xc3\xa9\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JsonString(c.text), c.literal) << c.literal;
}

TEST(Json, ObjectsKeepTheOrderGivenAndEscapeKeysAndValues)
{
    EXPECT_EQ(JsonObject({}), "{}");
    EXPECT_EQ(JsonObject({{"OptionAvailable", "true"}}), R"({"OptionAvailable": "true"})");
    EXPECT_EQ(JsonObject({{"b", "2"}, {"a\"", "x\ny"}, {"", ""}}),
              R"({"b": "2", "a\"": "x\ny", "": ""})");
}

} // namespace
