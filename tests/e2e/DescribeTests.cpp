// varnock-run describe on the analyzer block's library, held against the
// definition document the library embeds.
#include "tests/e2e/RunnerHarness.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

namespace E2E
{
namespace
{

std::string Json(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text)
        if (c == '"' || c == '\\')
            out += std::string("\\") + c;
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    return out + "\"";
}

class DescribeTest : public ::testing::Test
{
protected:
    DescribeTest()
    {
        const auto loaded = document_.load_file(VARNOCK_DEFINITION_DOCUMENT);
        EXPECT_TRUE(loaded) << loaded.description();
    }

    pugi::xml_node Functions() const { return document_.child("Block").child("ProvidedFunctions"); }

    static std::string Describe(const std::vector<std::string>& arguments)
    {
        std::vector<std::string> argv = {"describe"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        const auto run = RunCommand(argv);
        EXPECT_EQ(run.status, 0) << run.ErrText();
        return run.OutText() + "\n";
    }

    pugi::xml_document document_;
};

TEST_F(DescribeTest, JsonCarriesEveryFunctionParameterReplyAndResultOfTheDocument)
{
    const auto json = Describe({"B_DeviceTMAnalyzer", "--json"});
    EXPECT_NE(json.find("\"type\": \"B_DeviceTMAnalyzer\""), std::string::npos);
    EXPECT_NE(json.find("\"inPort\": \"TMAnalyzerControl\""), std::string::npos);
    std::size_t at = 0;
    for (const auto function : Functions().children("Function"))
    {
        const std::string id = function.attribute("id").as_string();
        SCOPED_TRACE(id);
        const auto start = json.find(
            "{\"id\": " + Json(id) + ", \"name\": " + Json(function.attribute("name").as_string()) +
                ", \"purpose\": " + Json(function.attribute("description").as_string()),
            at);
        ASSERT_NE(start, std::string::npos) << "in document order";
        at = start + 1;
        for (const char* kind : {"Reply", "Parameter"})
            for (const auto rule : function.children(kind))
            {
                const std::string ruleId = rule.attribute("id").as_string();
                SCOPED_TRACE(ruleId);
                const auto line = json.find("{\"id\": " + Json(ruleId) + ",", at);
                ASSERT_NE(line, std::string::npos);
                const auto text = json.substr(line, json.find('\n', line) - line);
                EXPECT_NE(text.find("\"type\": " + Json(rule.attribute("type").as_string())),
                          std::string::npos)
                    << text;
                const auto value = rule.attribute("value");
                EXPECT_NE(text.find("\"default\": " +
                                    (value ? Json(value.as_string()) : std::string("null"))),
                          std::string::npos)
                    << text;
                EXPECT_NE(text.find("\"unit\": " + Json(rule.attribute("unit").as_string())),
                          std::string::npos)
                    << text;
                for (const char* limit : {"min", "max"})
                    EXPECT_EQ(text.find("\"" + std::string(limit) + "\": null") ==
                                  std::string::npos,
                              static_cast<bool>(rule.attribute(limit)))
                        << text;
                EXPECT_NE(text.find("\"pattern\": " + Json(rule.attribute("regex").as_string())),
                          std::string::npos)
                    << text;
                for (const auto item : rule.child("enum").children("item"))
                    EXPECT_NE(text.find("{\"value\": " + Json(item.attribute("value").as_string()) +
                                        ", \"label\": " + Json(item.text().as_string()) + "}"),
                              std::string::npos)
                        << text;
                const std::string type = rule.attribute("type").as_string();
                const auto maxBytes = type.ends_with("[SHORTNAMELENGTH]")  ? "29"
                                      : type.ends_with("[LONGNAMELENGTH]") ? "254"
                                                                           : nullptr;
                if (maxBytes)
                {
                    EXPECT_NE(text.find("\"maxBytes\": " + std::string(maxBytes)),
                              std::string::npos)
                        << text;
                }
            }
    }
    for (const auto result : document_.child("Block").child("Results").children("Result"))
    {
        const auto entry = "{\"id\": " + Json(result.attribute("id").as_string()) +
                           ", \"kind\": " + Json(result.attribute("restype").as_string()) + ",";
        const auto found = json.find(entry, at);
        ASSERT_NE(found, std::string::npos) << entry;
        at = found;
    }
}

TEST_F(DescribeTest, TextListsTheFunctionsInOrderAndOneFunctionInFull)
{
    const auto all = Describe({"B_DeviceTMAnalyzer"});
    std::size_t at = 0;
    for (const auto function : Functions().children("Function"))
    {
        const auto head = "\n" + std::string(function.attribute("id").as_string());
        const auto found = all.find(head, at);
        ASSERT_NE(found, std::string::npos) << head;
        at = found + 1;
    }

    const auto init = Describe({"B_DeviceTMAnalyzer", "Init"});
    for (const char* expected :
         {"\nInit: Initialization activities for this block.\n",
          "    RefLevel (double) \"Reference Level\"\n        default \"29.5\"\n        unit dBm\n",
          "one of: INT (Internal), E10 (External 10MHz)\n",
          "    IpAddressSigGen (char[LONGNAMELENGTH])", "text of at most 254 bytes",
          "pattern ^\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}$ (IP address required)",
          "  replies:\n    ReplyMessage (char[...])\n        text of any length\n",
          "  EVM (result, double, unit %; logged by MeasureEvm)\n",
          "  Harm. %i (result, unit dBm; logged by MeasureHarmonics)\n"})
        EXPECT_NE(init.find(expected), std::string::npos) << expected << "\n" << init;
    EXPECT_EQ(init.find("\nInitQ27"), std::string::npos) << "one function only";
}

TEST_F(DescribeTest, ALibraryFileWorksLikeItsTypeAndFaultsAreClear)
{
    EXPECT_EQ(
        Describe({std::string(VARNOCK_BIN_DIR) + "/B_DeviceTMAnalyzer.so", "Close"}).substr(0, 60),
        Describe({"B_DeviceTMAnalyzer", "Close"}).substr(0, 60));
    const struct
    {
        std::vector<std::string> arguments;
        std::string message;
    } faults[] = {
        {{"describe", "B_DeviceTMAnalyzer", "Clos"}, "has no function \"Clos\" (known: Init, "},
        {{"describe", "../B_DeviceTMAnalyzer"}, "not found"},
        {{"describe", "B_Nowhere"}, "B_Nowhere.so not found"},
    };
    for (const auto& fault : faults)
    {
        const auto run = RunCommand(fault.arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.ErrText().find(fault.message), std::string::npos) << run.ErrText();
    }
}

} // namespace
} // namespace E2E
