// The analyzer's settings: one row each with its pattern, unit, default,
// limits, the option it needs and the rule it checks a value against. A
// setting is stored by the generic command form and answered by the generic
// query; settings whose command does more than store have handlers in
// Commands.cpp and AmplifierApp.cpp.

#include "sim/model/CommandBuilder.h"
#include "sim/model/ValueRules.h"

#include <arpa/inet.h>

namespace Tollmark::Varnock::Sim
{
namespace
{
// The reference level may lie from -130 dBm to +30 dBm, shifted by the offset.
bool ReferenceLevelInRange(const Instrument& instrument, Context& ctx, const Invocation& inv,
                           const Value& value)
{
    const double offset = instrument.Number(kReferenceLevelOffset);
    const double v = std::get<double>(value);
    if (v < -130 + offset || v > 30 + offset)
    {
        ctx.Error(DataOutOfRange, inv.unit.params[0].text + " with offset " + FormatNumber(offset));
        return false;
    }
    return true;
}

// Trigger inputs: EXT on every family, EXT2 on ZR9 and ZR6, EXT3 on ZR9 only.
bool TriggerInputPresent(const Instrument& instrument, Context& ctx, const Invocation&,
                         const Value& value)
{
    const std::string& input = std::get<std::string>(value);
    const std::string& family = instrument.Config().family;
    if ((input == "EXT3" && family != "ZR9") || (input == "EXT2" && family == "ZR4"))
    {
        ctx.Error(IllegalParameterValue, input + " not available on " + family);
        return false;
    }
    return true;
}

bool Ipv4Address(const Instrument&, Context& ctx, const Invocation&, const Value& value)
{
    const std::string& address = std::get<std::string>(value);
    in_addr parsed{};
    if (::inet_pton(AF_INET, address.c_str(), &parsed) != 1)
    {
        ctx.Error(IllegalParameterValue, "not an IPv4 address: " + address);
        return false;
    }
    return true;
}

// Model orders: "N" or "A-B", the AM/AM model from order 1, AM/PM from 0.
template <int Lowest>
bool ModelOrder(const Instrument&, Context& ctx, const Invocation&, const Value& value)
{
    const std::string& order = std::get<std::string>(value);
    const auto range = Predistorter::ParseOrder(order);
    if (!range || range->first < Lowest)
    {
        ctx.Error(IllegalParameterValue, "model order '" + order + "'");
        return false;
    }
    return true;
}

enum class Scale
{
    Absolute,
    OfMaxFrequency, // default and limits are fractions of the family's top frequency
};

struct SettingRow
{
    std::string_view pattern;
    ValueSpec value;
    std::string_view option; // the option the setting needs, empty: none
    ValueCheck check = nullptr;
    Scale scale = Scale::Absolute;
};

const SettingRow kSettingRows[] = {
    {"SYSTem:DISPlay:UPDate", Global(Flag(false)), {}},
    {"SYSTem:ERRor:DISPlay", Global(Flag(false)), {}},
    {"[SENSe]:ROSCillator:SOURce",
     Global(Pick({"INTernal", "EXTernal", "E10", "E100", "EAUTo"}, "INTernal")),
     {}},
    {"FORMat:BORDer", Global(Pick({"NORMal", "SWAPped"}, "SWAPped")), {}},
    {"INPut:ATTenuation:AUTO", Flag(true), {}},
    {"INPut:EATT", Num(Unit::Decibel, 0, 0, 30), "H32"},
    {"INPut:EATT:STATe", Flag(false), "H32"},
    {"INPut:EATT:AUTO", Flag(true), "H32"},
    {"INPut:GAIN:STATe", Flag(false), "H31"},
    {"INPut:COUPling", Pick({"AC", "DC"}, "AC"), {}},
    {"INPut:IMPedance", Steps(Num(Unit::Ohm, 50, 50, 75), {50, 75}, "50 or 75"), {}},
    {"INPut:SELect:BBANalog", Flag(false), {}},
    {"INPut:IQ:FULLscale:LEVel", Num(Unit::Volt, 1, 0.25, 5.66), {}},
    {kReferenceLevelOffset, PerChannel(Num(Unit::Decibel, 0, -200, 200)), {}},
    {kReferenceLevel, PerChannel(Num(Unit::Decibel, 0)), {}, ReferenceLevelInRange},
    {"[SENSe]:FREQuency:CENTer", Num(Unit::Hertz, 0.5, 0, 1), {}, nullptr, Scale::OfMaxFrequency},
    {"[SENSe]:FREQuency:SPAN", Num(Unit::Hertz, 1, 0, 1), {}, nullptr, Scale::OfMaxFrequency},
    {"[SENSe]:BANDwidth[:RESolution]", Num(Unit::Hertz, 3e6, 1, 50e6), {}},
    {"[SENSe]:SWEep:TYPE", Pick({"AUTO", "SWEep", "FFT"}, "AUTO"), {}},
    {"[SENSe]:SWEep:POINts", Num(Unit::None, 1001, 101, 100001), {}},
    {"[SENSe]:SWEep:TIME:AUTO", Flag(true), {}},
    {"[SENSe]:SWEep:OPTimize", Pick({"SPEed", "DYNamic", "AUTO"}, "AUTO"), {}},
    {"[SENSe]:DETector<1-6>[:FUNCtion]",
     Pick({"APEak", "NEGative", "POSitive", "SAMPle", "RMS", "AVERage", "QPEak"}, "APEak"),
     {}},
    {"[SENSe]:POWer:ACHannel:REFerence:TXCHannel:MANual", Num(Unit::None, 1, 1, 18), {}},
    {"[SENSe]:POWer:ACHannel:ACPairs", Num(Unit::None, 1, 0, 12), {}},
    {"[SENSe]:POWer:ACHannel:TXCHannel:COUNt", Num(Unit::None, 1, 1, 18), {}},
    {"[SENSe]:POWer:ACHannel:BANDwidth[:CHANnel<1-18>]", Num(Unit::Hertz, 3.84e6, 100, 1e9), {}},
    {"[SENSe]:POWer:ACHannel:BANDwidth:ACHannel", Num(Unit::Hertz, 3.84e6, 100, 1e9), {}},
    {"[SENSe]:POWer:ACHannel:BANDwidth:ALTernate<1-11>", Num(Unit::Hertz, 3.84e6, 100, 1e9), {}},
    {"[SENSe]:POWer:ACHannel:SPACing[:ACHannel]", Num(Unit::Hertz, 5e6, 100, 2e9), {}},
    {"[SENSe]:POWer:ACHannel:SPACing:ALTernate<1-11>", Num(Unit::Hertz, 10e6, 100, 2e9), {}},
    {"[SENSe]:POWer:ACHannel:FILTer[:STATe]:CHANnel<1-18>", Flag(false), {}},
    {"[SENSe]:POWer:ACHannel:FILTer[:STATe]:ACHannel", Flag(false), {}},
    {"[SENSe]:POWer:ACHannel:FILTer[:STATe]:ALTernate<1-11>", Flag(false), {}},
    {"[SENSe]:POWer:ACHannel:AABW", Flag(true), {}},
    {"[SENSe][:LTE]:FRAMe:COUNt:AUTO", Flag(true), {}},
    {"[SENSe][:LTE]:FRAMe:COUNt:STATe", Flag(false), {}},
    {"[SENSe][:LTE]:FRAMe:COUNt", Num(Unit::None, 1, 1, 1000), {}},
    {"[SENSe][:LTE]:UL:DEMod:ACON", Pick({"OFF", "ON", "ALL"}, "ON"), {}},
    {"[SENSe]:CDPower:SMODe", Pick({"AUX", "IQ", "OFF"}, "OFF"), {}},
    {"[SENSe]:CDPower:LCODe:I", Text("#H0"), {}},
    {"[SENSe]:CDPower:LCODe:Q", Text("#H0"), {}},
    {"[SENSe]:CDPower:BASE", Pick({"SLOT", "FRAMe"}, "SLOT"), {}},
    {"CALCulate<1-16>:MARKer<1-16>:FUNCtion:POWer<1-16>:SELect",
     Pick({"ACPower", "MCACpower", "CPOWer", "OBWidth", "CN", "CN0", "OFF"}, "OFF"),
     {}},
    {"CALCulate<1-16>:MARKer<1-16>:FUNCtion:POWer<1-16>:PRESet", Text(), {}},
    {"INITiate<1-4>:CONTinuous", Flag(true), {}},
    {"TRIGger<1-4>[:SEQuence]:SOURce",
     Pick({"IMMediate", "EXTernal", "EXT2", "EXT3", "IFPower", "RFPower", "VIDeo"}, "IMMediate"),
     {},
     TriggerInputPresent},
    {"TRIGger<1-4>[:SEQuence]:HOLDoff[:TIME]", Num(Unit::Second, 0, -10, 10), {}},
    {"TRACe<1-16>:IQ:SRATe", Num(Unit::Hertz, 32e6, 100, 600e6), {}},
    {"TRACe<1-16>:IQ:SRATe:AUTO", Flag(true), {}},
    {"TRACe<1-16>:IQ:BWIDth", Num(Unit::Hertz, 40e6, 1e3, 2e9), {}},
    {"TRACe<1-16>:IQ:WBANd[:STATe]", Flag(false), {}},
    // Wideband I/Q: the maximum bandwidth is one of the hardware's steps.
    {"TRACe<1-16>:IQ:WBANd:MBWidth",
     Steps(Num(Unit::Hertz, 160e6, 40e6, 500e6), {40e6, 80e6, 160e6, 320e6, 500e6},
           "40, 80, 160, 320 or 500 MHz"),
     {}},
    {"CONFigure:GENerator:FREQuency:CENTer:SYNC", Flag(true), {}},
    {"CONFigure:GENerator:IPConnection:ADDRess", Text(), {}, Ipv4Address},
    {"CONFigure:GENerator:POWer:LEVel", Num(Unit::Decibel, -10, -145, 30), {}},
    {"CONFigure:SYNC:CONFidence", Num(Unit::None, 85, 0, 100), {}},
    {"CONFigure:SYNC:STATe", Flag(true), {}},
    {"CONFigure:SYNC:DOMain", Pick({"IQD", "MAGD"}, "IQD"), {}},
    {"CONFigure:PAE:ICHannel:RESistance", Num(Unit::Ohm, 1, 1e-6, 1e6), {}},
    {"CONFigure:PAE:ICHannel:OFFSet", Num(Unit::Volt, 0, -10, 10), {}},
    {"CONFigure:PAE:ICHannel:MULTiplier", Num(Unit::None, 1, -1e6, 1e6), {}},
    {"CONFigure:PAE:QCHannel:OFFSet", Num(Unit::Volt, 0, -10, 10), {}},
    {"CONFigure:PAE:QCHannel:MULTiplier", Num(Unit::None, 1, -1e6, 1e6), {}},
    {"CONFigure:PSWeep:STATe", Flag(false), {}},
    {"CONFigure:PSWeep:X:SETTing", Pick({"DELay", "FREQuency", "LEVel"}, "DELay"), {}},
    {"CONFigure:PSWeep:X:STARt", Num(Unit::None, 0), {}},
    {"CONFigure:PSWeep:X:STOP", Num(Unit::None, 0), {}},
    {"CONFigure:PSWeep:X:STEP", Num(Unit::None, 0), {}},
    {"CONFigure:PSWeep:Y:STATe", Flag(false), {}},
    {"CONFigure:PSWeep:Y:SETTing", Pick({"DELay", "FREQuency", "LEVel"}, "FREQuency"), {}},
    {"CONFigure:PSWeep:Y:STARt", Num(Unit::None, 0), {}},
    {"CONFigure:PSWeep:Y:STOP", Num(Unit::None, 0), {}},
    {"CONFigure:PSWeep:Y:STEP", Num(Unit::None, 0), {}},
    {"CONFigure:PSWeep:Z<1-2>:RESult",
     Pick({"GAIN", "AMW", "PAE", "EVM", "ACLR", "POUT"}, "GAIN"),
     {}},
    {"CONFigure:MODeling:LRANge", Num(Unit::Decibel, 30, 1, 100), {}},
    {"CONFigure:MODeling:AMAM:ORDer", Text("1-9"), {}, ModelOrder<1>},
    {"CONFigure:MODeling:AMPM:ORDer", Text("0-7"), {}, ModelOrder<0>},
    {"CONFigure:MODeling:SEQuence", Pick({"PMFirst", "AMFirst"}, "PMFirst"), {}},
    {"CONFigure:DPD:TRADeoff", Num(Unit::Percent, 0, 0, 100), {}},
    {"CONFigure:DPD:FNAMe", Text(), {}},
    {"CONFigure:ESTimation:FULL", Flag(true), {}},
    {"CONFigure:ESTimation:STARt", Num(Unit::Second, 0, 0, 1), {}},
    {"CONFigure:ESTimation:STOP", Num(Unit::Second, 0.001, 0, 1), {}},
    {"CONFigure:EVALuation:FULL", Flag(true), {}},
    {"CONFigure:EVALuation:STARt", Num(Unit::Second, 0, 0, 1), {}},
    {"CONFigure:EVALuation:STOP", Num(Unit::Second, 0.001, 0, 1), {}},
    {"CONFigure:REFSignal:CWF:ETGenerator:STATe", Flag(false), {}},
    {"CONFigure:REFSignal:CWF:DPIPower", Num(Unit::Decibel, 15, -150, 30), {}},
    {"CONFigure[:LTE]:LDIRection", Pick({"UL", "DL"}, "DL"), {}},
    {"CONFigure[:LTE]:DUPLexing", Pick({"FDD", "TDD"}, "FDD"), {}},
    {"CONFigure[:LTE]:UL:BW",
     Pick({"BW1_40", "BW3_00", "BW5_00", "BW10_00", "BW15_00", "BW20_00"}, "BW10_00"),
     {}},
    {"CONFigure[:LTE]:UL:CSUBframes", Num(Unit::None, 1, 0, 9), {}},
    {"CONFigure[:LTE]:UL:SUBFrame<0-9>:ALLoc<0-110>:MODulation",
     Pick({"QPSK", "QAM16", "QAM64", "QAM256"}, "QPSK"),
     {}},
    {"CONFigure[:LTE]:UL:SUBFrame<0-9>:ALLoc<0-110>:RBOFfset", Num(Unit::None, 0, 0, 99), {}},
    {"CONFigure[:LTE]:UL:SUBFrame<0-9>:ALLoc<0-110>:RBCount", Num(Unit::None, 1, 1, 100), {}},
    {"CONFigure[:LTE]:UL:PUCCh:NORB", Num(Unit::None, 0, 0, 110), {}},
    {"CONFigure:CDPower:MEASurement",
     Pick({"CDPower", "ACLR", "CCDF", "OBWidth", "ESPectrum", "POWer"}, "CDPower"),
     {}},
    {"CONFigure:CDPower:SUBType", Num(Unit::None, 0, 0, 3), {}},
    {"CALibration:AIQ:HATiming[:STATe]", Flag(false), {}},
};

ValueSpec Scaled(const SettingRow& row, double maxFrequency)
{
    ValueSpec s = row.value;
    if (row.scale == Scale::OfMaxFrequency)
    {
        s.initial = std::get<double>(s.initial) * maxFrequency;
        s.min *= maxFrequency;
        s.max *= maxFrequency;
    }
    return s;
}
} // namespace

void CommandBuilder::AddSettings()
{
    for (const SettingRow& row : kSettingRows)
    {
        CommandEntry& e = table.Add(row.pattern, Scaled(row, in.MaxFrequency()));
        if (!row.option.empty())
            e.onSet = NeedsOption(std::string(row.option));
        else if (row.check != nullptr)
            e.onSet = Validated(row.check);
    }
}

} // namespace Tollmark::Varnock::Sim
