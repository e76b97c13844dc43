// What the definition document declares, held against the catalogue the block
// code is built for: function order, record layouts, defaults that satisfy
// their own rules, the required function, device connectors and results.
#include "blocks/b_devicetmanalyzer/resources/BlockResources.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <regex.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{

class DefinitionDocument : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        const std::string_view text = TM_B_DeviceTMAnalyzer::BlockDefinitionDocument();
        parsed_ = document_.load_buffer(text.data(), text.size(),
                                        pugi::parse_default | pugi::parse_ws_pcdata_single);
    }

    static pugi::xml_node Block() { return document_.child("Block"); }

    static std::vector<pugi::xml_node> Children(pugi::xml_node parent, const char* name)
    {
        std::vector<pugi::xml_node> nodes;
        for (pugi::xml_node node : parent.children(name))
            nodes.push_back(node);
        return nodes;
    }

    static pugi::xml_document document_;
    static pugi::xml_parse_result parsed_;
};

pugi::xml_document DefinitionDocument::document_;
pugi::xml_parse_result DefinitionDocument::parsed_;

// Width of a field in the packed record; -1 for a text of any length.
int FieldWidth(const std::string& type)
{
    static const std::map<std::string, int> kWidths = {
        {"bool", 1},
        {"int", 4},
        {"double", 8},
        {"char[SHORTNAMELENGTH]", 30},
        {"char[LONGNAMELENGTH]", 255},
        {"VISA_Resource[LONGNAMELENGTH]", 255},
        {"SCPI_Command[LONGNAMELENGTH]", 255},
        {"RF_Path[LONGNAMELENGTH]", 255},
        {"char[...]", -1},
    };
    const auto found = kWidths.find(type);
    return found == kWidths.end() ? 0 : found->second;
}

// Payload size of the record made of the given elements; 1 for no fields.
int PayloadSize(pugi::xml_node function, const char* element)
{
    int size = 0;
    for (pugi::xml_node field : function.children(element))
    {
        const int width = FieldWidth(field.attribute("type").value());
        EXPECT_NE(width, 0) << function.attribute("id").value() << "."
                            << field.attribute("id").value() << ": unknown type "
                            << field.attribute("type").value();
        if (width < 0)
            return -1;
        size += width;
    }
    return size == 0 ? 1 : size;
}

TEST_F(DefinitionDocument, ParsesWithBlockRootAndSectionsInOrder)
{
    ASSERT_TRUE(parsed_) << parsed_.description() << " at " << parsed_.offset;
    const pugi::xml_node block = Block();
    EXPECT_STREQ(block.attribute("id").value(), "B_DeviceTMAnalyzer");
    EXPECT_STREQ(block.attribute("type").value(), "Device");
    EXPECT_STREQ(block.attribute("category").value(), "Analyzer");
    EXPECT_STREQ(block.attribute("parent").value(), "User");
    EXPECT_STREQ(block.attribute("visible").value(), "True");

    std::vector<std::string> sections;
    for (pugi::xml_node child : block.children())
        sections.push_back(child.name());
    EXPECT_EQ(sections, (std::vector<std::string>{"Details", "Ports", "ProvidedFunctions",
                                                  "RequiredFunctions", "DeviceParameter", "Device",
                                                  "Results", "VersionInformation"}));
    EXPECT_STREQ(block.child("Ports").child("InPort").attribute("id").value(), "TMAnalyzerControl");
    EXPECT_STREQ(block.child("Ports").child("OutPort").attribute("id").value(),
                 "TMAnalyzerOutPort");
    EXPECT_STREQ(block.child("VersionInformation").attribute("BlockAPIVersion").value(), "04.00");
    EXPECT_EQ(Children(block.child("DeviceParameter"), "Parameter").size(), 21u);
    EXPECT_EQ(Children(block.child("Results"), "Result").size(), 27u);
}

