// The shared reader of definition documents, on the block's own document and
// on small documents that show one rule each.
#include "toolkit/document/BlockDocument.h"
#include "runtime/procedure/BlockCatalogue.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace
{

using namespace Tollmark::Varnock::Toolkit::Document;

std::string BlockDocumentText()
{
    std::ifstream in(VARNOCK_DEFINITION_DOCUMENT, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

const FieldEntry& FieldNamed(const std::vector<FieldEntry>& fields, const std::string& id)
{
    for (const FieldEntry& f : fields)
        if (f.id == id)
            return f;
    throw std::out_of_range(id);
}

TEST(BlockDocument, ReadsEveryPartOfTheBlocksDocument)
{
    const BlockDocument document = ReadBlockDocument(BlockDocumentText());
    EXPECT_EQ(document.blockId, "B_DeviceTMAnalyzer");
    EXPECT_EQ(document.inPort, "TMAnalyzerControl");
    EXPECT_EQ(document.outPort, "TMAnalyzerOutPort");
    EXPECT_EQ(document.provided.size(), 33u);
    ASSERT_EQ(document.required.size(), 1u);
    EXPECT_EQ(document.required[0].id, "GetSigGenSettings");
    EXPECT_EQ(document.deviceParameters.size(), 21u);
    ASSERT_EQ(document.devicePorts.size(), 7u);
    EXPECT_EQ(document.devicePorts[0].id, "RF_IN");
    EXPECT_EQ(document.devicePorts[0].direction, "in");
    ASSERT_EQ(document.results.size(), 27u);
    EXPECT_EQ(document.results[1].id, "Demodulated EVM");
    EXPECT_EQ(document.results[1].kind, "timing");

    const FunctionEntry& init = document.provided.front();
    EXPECT_EQ(init.id, "Init");
    EXPECT_EQ(init.line, 12);
    EXPECT_EQ(init.description, "Initialization activities for this block.");
    EXPECT_EQ(init.details.rfind("Initialization activities for this block:", 0), 0u);
    ASSERT_EQ(init.replies.size(), 1u);
    EXPECT_EQ(init.replies[0].type, "char[...]");
    EXPECT_EQ(init.parameters.front().id, "ForceScpi"); // record order

    const FieldEntry& ip = FieldNamed(init.parameters, "IpAddressSigGen");
    EXPECT_EQ(ip.pattern, "^\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}$");
    EXPECT_EQ(ip.patternMessage, "IP address required");
    const FieldEntry& level = FieldNamed(init.parameters, "RefLevel");
    EXPECT_EQ(level.unit, "dBm");
    EXPECT_EQ(level.defaultValue, "29.5");
    EXPECT_EQ(level.stringFormat, "%.2f");
    const FieldEntry& osc = FieldNamed(init.parameters, "RefOsc");
    ASSERT_EQ(osc.choices.size(), 2u);
    EXPECT_EQ(osc.choices[1].value, "E10");
    EXPECT_EQ(osc.choices[1].label, "External 10MHz");
}

TEST(BlockDocument, KeepsAbsentAttributesApartFromEmptyOnes)
{
    const BlockDocument document = ReadBlockDocument(
        "<Block id=\"B\"><ProvidedFunctions><Function id=\"F\">"
        "<Parameter id=\"A\" type=\"int\" value=\"\" min=\"-3\"/><Parameter id=\"B\"/>"
        "</Function></ProvidedFunctions></Block>");
    const FieldEntry& a = document.provided[0].parameters[0];
    const FieldEntry& b = document.provided[0].parameters[1];
    EXPECT_EQ(a.defaultValue, "");
    EXPECT_EQ(a.min, "-3");
    EXPECT_FALSE(a.max);
    EXPECT_TRUE(a.hasType);
    EXPECT_FALSE(b.defaultValue);
    EXPECT_FALSE(b.hasType);
    EXPECT_TRUE(document.inPort.empty());
}

TEST(BlockDocument, RefusesWhatIsNoBlockDocumentWithTheLine)
{
    const struct
    {
        const char* text;
        int line;
        const char* message;
    } cases[] = {
        {"<Block id=\"B\">\n<Ports>\n</Block>", 3, "not a well-formed document: "},
        {"<Other/>", 0, "the root element must be Block"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        try
        {
            ReadBlockDocument(c.text);
            ADD_FAILURE() << "accepted";
        }
        catch (const DocumentError& e)
        {
            EXPECT_EQ(e.Line(), c.line);
            EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
        }
    }
}

TEST(BlockCatalogue, TakesTheBlocksPortsFromItsDocument)
{
    const auto catalogue = Tollmark::Varnock::Runtime::BlockCatalogue::Parse(
        "<Block id=\"B_Other\"><Ports><InPort id=\"Control\"/><OutPort id=\"Out\"/></Ports>"
        "<ProvidedFunctions><Function id=\"F\"/></ProvidedFunctions></Block>");
    EXPECT_EQ(catalogue.InPort(), "Control");
    EXPECT_EQ(catalogue.OutPort(), "Out");
    EXPECT_EQ(catalogue.Document().provided.at(0).id, "F");
}

} // namespace
