// Record layouts against the sizes and offsets of the message-record tables,
// typed here by hand so that a generator fault cannot hide behind itself.
#include "B_DeviceTMAnalyzerDefinition.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace TM_B_DeviceTMAnalyzer
{
namespace
{

namespace Internal = Tollmark::Varnock::Common::Internal;

struct SizeCase
{
    const char* record;
    std::size_t compiled; // sizeof the record type + header
    std::size_t expected; // record size from the tables
};

#define RECORD(type, size)                                                                         \
    SizeCase                                                                                       \
    {                                                                                              \
#type, sizeof(type) + 25, size                                                             \
    }

TEST(RecordLayout, EveryRecordHasItsTableSize)
{
    const SizeCase cases[] = {
        RECORD(InitType, 589),
        RECORD(InitQ27Type, 89),
        RECORD(PrintIdentityType, 26),
        RECORD(OpenType, 26),
        RECORD(CloseType, 26),
        RECORD(ResetType, 26),
        RECORD(SCPIWriteTillDoneType, 380),
        RECORD(SCPIWriteType, 375),
        RECORD(SCPIReadType, 26),
        RECORD(SCPIQueryType, 280),
        RECORD(CheckErrorsType, 26),
        RECORD(ReadErrorQueueType, 26),
        RECORD(LogErrorQueueType, 26),
        RECORD(CopyFilesType, 55),
        RECORD(ReadPxdBType, 26),
        RECORD(Q27SettingsType, 668),
        RECORD(ExecuteQ27Type, 902),
        RECORD(ExecuteQ27WithUpdateType, 374),
        RECORD(ExecuteQ27NoUpdateType, 374),
        RECORD(InitImmType, 26),
        RECORD(CheckOptionType, 55),
        RECORD(SetOutputLossType, 288),
        RECORD(SetQ27AcqModeType, 55),
        RECORD(GetLastQ27AcqModeType, 26),
        RECORD(GetSweepTimeFactorType, 26),
        RECORD(MeasureEvmType, 64),
        RECORD(MeasureHarmonicsType, 322),
        RECORD(AmplitudeSettingsType, 180),
        RECORD(SpectrumACLRType, 327),
        RECORD(SettlingTimeType, 29),
        RECORD(SetModelOrderType, 85),
        RECORD(SaveTraceType, 27),
        RECORD(TransferFileType, 1045),
        // Text replies of any length: the empty text, its terminator, one byte.
        RECORD(ReplyInitType, 27),
        RECORD(ReplyInitQ27Type, 27),
        RECORD(ReplyPrintIdentityType, 27),
        RECORD(ReplySCPIReadType, 27),
        RECORD(ReplySCPIQueryType, 27),
        RECORD(ReplyAmplitudeSettingsType, 27),
        RECORD(ReplyCheckErrorsType, 55),
        RECORD(ReplyGetLastQ27AcqModeType, 55),
        RECORD(ReplySCPIWriteTillDoneType, 29),
        RECORD(ReplySCPIWriteType, 29),
        RECORD(ReplyInitImmType, 29),
        RECORD(ReplyReadErrorQueueType, 29),
        RECORD(ReplyLogErrorQueueType, 29),
        RECORD(ReplyCopyFilesType, 29),
        RECORD(ReplyReadPxdBType, 29),
        RECORD(ReplyQ27SettingsType, 29),
        RECORD(ReplyExecuteQ27Type, 33),
        RECORD(ReplyExecuteQ27WithUpdateType, 33),
        RECORD(ReplyExecuteQ27NoUpdateType, 33),
        RECORD(ReplyGetSweepTimeFactorType, 33),
        RECORD(ReplyMeasureEvmType, 33),
        RECORD(ReplyMeasureHarmonicsType, 33),
        RECORD(ReplyCheckOptionType, 26),
        RECORD(ReplyOpenType, 26),
        RECORD(ReplyCloseType, 26),
        RECORD(ReplyResetType, 26),
        RECORD(ReplySetOutputLossType, 26),
        RECORD(ReplySetQ27AcqModeType, 26),
        RECORD(ReplySpectrumACLRType, 26),
        RECORD(ReplySettlingTimeType, 26),
        RECORD(ReplySetModelOrderType, 26),
        RECORD(ReplySaveTraceType, 26),
        RECORD(ReplyTransferFileType, 26),
        RECORD(Internal::ReplyCheckBlockType, 281),
        RECORD(Internal::ReplyCatchType, 26),
        RECORD(GetSigGenSettingsType, 26),
        RECORD(ReplyGetSigGenSettingsType, 571),
    };
    for (const SizeCase& c : cases)
        EXPECT_EQ(c.compiled, c.expected) << c.record;
}

struct OffsetCase
{
    const char* field;
    std::size_t compiled;
    std::size_t expected;
};

#define AT(type, field, offset)                                                                    \
    OffsetCase                                                                                     \
    {                                                                                              \
#type "::" #field, offsetof(type, field), offset                                           \
    }

// Records with fields at odd offsets, field by field.
TEST(RecordLayout, FieldsSitAtTheirTableOffsets)
{
    const OffsetCase cases[] = {
        AT(InitType, ForceScpi, 0),
        AT(InitType, VisaResource, 1),
        AT(InitType, ElectricalStepAttenuatorAvailable, 256),
        AT(InitType, PreamplifierAvailable, 257),
        AT(InitType, DisplayUpdate, 258),
        AT(InitType, IpAddressSigGen, 259),
        AT(InitType, RfAttenuation, 514),
        AT(InitType, RefLevel, 518),
        AT(InitType, RefLevelOffset, 526),
        AT(InitType, RefOsc, 534),
        AT(InitQ27Type, WidebandOption, 1),
        AT(InitQ27Type, CommonModeOffset, 31),
        AT(InitQ27Type, DevicePreset, 55),
        AT(InitQ27Type, RSenseDut, 56),
        AT(SCPIWriteTillDoneType, TimeoutMsec, 255),
        AT(SCPIWriteTillDoneType, WaitForever, 259),
        AT(SCPIWriteTillDoneType, writeToResults, 260),
        AT(SCPIWriteTillDoneType, resultType, 261),
        AT(SCPIWriteTillDoneType, decimalPlaces, 291),
        AT(SCPIWriteTillDoneType, resultHeader, 295),
        AT(SCPIWriteTillDoneType, resultUnit, 325),
        AT(SCPIWriteType, decimalPlaces, 286),
        AT(SCPIWriteType, resultUnit, 320),
        AT(Q27SettingsType, ModellingSequence, 64),
        AT(Q27SettingsType, OutputPath, 94),
        AT(Q27SettingsType, TxStandard, 349),
        AT(Q27SettingsType, Waveform, 379),
        AT(Q27SettingsType, EutraAclr2, 634),
        AT(Q27SettingsType, MeasBandwidthFactor, 635),
        AT(ExecuteQ27Type, Frequency, 1),
        AT(ExecuteQ27Type, SGArbEnabled, 17),
        AT(ExecuteQ27Type, DpdLinTradeoff, 18),
        AT(ExecuteQ27Type, DpdModelRange, 58),
        AT(ExecuteQ27Type, OutputPath, 66),
        AT(ExecuteQ27Type, TxStandard, 321),
        AT(ExecuteQ27Type, WvName, 351),
        AT(ExecuteQ27Type, WvSegName, 606),
        AT(ExecuteQ27Type, VgrLevel, 861),
        AT(ExecuteQ27Type, VgrPEP, 869),
        AT(ExecuteQ27WithUpdateType, TxStandard, 319),
        AT(ExecuteQ27NoUpdateType, OutputPath, 64),
        AT(SetOutputLossType, Frequency, 255),
        AT(MeasureEvmType, Frequency, 1),
        AT(MeasureEvmType, TxStandard, 9),
        AT(MeasureHarmonicsType, HarmOrder, 8),
        AT(MeasureHarmonicsType, TxStandard, 12),
        AT(MeasureHarmonicsType, OutputPath, 42),
        AT(AmplitudeSettingsType, MechAtt, 1),
        AT(AmplitudeSettingsType, MechAttVal, 2),
        AT(AmplitudeSettingsType, ElecAtt, 10),
        AT(AmplitudeSettingsType, ElecAttVal, 40),
        AT(AmplitudeSettingsType, LvlOff, 48),
        AT(AmplitudeSettingsType, LvlOffVal, 49),
        AT(AmplitudeSettingsType, RefLvl, 57),
        AT(AmplitudeSettingsType, RefLvlVal, 87),
        AT(AmplitudeSettingsType, InputCoupling, 95),
        AT(AmplitudeSettingsType, Preamp, 125),
        AT(SpectrumACLRType, TxStandard, 1),
        AT(SpectrumACLRType, Frequency, 31),
        AT(SpectrumACLRType, SweepTimeMs, 39),
        AT(SpectrumACLRType, OutputPath, 47),
        AT(SetModelOrderType, AmPmOrder, 30),
        AT(SaveTraceType, AMPM, 1),
        AT(TransferFileType, inputName, 255),
        AT(TransferFileType, outputPath, 510),
        AT(TransferFileType, outputName, 765),
        AT(ReplyGetSigGenSettingsType, TMGeneratorPep, 8),
        AT(ReplyGetSigGenSettingsType, WvName, 16),
        AT(ReplyGetSigGenSettingsType, WvSegName, 271),
        AT(ReplyGetSigGenSettingsType, WvPulseLevel, 526),
        AT(ReplyGetSigGenSettingsType, WvCrestFactor, 534),
        AT(ReplyGetSigGenSettingsType, SigGenArbEnabled, 542),
        AT(ReplyGetSigGenSettingsType, DpdOnOff, 543),
        AT(ReplyGetSigGenSettingsType, EnvelopeState, 544),
        AT(ReplyGetSigGenSettingsType, AnalogEnvelopeOutputState, 545),
    };
    for (const OffsetCase& c : cases)
        EXPECT_EQ(c.compiled, c.expected) << c.field;
}

} // namespace
} // namespace TM_B_DeviceTMAnalyzer
