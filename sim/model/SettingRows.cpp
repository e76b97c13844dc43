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
bool referenceLevelInRange(const Instrument& instrument, Context& ctx, const Invocation& inv,
                           const Value& value)
{
    const double offset = instrument.number(kReferenceLevelOffset);
    const double v = std::get<double>(value);
    if (v < -130 + offset || v > 30 + offset)
    {
        ctx.error(DataOutOfRange, inv.unit.params[0].text + " with offset " + formatNumber(offset));
        return false;
    }
    return true;
}

// Trigger inputs: EXT on every family, EXT2 on ZR9 and ZR6, EXT3 on ZR9 only.
bool triggerInputPresent(const Instrument& instrument, Context& ctx, const Invocation&,
                         const Value& value)
{
    const std::string& input = std::get<std::string>(value);
    const std::string& family = instrument.config().family;
    if ((input == "EXT3" && family != "ZR9") || (input == "EXT2" && family == "ZR4"))
    {
        ctx.error(IllegalParameterValue, input + " not available on " + family);
        return false;
    }
    return true;
}

bool ipv4Address(const Instrument&, Context& ctx, const Invocation&, const Value& value)
{
    const std::string& address = std::get<std::string>(value);
    in_addr parsed{};
    if (::inet_pton(AF_INET, address.c_str(), &parsed) != 1)
    {
        ctx.error(IllegalParameterValue, "not an IPv4 address: " + address);
        return false;
    }
    return true;
}

