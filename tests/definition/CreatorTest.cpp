// Record creators, field access and the typed call wrappers.
#include "tests/definition/DefinitionFixture.h"

#include "common/Exceptions.h"

#include <cstring>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace TM_B_DeviceTMAnalyzer::Testing
{
namespace
{

class Creators : public DefinitionTest
{
protected:
    void SetContext()
    {
        block->SetContextWord0(11);
        block->SetContextWord1(0xDEADBEEF);
        block->SetContextWord2(33);
        block->SetContextByte(0x7F);
        block->SetContextWord3(44);
    }
    static void ExpectContext(const void* payload, std::int32_t recordSize)
    {
        const auto header = HeaderOf(payload);
        EXPECT_EQ(header.contextWord0, 11u);
        EXPECT_EQ(header.contextWord1, 0xDEADBEEFu);
        EXPECT_EQ(header.contextWord2, 33u);
        EXPECT_EQ(header.contextByte, 0x7F);
        EXPECT_EQ(header.contextWord3, 44u);
        EXPECT_EQ(header.recordSize, recordSize);
        EXPECT_EQ(header.reservedWord, -1);
    }
};

TEST_F(Creators, EveryKindOfRecordCarriesTheBlocksContextValues)
{
    SetContext();
    ExpectContext(block
                      ->CreateInitTypePtr(true, "TCPIP::10.0.0.2::hislip0", false, true, false,
                                          "10.0.0.3", 10, 29.5, 23.5, "E10")
                      .get(),
                  589);
    ExpectContext(block->CreateOpenTypePtr().get(), 26);
    ExpectContext(block->CreateReplyInitTypePtr("abc").get(), 30);
    ExpectContext(block->CreateReplyCheckErrorsTypePtr("none").get(), 55);
    ExpectContext(block->CreateReplySCPIWriteTypePtr(-5).get(), 29);
    ExpectContext(block->CreateReplyMeasureEvmTypePtr(1.5).get(), 33);
    ExpectContext(block->CreateReplyCheckOptionTypePtr(true).get(), 26);
    ExpectContext(block->CreateReplyOpenTypePtr().get(), 26);
    ExpectContext(block->CreateReplyCheckBlockTypePtr(true, "ok").get(), 281);
    ExpectContext(block->CreateReplyCatchTypePtr().get(), 26);
    ExpectContext(block->CreateGetSigGenSettingsTypePtr().get(), 26);
}

TEST_F(Creators, FieldsReadBackAtTheirOffsets)
{
    const InitTypePtr init = block->CreateInitTypePtr(true, "TCPIP::10.0.0.2::hislip0", false, true,
                                                      true, "10.0.0.3", -10, 29.5, 23.5, "E10");
    EXPECT_TRUE(init->GetForceScpi());
    EXPECT_EQ(init->GetVisaResource(), "TCPIP::10.0.0.2::hislip0");
    EXPECT_FALSE(init->GetElectricalStepAttenuatorAvailable());
    EXPECT_TRUE(init->GetPreamplifierAvailable());
    EXPECT_TRUE(init->GetDisplayUpdate());
    EXPECT_EQ(init->GetIpAddressSigGen(), "10.0.0.3");
    EXPECT_EQ(init->GetRfAttenuation(), -10);
    EXPECT_EQ(init->GetRefLevel(), 29.5);
    EXPECT_EQ(init->GetRefLevelOffset(), 23.5);
    EXPECT_EQ(init->GetRefOsc(), "E10");

    // The bytes themselves, little-endian at the table offsets.
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(init.get());
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[257], 1);
    std::int32_t attenuation;
    std::memcpy(&attenuation, bytes + 514, 4);
    EXPECT_EQ(attenuation, -10);
    double refLevel;
    std::memcpy(&refLevel, bytes + 518, 8);
    EXPECT_EQ(refLevel, 29.5);
}

TEST_F(Creators, LongTextsAreCutToTheirFieldsAndNeighboursStayPut)
{
    const std::string resource(300, 'r');
    const InitTypePtr init = block->CreateInitTypePtr(false, resource.c_str(), true, false, false,
                                                      "", 0, 0, 0, std::string(40, 'o').c_str());
    EXPECT_EQ(init->GetVisaResource(), std::string(254, 'r'));
    EXPECT_EQ(reinterpret_cast<const char*>(init.get())[255], '\0');
    EXPECT_TRUE(init->GetElectricalStepAttenuatorAvailable());
    EXPECT_EQ(init->GetRefOsc(), std::string(29, 'o'));
}

TEST_F(Creators, NullTextArgumentsAreRefusedBeforeAnythingIsAllocated)
{
    EXPECT_THROW(block->CreateSCPIQueryTypePtr(nullptr), std::invalid_argument);
    EXPECT_THROW(block->CreateReplyCheckErrorsTypePtr(nullptr), std::invalid_argument);
    EXPECT_THROW(block->SetQ27AcqMode(nullptr), std::invalid_argument);
    EXPECT_TRUE(block->calls.empty());
}

TEST_F(Creators, TextRepliesHoldTheFormattedTextATerminatorAndOneByte)
{
    const ReplyInitTypePtr abc = block->CreateReplyInitTypePtr("abc");
    EXPECT_EQ(HeaderOf(abc.get()).recordSize, 30);
    EXPECT_EQ(std::memcmp(abc.get(), "abc", 4), 0);
    EXPECT_EQ(abc->GetReplyMessage(), "abc");

    const ReplyInitTypePtr empty = block->CreateReplyInitTypePtr("%s", "");
    EXPECT_EQ(HeaderOf(empty.get()).recordSize, 27);
    EXPECT_EQ(empty->ReplyMessage[0], '\0');

    const ReplySCPIQueryTypePtr formatted =
        block->CreateReplySCPIQueryTypePtr("%s=%d %.2f", "level", 42, 1.5);
    EXPECT_EQ(formatted->GetReplyMessage(), "level=42 1.50");
    EXPECT_EQ(HeaderOf(formatted.get()).recordSize, 13 + 27);

    // Longer than any fixed field: the text reply is not cut.
    const std::string longText(5000, 'x');
    const ReplyPrintIdentityTypePtr big =
        block->CreateReplyPrintIdentityTypePtr("%s", longText.c_str());
    EXPECT_EQ(big->GetReplyMessage(), longText);
}

TEST_F(Creators, TextFieldWithoutTerminatorIsReadUpToItsCapacityOnly)
{
    RawRecord raw(sizeof(SetModelOrderType));
    std::memset(raw.Bytes(), 'A', 30);
    std::memset(raw.Bytes() + 30, 'B', 30);
    const auto* record = static_cast<const SetModelOrderType*>(raw.payload);
    EXPECT_EQ(record->GetAmAmOrder(), std::string(30, 'A'));
    EXPECT_EQ(record->GetAmPmOrder(), std::string(30, 'B'));

    // A text reply whose payload lacks the terminator: bounded by its record size.
    RawRecord reply(4);
    std::memcpy(reply.Bytes(), "wxyz", 4);
    EXPECT_EQ(static_cast<const ReplyInitType*>(reply.payload)->GetReplyMessage(), "wxyz");
}

TEST_F(Creators, BoolFieldsOfForeignRecordsReadAnyNonZeroByteAsTrue)
{
    RawRecord raw(sizeof(SaveTraceType));
    raw.Bytes()[0] = 2;
    raw.Bytes()[1] = 0;
    const auto* record = static_cast<const SaveTraceType*>(raw.payload);
    EXPECT_TRUE(record->GetAMAM());
    EXPECT_FALSE(record->GetAMPM());
}

TEST_F(Creators, CheckBlockReplyCutsItsMessage)
{
    const auto reply = block->CreateReplyCheckBlockTypePtr(true, std::string(300, 'm').c_str());
    EXPECT_TRUE(RecordFields::ReadBool(reply.get(), 0));
    EXPECT_EQ(RecordFields::ReadText(reply.get(), 1, 255), std::string(254, 'm'));
}

TEST_F(Creators, WrapperRunsTheBlockFunctionInProcessWithoutLogOrReply)
{
    std::string seen;
    block->onCall = [&](const std::string& id, const void* parameter)
    {
        seen = id + ":" + static_cast<const SetQ27AcqModeType*>(parameter)->GetQ27AcqMode();
        EXPECT_EQ(HeaderOf(parameter).recordSize, 55);
    };
    const ReplySetQ27AcqModeTypePtr reply = block->SetQ27AcqMode("NotValid");
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(seen, "SetQ27AcqMode:NotValid");
    EXPECT_EQ(runtime->CountOf("SendLogConsole"), 0u);
    EXPECT_EQ(runtime->CountOf("SendReplyMsgData"), 0u);
}

TEST_F(Creators, WrapperPassesEveryArgumentIntoTheRecord)
{
    block->onCall = [&](const std::string&, const void* parameter)
    {
        const auto* p = static_cast<const ExecuteQ27Type*>(parameter);
        EXPECT_TRUE(p->GetUpdateSigGen());
        EXPECT_EQ(p->GetFrequency(), 1920.0);
        EXPECT_EQ(p->GetQ27TrigDelay(), -1.0);
        EXPECT_FALSE(p->GetSGArbEnabled());
        EXPECT_EQ(p->GetDpdModelRange(), 30.0);
        EXPECT_EQ(p->GetOutputPath(), "DUT_OUT");
        EXPECT_EQ(p->GetTxStandard(), "LTE10M");
        EXPECT_EQ(p->GetWvName(), "multistd_2");
        EXPECT_EQ(p->GetWvSegName(), "LTE20M100RB");
        EXPECT_EQ(p->GetVgrLevel(), -100.0);
        EXPECT_EQ(p->GetVgrPEP(), -99.5);
    };
    block->ExecuteQ27(true, 1920, -1, false, 0, 0, 0.15, 0, 1, 30, "DUT_OUT", "LTE10M",
                      "multistd_2", "LTE20M100RB", -100, -99.5);
    EXPECT_EQ(block->calls, std::vector<std::string>{"ExecuteQ27"});
}

TEST_F(Creators, WrapperReleasesItsRecordWhenTheBlockFunctionThrows)
{
    // Under ASan a leaked parameter record fails this test.
    block->onCall = [](const std::string&, const void*) { throw std::runtime_error("boom"); };
    EXPECT_THROW(block->SettlingTime(5), std::runtime_error);
}

} // namespace
} // namespace TM_B_DeviceTMAnalyzer::Testing

namespace TM_B_DeviceTMAnalyzer::Testing
{

// The override list that block classes use compiles against the class and
// leaves only the framework operations pure.
class OverrideListBlock : public B_DeviceTMAnalyzerDefinition
{
public:
    using B_DeviceTMAnalyzerDefinition::B_DeviceTMAnalyzerDefinition;
    B_DEVICETMANALYZER_BLOCK_FUNCTION_OVERRIDES
};
static_assert(std::is_abstract_v<OverrideListBlock>);

} // namespace TM_B_DeviceTMAnalyzer::Testing