TEST_F(DefinitionDocument, ProvidesTheFunctionsInDispatchOrderWithTheirRecordSizes)
{
    // Function id, parameter payload, reply payload (-1: text of any length).
    struct Expected
    {
        const char* id;
        int parameters;
        int reply;
    };
    const Expected expected[] = {
        {"Init", 564, -1},
        {"InitQ27", 64, -1},
        {"PrintIdentity", 1, -1},
        {"Open", 1, 1},
        {"Close", 1, 1},
        {"Reset", 1, 1},
        {"SCPIWriteTillDone", 355, 4},
        {"SCPIWrite", 350, 4},
        {"SCPIRead", 1, -1},
        {"SCPIQuery", 255, -1},
        {"CheckErrors", 1, 30},
        {"ReadErrorQueue", 1, 4},
        {"LogErrorQueue", 1, 4},
        {"CopyFiles", 30, 4},
        {"ReadPxdB", 1, 4},
        {"Q27Settings", 643, 4},
        {"ExecuteQ27", 877, 8},
        {"ExecuteQ27WithUpdate", 349, 8},
        {"ExecuteQ27NoUpdate", 349, 8},
        {"InitImm", 1, 4},
        {"CheckOption", 30, 1},
        {"SetOutputLoss", 263, 1},
        {"SetQ27AcqMode", 30, 1},
        {"GetLastQ27AcqMode", 1, 30},
        {"GetSweepTimeFactor", 1, 8},
        {"MeasureEvm", 39, 8},
        {"MeasureHarmonics", 297, 8},
        {"AmplitudeSettings", 155, -1},
        {"SpectrumACLR", 302, 1},
        {"SettlingTime", 4, 1},
        {"SetModelOrder", 60, 1},
        {"SaveTrace", 2, 1},
        {"TransferFile", 1020, 1},
    };
    const auto functions = Children(Block().child("ProvidedFunctions"), "Function");
    ASSERT_EQ(functions.size(), std::size(expected));
    for (std::size_t i = 0; i < functions.size(); ++i)
    {
        SCOPED_TRACE(expected[i].id);
        EXPECT_STREQ(functions[i].attribute("id").value(), expected[i].id);
        EXPECT_EQ(PayloadSize(functions[i], "Parameter"), expected[i].parameters);
        EXPECT_EQ(PayloadSize(functions[i], "Reply"), expected[i].reply);
        // Details, then the replies, then the parameters.
        std::string order;
        for (pugi::xml_node child : functions[i].children())
            order += std::string(child.name()) == "Details" ? 'D' : child.name()[0];
        std::size_t next = order.starts_with('D') ? 1 : 0;
        while (next < order.size() && order[next] == 'R')
            ++next;
        while (next < order.size() && order[next] == 'P')
            ++next;
        EXPECT_EQ(next, order.size()) << order;
    }
}

TEST_F(DefinitionDocument, DeclaresTheGeneratorSettingsAsItsRequiredFunction)
{
    const auto required = Children(Block().child("RequiredFunctions"), "Function");
    ASSERT_EQ(required.size(), 1u);
    const pugi::xml_node function = required[0];
    EXPECT_STREQ(function.attribute("id").value(), "GetSigGenSettings");
    EXPECT_STREQ(function.attribute("name").value(), "Get SigGen Settings");
    EXPECT_TRUE(function.child("Parameter").empty());

    std::vector<std::string> replies;
    for (pugi::xml_node reply : function.children("Reply"))
        replies.push_back(reply.attribute("id").value());
    EXPECT_EQ(replies,
              (std::vector<std::string>{"TMGeneratorPow", "TMGeneratorPep", "WvName", "WvSegName",
                                        "WvPulseLevel", "WvCrestFactor", "SigGenArbEnabled",
                                        "DpdOnOff", "EnvelopeState", "AnalogEnvelopeOutputState"}));
    EXPECT_EQ(PayloadSize(function, "Reply"), 546);
}

TEST_F(DefinitionDocument, DeviceCarriesThePictureAndItsConnectors)
{
    const pugi::xml_node device = Block().child("Device");
    EXPECT_STREQ(device.attribute("name").value(), "TMAnalyzer");
    EXPECT_STREQ(device.attribute("width").value(), "200");
    EXPECT_STREQ(device.attribute("height").value(), "100");
    EXPECT_STREQ(device.child("Image").attribute("file").value(), "B_DeviceTMAnalyzer.jpg");

    struct Port
    {
        std::string id, name;
        int x, y;
        std::string align;
        bool operator==(const Port&) const = default;
    };
    const std::vector<Port> expected = {
        {"RF_IN", "RF IN", 0, 70, "right"},       {"TRIG_1", "TRIG 1", 200, 40, "left"},
        {"TRIG_2", "TRIG 2", 200, 60, "left"},    {"TRIG_3", "TRIG 3", 0, 90, "right"},
        {"10MHzin", "10MHz in", 0, 110, "right"}, {"BB_I", "BB_I", 0, 50, "right"},
        {"BB_Q", "BB_Q", 0, 30, "right"},
    };
    std::vector<Port> ports;
    for (pugi::xml_node port : device.child("Ports").children("Port"))
    {
        EXPECT_STREQ(port.attribute("type").value(), "HF_BNC");
        EXPECT_STREQ(port.attribute("direction").value(), "in");
        ports.push_back({port.attribute("id").value(), port.attribute("name").value(),
                         port.attribute("x").as_int(-1), port.attribute("y").as_int(-1),
                         port.attribute("align").value()});
    }
    EXPECT_EQ(ports, expected);
}

TEST_F(DefinitionDocument, ResultKindsMatchTheirTypes)
{
    std::set<std::string> ids;
    for (pugi::xml_node result : Block().child("Results").children("Result"))
    {
        const std::string id = result.attribute("id").value();
        const std::string restype = result.attribute("restype").value();
        const std::string type = result.attribute("type").value();
        EXPECT_TRUE(ids.insert(id).second) << "result " << id << " declared twice";
        EXPECT_TRUE(restype == "result" || restype == "timing") << id;
        EXPECT_TRUE(type == "double" || (type == "char[]" && restype == "result")) << id;
    }
    EXPECT_TRUE(ids.contains("ACLR Source"));
    EXPECT_TRUE(ids.contains("GetPathLoss Time"));
}

