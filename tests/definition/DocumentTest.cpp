// The embedded definition document held against the generated class: the
// functions in dispatch order, their parameters and replies in record order
// with matching types, the required function and the device parameters.
#include "tests/definition/DefinitionFixture.h"

#include "blocks/b_devicetmanalyzer/resources/BlockResources.h"

#include <pugixml.hpp>

#include <span>

namespace TM_B_DeviceTMAnalyzer::Testing
{
namespace
{

// Width and kind of each document type, as the record tables define them.
struct TypeRule
{
    const char* type;
    FieldKind kind;
    std::size_t width;
};
constexpr TypeRule kTypeRules[] = {
    {"bool", FieldKind::Bool, 1},
    {"int", FieldKind::Int, 4},
    {"double", FieldKind::Double, 8},
    {"char[SHORTNAMELENGTH]", FieldKind::Text, 30},
    {"char[LONGNAMELENGTH]", FieldKind::Text, 255},
    {"VISA_Resource[LONGNAMELENGTH]", FieldKind::Text, 255},
    {"SCPI_Command[LONGNAMELENGTH]", FieldKind::Text, 255},
    {"RF_Path[LONGNAMELENGTH]", FieldKind::Text, 255},
    {"char[...]", FieldKind::AnyLengthText, 2},
};

const TypeRule* RuleOf(const std::string& type)
{
    for (const TypeRule& rule : kTypeRules)
        if (type == rule.type)
            return &rule;
    return nullptr;
}

class Document : public DefinitionTest
{
protected:
    void SetUp() override
    {
        DefinitionTest::SetUp();
        const std::string_view text = BlockDefinitionDocument();
        ASSERT_GE(text.size(), 3u);
        EXPECT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
        const auto parsed = xml_.load_buffer(text.data(), text.size());
        ASSERT_TRUE(parsed) << parsed.description();
        root_ = xml_.child("Block");
        ASSERT_EQ(std::string(root_.attribute("id").value()), "B_DeviceTMAnalyzer");
    }

    // The document's elements of one kind under a function, against a record.
    static void ExpectRecord(pugi::xml_node function, const char* element, const RecordInfo& record)
    {
        SCOPED_TRACE(record.typeName);
        std::size_t index = 0;
        std::size_t offset = 0;
        for (pugi::xml_node node : function.children(element))
        {
            ASSERT_LT(index, record.fields.size()) << "more " << element << "s than fields";
            const FieldInfo& field = record.fields[index++];
            const std::string id = node.attribute("id").value();
            EXPECT_EQ(id, field.id);
            const TypeRule* rule = RuleOf(node.attribute("type").value());
            ASSERT_NE(rule, nullptr) << id << ": " << node.attribute("type").value();
            EXPECT_EQ(field.kind, rule->kind) << id;
            EXPECT_EQ(field.width, rule->width) << id;
            EXPECT_EQ(field.offset, offset) << id;
            offset += rule->width;
        }
        EXPECT_EQ(index, record.fields.size());
        EXPECT_EQ(record.payloadSize, index == 0 ? 1 : offset);
    }