// Model orders: "N" or "A-B", the AM/AM model from order 1, AM/PM from 0.
template <int lowest>
bool modelOrder(const Instrument&, Context& ctx, const Invocation&, const Value& value)
{
    const std::string& order = std::get<std::string>(value);
    const auto range = Predistorter::parseOrder(order);
    if (!range || range->first < lowest)
    {
        ctx.error(IllegalParameterValue, "model order '" + order + "'");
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
    {"SYSTem:DISPlay:UPDate", global(flag(false)), {}},
    {"SYSTem:ERRor:DISPlay", global(flag(false)), {}},
    {"[SENSe]:ROSCillator:SOURce",
     global(pick({"INTernal", "EXTernal", "E10", "E100", "EAUTo"}, "INTernal")),
     {}},
    {"FORMat:BORDer", global(pick({"NORMal", "SWAPped"}, "SWAPped")), {}},
    {"INPut:ATTenuation:AUTO", flag(true), {}},
    {"INPut:EATT", num(Unit::Decibel, 0, 0, 30), "H32"},
    {"INPut:EATT:STATe", flag(false), "H32"},
    {"INPut:EATT:AUTO", flag(true), "H32"},
    {"INPut:GAIN:STATe", flag(false), "H31"},
    {"INPut:COUPling", pick({"AC", "DC"}, "AC"), {}},
    {"INPut:IMPedance", steps(num(Unit::Ohm, 50, 50, 75), {50, 75}, "50 or 75"), {}},
    {"INPut:SELect:BBANalog", flag(false), {}},
    {"INPut:IQ:FULLscale:LEVel", num(Unit::Volt, 1, 0.25, 5.66), {}},
    {kReferenceLevelOffset, perChannel(num(Unit::Decibel, 0, -200, 200)), {}},
    {kReferenceLevel, perChannel(num(Unit::Decibel, 0)), {}, referenceLevelInRange},
    {"[SENSe]:FREQuency:CENTer", num(Unit::Hertz, 0.5, 0, 1), {}, nullptr, Scale::OfMaxFrequency},
    {"[SENSe]:FREQuency:SPAN", num(Unit::Hertz, 1, 0, 1), {}, nullptr, Scale::OfMaxFrequency},
    {"[SENSe]:BANDwidth[:RESolution]", num(Unit::Hertz, 3e6, 1, 50e6), {}},
    {"[SENSe]:SWEep:TYPE", pick({"AUTO", "SWEep", "FFT"}, "AUTO"), {}},
    {"[SENSe]:SWEep:POINts", num(Unit::None, 1001, 101, 100001), {}},
    {"[SENSe]:SWEep:TIME:AUTO", flag(true), {}},
    {"[SENSe]:SWEep:OPTimize", pick({"SPEed", "DYNamic", "AUTO"}, "AUTO"), {}},
    {"[SENSe]:DETector<1-6>[:FUNCtion]",
     pick({"APEak", "NEGative", "POSitive", "SAMPle", "RMS", "AVERage", "QPEak"}, "APEak"),
     {}},
    {"[SENSe]:POWer:ACHannel:REFerence:TXCHannel:MANual", num(Unit::None, 1, 1, 18), {}},
    {"[SENSe]:POWer:ACHannel:ACPairs", num(Unit::None, 1, 0, 12), {}},
    {"[SENSe]:POWer:ACHannel:TXCHannel:COUNt", num(Unit::None, 1, 1, 18), {}},
    {"[SENSe]:POWer:ACHannel:BANDwidth[:CHANnel<1-18>]", num(Unit::Hertz, 3.84e6, 100, 1e9), {}},
    {"[SENSe]:POWer:ACHannel:BANDwidth:ACHannel", num(Unit::Hertz, 3.84e6, 100, 1e9), {}},
    {"[SENSe]:POWer:ACHannel:BANDwidth:ALTernate<1-11>", num(Unit::Hertz, 3.84e6, 100, 1e9), {}},
    {"[SENSe]:POWer:ACHannel:SPACing[:ACHannel]", num(Unit::Hertz, 5e6, 100, 2e9), {}},
    {"[SENSe]:POWer:ACHannel:SPACing:ALTernate<1-11>", num(Unit::Hertz, 10e6, 100, 2e9), {}},
    {"[SENSe]:POWer:ACHannel:FILTer[:STATe]:CHANnel<1-18>", flag(false), {}},
    {"[SENSe]:POWer:ACHannel:FILTer[:STATe]:ACHannel", flag(false), {}},
    {"[SENSe]:POWer:ACHannel:FILTer[:STATe]:ALTernate<1-11>", flag(false), {}},
    {"[SENSe]:POWer:ACHannel:AABW", flag(true), {}},
    {"[SENSe][:LTE]:FRAMe:COUNt:AUTO", flag(true), {}},
    {"[SENSe][:LTE]:FRAMe:COUNt:STATe", flag(false), {}},
    {"[SENSe][:LTE]:FRAMe:COUNt", num(Unit::None, 1, 1, 1000), {}},
    {"[SENSe][:LTE]:UL:DEMod:ACON", pick({"OFF", "ON", "ALL"}, "ON"), {}},
    {"[SENSe]:CDPower:SMODe", pick({"AUX", "IQ", "OFF"}, "OFF"), {}},
    {"[SENSe]:CDPower:LCODe:I", text("#H0"), {}},
    {"[SENSe]:CDPower:LCODe:Q", text("#H0"), {}},
    {"[SENSe]:CDPower:BASE", pick({"SLOT", "FRAMe"}, "SLOT"), {}},
    {"CALCulate<1-16>:MARKer<1-16>:FUNCtion:POWer<1-16>:SELect",
     pick({"ACPower", "MCACpower", "CPOWer", "OBWidth", "CN", "CN0", "OFF"}, "OFF"),
     {}},
    {"CALCulate<1-16>:MARKer<1-16>:FUNCtion:POWer<1-16>:PRESet", text(), {}},
    {"INITiate<1-4>:CONTinuous", flag(true), {}},
    {"TRIGger<1-4>[:SEQuence]:SOURce",
     pick({"IMMediate", "EXTernal", "EXT2", "EXT3", "IFPower", "RFPower", "VIDeo"}, "IMMediate"),
     {},
     triggerInputPresent},
    {"TRIGger<1-4>[:SEQuence]:HOLDoff[:TIME]", num(Unit::Second, 0, -10, 10), {}},
    {"TRACe<1-16>:IQ:SRATe", num(Unit::Hertz, 32e6, 100, 600e6), {}},
    {"TRACe<1-16>:IQ:SRATe:AUTO", flag(true), {}},
    {"TRACe<1-16>:IQ:BWIDth", num(Unit::Hertz, 40e6, 1e3, 2e9), {}},
    {"TRACe<1-16>:IQ:WBANd[:STATe]", flag(false), {}},
    // Wideband I/Q: the maximum bandwidth is one of the hardware's steps.
    {"TRACe<1-16>:IQ:WBANd:MBWidth",
     steps(num(Unit::Hertz, 160e6, 40e6, 500e6), {40e6, 80e6, 160e6, 320e6, 500e6},
           "40, 80, 160, 320 or 500 MHz"),
     {}},
    {"CONFigure:GENerator:FREQuency:CENTer:SYNC", flag(true), {}},
    {"CONFigure:GENerator:IPConnection:ADDRess", text(), {}, ipv4Address},
    {"CONFigure:GENerator:POWer:LEVel", num(Unit::Decibel, -10, -145, 30), {}},
    {"CONFigure:SYNC:CONFidence", num(Unit::None, 85, 0, 100), {}},
    {"CONFigure:SYNC:STATe", flag(true), {}},
    {"CONFigure:SYNC:DOMain", pick({"IQD", "MAGD"}, "IQD"), {}},
    {"CONFigure:PAE:ICHannel:RESistance", num(Unit::Ohm, 1, 1e-6, 1e6), {}},
    {"CONFigure:PAE:ICHannel:OFFSet", num(Unit::Volt, 0, -10, 10), {}},
    {"CONFigure:PAE:ICHannel:MULTiplier", num(Unit::None, 1, -1e6, 1e6), {}},
    {"CONFigure:PAE:QCHannel:OFFSet", num(Unit::Volt, 0, -10, 10), {}},
    {"CONFigure:PAE:QCHannel:MULTiplier", num(Unit::None, 1, -1e6, 1e6), {}},
    {"CONFigure:PSWeep:STATe", flag(false), {}},
    {"CONFigure:PSWeep:X:SETTing", pick({"DELay", "FREQuency", "LEVel"}, "DELay"), {}},
    {"CONFigure:PSWeep:X:STARt", num(Unit::None, 0), {}},
    {"CONFigure:PSWeep:X:STOP", num(Unit::None, 0), {}},
    {"CONFigure:PSWeep:X:STEP", num(Unit::None, 0), {}},
    {"CONFigure:PSWeep:Y:STATe", flag(false), {}},
    {"CONFigure:PSWeep:Y:SETTing", pick({"DELay", "FREQuency", "LEVel"}, "FREQuency"), {}},
    {"CONFigure:PSWeep:Y:STARt", num(Unit::None, 0), {}},
    {"CONFigure:PSWeep:Y:STOP", num(Unit::None, 0), {}},
    {"CONFigure:PSWeep:Y:STEP", num(Unit::None, 0), {}},
    {"CONFigure:PSWeep:Z<1-2>:RESult",
     pick({"GAIN", "AMW", "PAE", "EVM", "ACLR", "POUT"}, "GAIN"),
     {}},
    {"CONFigure:MODeling:LRANge", num(Unit::Decibel, 30, 1, 100), {}},
    {"CONFigure:MODeling:AMAM:ORDer", text("1-9"), {}, modelOrder<1>},
    {"CONFigure:MODeling:AMPM:ORDer", text("0-7"), {}, modelOrder<0>},
    {"CONFigure:MODeling:SEQuence", pick({"PMFirst", "AMFirst"}, "PMFirst"), {}},
    {"CONFigure:DPD:TRADeoff", num(Unit::Percent, 0, 0, 100), {}},
    {"CONFigure:DPD:FNAMe", text(), {}},
    {"CONFigure:ESTimation:FULL", flag(true), {}},
    {"CONFigure:ESTimation:STARt", num(Unit::Second, 0, 0, 1), {}},
    {"CONFigure:ESTimation:STOP", num(Unit::Second, 0.001, 0, 1), {}},
    {"CONFigure:EVALuation:FULL", flag(true), {}},
    {"CONFigure:EVALuation:STARt", num(Unit::Second, 0, 0, 1), {}},
    {"CONFigure:EVALuation:STOP", num(Unit::Second, 0.001, 0, 1), {}},
    {"CONFigure:REFSignal:CWF:ETGenerator:STATe", flag(false), {}},
    {"CONFigure:REFSignal:CWF:DPIPower", num(Unit::Decibel, 15, -150, 30), {}},
    {"CONFigure[:LTE]:LDIRection", pick({"UL", "DL"}, "DL"), {}},
    {"CONFigure[:LTE]:DUPLexing", pick({"FDD", "TDD"}, "FDD"), {}},
    {"CONFigure[:LTE]:UL:BW",
     pick({"BW1_40", "BW3_00", "BW5_00", "BW10_00", "BW15_00", "BW20_00"}, "BW10_00"),
     {}},
    {"CONFigure[:LTE]:UL:CSUBframes", num(Unit::None, 1, 0, 9), {}},
    {"CONFigure[:LTE]:UL:SUBFrame<0-9>:ALLoc<0-110>:MODulation",
     pick({"QPSK", "QAM16", "QAM64", "QAM256"}, "QPSK"),
     {}},
    {"CONFigure[:LTE]:UL:SUBFrame<0-9>:ALLoc<0-110>:RBOFfset", num(Unit::None, 0, 0, 99), {}},
    {"CONFigure[:LTE]:UL:SUBFrame<0-9>:ALLoc<0-110>:RBCount", num(Unit::None, 1, 1, 100), {}},
    {"CONFigure[:LTE]:UL:PUCCh:NORB", num(Unit::None, 0, 0, 110), {}},
    {"CONFigure:CDPower:MEASurement",
     pick({"CDPower", "ACLR", "CCDF", "OBWidth", "ESPectrum", "POWer"}, "CDPower"),
     {}},
    {"CONFigure:CDPower:SUBType", num(Unit::None, 0, 0, 3), {}},
    {"CALibration:AIQ:HATiming[:STATe]", flag(false), {}},
};

ValueSpec scaled(const SettingRow& row, double maxFrequency)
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

void CommandBuilder::addSettings()
{
    for (const SettingRow& row : kSettingRows)
    {
        CommandEntry& e = table.add(row.pattern, scaled(row, in.maxFrequency()));
        if (!row.option.empty())
            e.onSet = needsOption(std::string(row.option));
        else if (row.check != nullptr)
            e.onSet = validated(row.check);
    }
}

} // namespace Tollmark::Varnock::Sim