// Whether `text` matches the document's pattern. The patterns use the \\d class
// of the common regular-expression dialect; POSIX extended expressions spell it
// [0-9].
bool MatchesPattern(const std::string& text, const std::string& pattern)
{
    std::string extended;
    for (std::size_t i = 0; i < pattern.size(); ++i)
    {
        if (pattern[i] == '\\' && i + 1 < pattern.size() && pattern[i + 1] == 'd')
        {
            extended += "[0-9]";
            ++i;
        }
        else
            extended += pattern[i];
    }
    regex_t compiled;
    EXPECT_EQ(regcomp(&compiled, extended.c_str(), REG_EXTENDED | REG_NOSUB), 0) << pattern;
    const bool matches = regexec(&compiled, text.c_str(), 0, nullptr, 0) == 0;
    regfree(&compiled);
    return matches;
}

// Checks one default against the rules its own element declares; returns the
// problems found, empty when the default is acceptable.
std::string DefaultProblems(pugi::xml_node field)
{
    const std::string type = field.attribute("type").value();
    const pugi::xml_attribute value = field.attribute("value");
    if (!value)
        return ""; // some replies and text parameters have no default
    const std::string text = value.value();
    std::string problems;
    double number = 0;
    if (type == "bool")
    {
        static const std::set<std::string> kSpellings = {"true", "false", "TRUE", "FALSE", "0"};
        if (!kSpellings.contains(text))
            problems += "bool default '" + text + "'; ";
    }
    else if (type == "int" || type == "double")
    {
        char* end = nullptr;
        number = type == "int" ? static_cast<double>(std::strtol(text.c_str(), &end, 10))
                               : std::strtod(text.c_str(), &end);
        if (text.empty() || *end != '\0')
            problems += "not a number: '" + text + "'; ";
        if (pugi::xml_attribute min = field.attribute("min"); min && number < min.as_double())
            problems += "below min; ";
        if (pugi::xml_attribute max = field.attribute("max"); max && number > max.as_double())
            problems += "above max; ";
    }
    else
    {
        const int width = FieldWidth(type);
        if (width > 0 && static_cast<int>(text.size()) > width - 1)
            problems += "does not fit " + type + "; ";
        if (pugi::xml_attribute regex = field.attribute("regex"))
        {
            if (!MatchesPattern(text, regex.value()))
                problems += "does not match " + std::string(regex.value()) + "; ";
            if (std::string(field.attribute("errmsg").value()).empty())
                problems += "pattern without message; ";
        }
    }
    if (pugi::xml_node choices = field.child("enum"))
    {
        bool listed = false;
        for (pugi::xml_node item : choices.children("item"))
            listed = listed || text == item.attribute("value").value();
        if (!listed)
            problems += "not among the choices; ";
    }
    return problems;
}

TEST_F(DefinitionDocument, EveryDefaultSatisfiesItsOwnRules)
{
    int checked = 0;
    auto check = [&](pugi::xml_node owner, const char* element)
    {
        for (pugi::xml_node field : owner.children(element))
        {
            EXPECT_EQ(DefaultProblems(field), "")
                << owner.attribute("id").value() << "." << field.attribute("id").value();
            ++checked;
        }
    };
    for (const char* list : {"ProvidedFunctions", "RequiredFunctions"})
        for (pugi::xml_node function : Block().child(list).children("Function"))
        {
            check(function, "Parameter");
            check(function, "Reply");
        }
    check(Block().child("DeviceParameter"), "Parameter");
    EXPECT_GT(checked, 150);
}

TEST(DefinitionDocumentRules, RejectsDefaultsThatBreakTheirRules)
{
    // The checker itself, on defaults the document must never contain.
    const char* broken[] = {
        R"(<Parameter type="int" value="30" min="0" max="20"/>)",
        R"(<Parameter type="double" value="0.5" min="1"/>)",
        R"(<Parameter type="double" value="1e"/>)",
        R"(<Parameter type="bool" value="yes"/>)",
        R"(<Parameter type="char[SHORTNAMELENGTH]" value="123456789012345678901234567890"/>)",
        R"(<Parameter type="char[SHORTNAMELENGTH]" value="10.0.0" regex="^\d+\.\d+\.\d+\.\d+$" errmsg="x"/>)",
        R"(<Parameter type="char[SHORTNAMELENGTH]" value="X"><enum><item value="Y">Y</item></enum></Parameter>)",
    };
    for (const char* xml : broken)
    {
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(xml)) << xml;
        EXPECT_NE(DefaultProblems(doc.first_child()), "") << xml;
    }
}

} // namespace