    pugi::xml_document xml_;
    pugi::xml_node root_;
};

TEST_F(Document, ProvidedFunctionsComeInDispatchOrderWithTheirRecords)
{
    std::vector<std::string> documentOrder;
    std::size_t index = 0;
    for (pugi::xml_node function : root_.child("ProvidedFunctions").children("Function"))
    {
        const std::string id = function.attribute("id").value();
        documentOrder.push_back(id);
        ASSERT_LT(index, std::size(kProvidedFunctions));
        const FunctionInfo& info = kProvidedFunctions[index++];
        EXPECT_EQ(id, info.id);
        ExpectRecord(function, "Parameter", info.parameters);
        ExpectRecord(function, "Reply", info.reply);

        // The dispatch reaches the block function of that id.
        RawRecord record(info.parameters.payloadSize);
        Deliver(id, record.payload, 0);
    }
    EXPECT_EQ(documentOrder.size(), 33u);
    EXPECT_EQ(block->calls, documentOrder);
}

TEST_F(Document, RequiredFunctionMatchesItsRecords)
{
    const pugi::xml_node function = root_.child("RequiredFunctions").child("Function");
    ASSERT_TRUE(function);
    EXPECT_EQ(std::string(function.attribute("id").value()), kRequiredFunctions[0].id);
    ExpectRecord(function, "Parameter", kRequiredFunctions[0].parameters);
    ExpectRecord(function, "Reply", kRequiredFunctions[0].reply);
}

TEST_F(Document, DeviceParametersMatchTheAccessors)
{
    std::size_t index = 0;
    for (pugi::xml_node p : root_.child("DeviceParameter").children("Parameter"))
    {
        ASSERT_LT(index, std::size(kDeviceParameters));
        const DeviceParameterInfo& info = kDeviceParameters[index++];
        EXPECT_EQ(std::string(p.attribute("id").value()), info.id);
        const TypeRule* rule = RuleOf(p.attribute("type").value());
        ASSERT_NE(rule, nullptr);
        EXPECT_EQ(info.kind, rule->kind) << info.id;
        EXPECT_EQ(info.width, rule->width) << info.id;
    }
    EXPECT_EQ(index, 21u);
    EXPECT_EQ(index, std::size(kDeviceParameters));
}

// A parameter's attribute as the document writes it, "" when it has none.
std::string ParameterAttribute(pugi::xml_node root, const char* function, const char* parameter,
                               const char* attribute)
{
    const pugi::xml_node node = root.child("ProvidedFunctions")
                                    .find_child_by_attribute("Function", "id", function)
                                    .find_child_by_attribute("Parameter", "id", parameter);
    return node.attribute(attribute).value();
}

TEST_F(Document, RecordLimitsAndUnitsAreTheDocumentsOwn)
{
    const struct
    {
        const char* function;
        const char* parameter;
        const char* attribute;
        double generated;
    } limits[] = {
        {"SettlingTime", "SettlingTimeMs", "min", SettlingTimeType::kSettlingTimeMsMin},
        {"SettlingTime", "SettlingTimeMs", "max", SettlingTimeType::kSettlingTimeMsMax},
        {"MeasureHarmonics", "Frequency", "min", MeasureHarmonicsType::kFrequencyMin},
        {"MeasureHarmonics", "Frequency", "max", MeasureHarmonicsType::kFrequencyMax},
        {"MeasureHarmonics", "HarmOrder", "min", MeasureHarmonicsType::kHarmOrderMin},
        {"MeasureHarmonics", "HarmOrder", "max", MeasureHarmonicsType::kHarmOrderMax},
        {"Q27Settings", "MeasBandwidthFactor", "min", Q27SettingsType::kMeasBandwidthFactorMin},
    };
    for (const auto& limit : limits)
    {
        SCOPED_TRACE(std::string(limit.function) + " " + limit.parameter + " " + limit.attribute);
        const std::string text =
            ParameterAttribute(root_, limit.function, limit.parameter, limit.attribute);
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(std::stod(text), limit.generated);
    }
    EXPECT_STREQ(SettlingTimeType::kSettlingTimeMsUnit,
                 ParameterAttribute(root_, "SettlingTime", "SettlingTimeMs", "unit").c_str());
    EXPECT_STREQ(MeasureHarmonicsType::kFrequencyUnit,
                 ParameterAttribute(root_, "MeasureHarmonics", "Frequency", "unit").c_str());
}

TEST_F(Document, PortsAreTheBlocksOwn)
{
    EXPECT_EQ(std::string(root_.child("Ports").child("InPort").attribute("id").value()),
              kInPortName);
    EXPECT_EQ(std::string(root_.child("Ports").child("OutPort").attribute("id").value()),
              kOutPortName);
}

} // namespace
} // namespace TM_B_DeviceTMAnalyzer::Testing
