// The analyzer's command tree. Plain settings are rows of a table (pattern,
// value, option needed); headers with behaviour of their own get handlers.

#include "sim/model/CommandBuilder.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cmath>
#include <limits>
#include <memory>

namespace analyzer_sim
{
namespace
{
constexpr double kInf = std::numeric_limits<double>::infinity();
// Channels open at once, as the analyzer's memory allows.
constexpr std::size_t kMaxChannels = 16;
constexpr double kMinSweepTimeS = 1e-6;

ValueSpec num(Unit unit, double initial, double min = -kInf, double max = kInf)
{
    ValueSpec s;
    s.type = ValueType::Number;
    s.unit = unit;
    s.initial = initial;
    s.min = min;
    s.max = max;
    return s;
}

ValueSpec flag(bool initial)
{
    ValueSpec s;
    s.type = ValueType::Bool;
    s.initial = initial;
    return s;
}

ValueSpec pick(std::initializer_list<std::string_view> choices, std::string_view initial)
{
    ValueSpec s;
    s.type = ValueType::Choice;
    s.choices = makeChoices(choices);
    s.initial = makeChoice(initial).shortForm;
    return s;
}

ValueSpec text(std::string initial = {})
{
    ValueSpec s;
    s.type = ValueType::Text;
    s.initial = std::move(initial);
    return s;
}

ValueSpec global(ValueSpec s)
{
    s.global = true;
    return s;
}

// One value for the channel, whatever window or trace suffix is typed.
ValueSpec perChannel(ValueSpec s)
{
    s.sharedSuffixes = true;
    return s;
}

struct SettingRow
{
    std::string_view pattern;
    ValueSpec value;
    std::string_view option; // the option the setting needs, empty: none
};

// Applications that INST:SEL and INST:CRE know, the option each needs, the
// name of its default channel and the windows it opens with.
struct Application
{
    std::string_view patternForm;
    std::string_view defaultName;
    std::string_view option;
    std::vector<std::pair<std::string, std::string>> windows;
};

const std::vector<Application>& applications()
{
    static const std::vector<Application> apps{
        {"SANalyzer", "Spectrum", "", {{"1", "DIAGram"}}},
        {"LTE",
         "LTE",
         "Q63",
         {{"1", "CAPTure"},
          {"2", "EVSYmbol"},
          {"3", "RSUMmary"},
          {"4", "CONStel"},
          {"5", "SPECtrum"}}},
        {"MDO", "1xEV-DO BTS", "Q59", {{"1", "CDPower"}, {"2", "RSUMmary"}}},
        {"MWCD", "3G FDD BTS", "Q58", {{"1", "CDPower"}, {"2", "RSUMmary"}}},
        {"MC2K", "CDMA2000 BTS", "Q59", {{"1", "CDPower"}, {"2", "RSUMmary"}}},
        {"AMPLifier",
         "Amplifier",
         "Q27",
         {{"1", "RSUMmary"},
          {"2", "PSPectrum"},
          {"3", "CONStel"},
          {"4", "AMAM"},
          {"5", "MACCuracy"},
          {"6", "AMPM"}}},
    };
    return apps;
}

const Application* applicationOf(const Param& p)
{
    if (p.kind != ParamKind::Character)
        return nullptr;
    for (const auto& app : applications())
    {
        const Choice c = makeChoice(app.patternForm);
        if (mnemonicMatches(p.text, c.longForm, c.shortForm))
            return &app;
    }
    return nullptr;
}

std::string shortForm(std::string_view patternForm)
{
    return makeChoice(patternForm).shortForm;
}

// Opens a channel of an application and selects it, within the channel limit.
void openChannel(Instrument& instrument, Context& ctx, std::string name, const Application& app)
{
    if (instrument.channels().size() >= kMaxChannels)
    {
        ctx.error(SettingsConflict, "at most " + std::to_string(kMaxChannels) + " channels");
        return;
    }
    instrument.channels().push_back(
        Channel{name, shortForm(app.patternForm), {app.windows.begin(), app.windows.end()}, {}});
    ctx.settings().selectChannel(std::move(name));
}

} // namespace

void Instrument::buildTable()
{
    addSessionCommonCommands(table_);
    CommandBuilder{*this, table_}.build();
}

void CommandBuilder::build()
{
    addSettings();
    addSystem();
    addChannels();
    addInput();
    addAmplifierApp();
    addLayout();
    addMassMemory();
}

void CommandBuilder::addSettings()
{
    const double fmax = in.maxFrequency();
    const std::vector<SettingRow> rows{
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
        {"INPut:SELect:BBANalog", flag(false), {}},
        {"INPut:IQ:FULLscale:LEVel", num(Unit::Volt, 1, 0.25, 5.66), {}},
        {"DISPlay[:WINDow<1-16>]:TRACe<1-6>:Y[:SCALe]:RLEVel:OFFSet",
         perChannel(num(Unit::Decibel, 0, -200, 200)),
         {}},
        {"[SENSe]:FREQuency:CENTer", num(Unit::Hertz, fmax / 2, 0, fmax), {}},
        {"[SENSe]:FREQuency:SPAN", num(Unit::Hertz, fmax, 0, fmax), {}},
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
        {"[SENSe]:POWer:ACHannel:BANDwidth[:CHANnel<1-18>]",
         num(Unit::Hertz, 3.84e6, 100, 1e9),
         {}},
        {"[SENSe]:POWer:ACHannel:BANDwidth:ACHannel", num(Unit::Hertz, 3.84e6, 100, 1e9), {}},
        {"[SENSe]:POWer:ACHannel:BANDwidth:ALTernate<1-11>",
         num(Unit::Hertz, 3.84e6, 100, 1e9),
         {}},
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
        {"TRIGger<1-4>[:SEQuence]:HOLDoff[:TIME]", num(Unit::Second, 0, -10, 10), {}},
        {"TRACe<1-16>:IQ:SRATe", num(Unit::Hertz, 32e6, 100, 600e6), {}},
        {"TRACe<1-16>:IQ:SRATe:AUTO", flag(true), {}},
        {"TRACe<1-16>:IQ:BWIDth", num(Unit::Hertz, 40e6, 1e3, 2e9), {}},
        {"TRACe<1-16>:IQ:WBANd[:STATe]", flag(false), {}},
        {"CONFigure:GENerator:FREQuency:CENTer:SYNC", flag(true), {}},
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
    for (const SettingRow& row : rows)
    {
        CommandEntry& e = table.add(row.pattern, row.value);
        if (!row.option.empty())
            e.onSet = needsOption(std::string(row.option));
    }
}

void CommandBuilder::addSystem()
{
    Instrument* instrument = &in;
    table.add("*IDN", {}, {}, answer([instrument] { return instrument->identity(); })).queryOnly =
        true;
    table.add("*OPT", {}, {}, answer([instrument] { return instrument->optionList(); })).queryOnly =
        true;
    event("*RST", [instrument](Context&) { instrument->preset(); });
    event("SYSTem:PRESet", [instrument](Context&) { instrument->preset(); });

    query("SYSTem:ERRor[:NEXT]",
          [](Context& ctx, const Invocation& inv)
          {
              if (expectParamCount(ctx, inv.unit, 0, 0))
                  ctx.respond(ctx.session().errors().pop());
          });
    query("SYSTem:ERRor:ALL",
          [](Context& ctx, const Invocation& inv)
          {
              if (!expectParamCount(ctx, inv.unit, 0, 0))
                  return;
              do
                  ctx.respond(ctx.session().errors().pop());
              while (!ctx.session().errors().empty());
          });
    query("SYSTem:ERRor:COUNt",
          [](Context& ctx, const Invocation& inv)
          {
              if (expectParamCount(ctx, inv.unit, 0, 0))
                  ctx.respond(std::to_string(ctx.session().errors().size()));
          });
    event("SYSTem:ERRor:CLEar:ALL", [](Context& ctx) { ctx.session().errors().clear(); });
    event("SYSTem:ERRor:CLEar:REMote", [](Context& ctx) { ctx.session().errors().clear(); });
    query("SYSTem:VERSion", answer([] { return std::string("1999.0"); }));

    // FORMat[:DATA] ASCii[,0] | REAL[,32]: the form of trace answers.
    table.add(
        "FORMat[:DATA]", {},
        [instrument](Context& ctx, const Invocation& inv)
        {
            if (!expectParamCount(ctx, inv.unit, 1, 2))
                return;
            static const std::vector<Choice> forms = makeChoices({"ASCii", "REAL"});
            auto form = readChoice(ctx, inv.unit.params[0], forms);
            if (!form)
                return;
            const bool real = form->shortForm == "REAL";
            if (inv.unit.params.size() == 2)
            {
                const Param& len = inv.unit.params[1];
                if (len.kind != ParamKind::Numeric || len.number != (real ? 32 : 0))
                {
                    ctx.error(IllegalParameterValue, len.text);
                    return;
                }
            }
            instrument->formatReal = real;
        },
        answer([instrument] { return std::string(instrument->formatReal ? "REAL,32" : "ASC,0"); }));
}

void CommandBuilder::addChannels()
{
    Instrument* instrument = &in;
    auto select = [instrument](Context& ctx, const Invocation& inv)
    {
        if (!expectParamCount(ctx, inv.unit, 1, 1))
            return;
        const Param& p = inv.unit.params[0];
        if (p.kind != ParamKind::Character && p.kind != ParamKind::String)
        {
            ctx.error(DataTypeError, "application or channel name expected");
            return;
        }
        if (Channel* c = instrument->channelNamed(p.text))
        {
            ctx.settings().selectChannel(c->name);
            return;
        }
        const Application* app = applicationOf(p);
        if (app == nullptr)
        {
            ctx.error(IllegalParameterValue, "no application or channel " + p.text);
            return;
        }
        if (!instrument->hasOption(app->option))
        {
            ctx.error(IllegalParameterValue,
                      "option " + std::string(app->option) + " not installed");
            return;
        }
        const std::string type = shortForm(app->patternForm);
        for (const Channel& c : instrument->channels())
            if (c.type == type)
            {
                ctx.settings().selectChannel(c.name);
                return;
            }
        openChannel(*instrument, ctx, std::string(app->defaultName), *app);
    };
    table.add("INSTrument[:SELect]", {}, select,
              answer([instrument] { return instrument->current().type; }));

    command("INSTrument:CREate[:NEW]",
            [instrument](Context& ctx, const Invocation& inv)
            {
                if (!expectParamCount(ctx, inv.unit, 2, 2))
                    return;
                const Application* app = applicationOf(inv.unit.params[0]);
                auto name = readString(ctx, inv.unit.params[1]);
                if (!name)
                    return;
                if (app == nullptr)
                {
                    ctx.error(IllegalParameterValue, "no application " + inv.unit.params[0].text);
                    return;
                }
                if (!instrument->hasOption(app->option))
                {
                    ctx.error(IllegalParameterValue,
                              "option " + std::string(app->option) + " not installed");
                    return;
                }
                if (name->empty() || instrument->channelNamed(*name) != nullptr)
                {
                    ctx.error(SettingsConflict, "channel name '" + *name + "' already in use");
                    return;
                }
                openChannel(*instrument, ctx, *name, *app);
            });
    command("INSTrument:DELete",
            [instrument](Context& ctx, const Invocation& inv)
            {
                if (!expectParamCount(ctx, inv.unit, 1, 1))
                    return;
                auto name = readString(ctx, inv.unit.params[0]);
                if (!name)
                    return;
                Channel* c = instrument->channelNamed(*name);
                if (c == nullptr || instrument->channels().size() == 1)
                {
                    ctx.error(IllegalParameterValue,
                              c == nullptr ? "no channel " + *name : "last channel");
                    return;
                }
                const std::string removed = c->name;
                auto& list = instrument->channels();
                list.erase(list.begin() + (c - list.data()));
                ctx.settings().clearChannel(removed);
                if (ctx.settings().currentChannel() == removed)
                    ctx.settings().selectChannel(list.front().name);
            });
    query("INSTrument:LIST", answer(
                                 [instrument]
                                 {
                                     std::string out;
                                     for (const Channel& c : instrument->channels())
                                     {
                                         out += out.empty() ? "" : ",";
                                         out += quoteString(c.type) + "," + quoteString(c.name);
                                     }
                                     return out;
                                 }));
}

void CommandBuilder::addInput()
{
    Instrument* instrument = &in;
    // A fixed attenuation switches the automatic one off, as the front panel does.
    table.add("INPut:ATTenuation", num(Unit::Decibel, 10, 0, 79),
              checked(
                  [instrument](Context&, const Invocation&, double)
                  {
                      instrument->set("INPut:ATTenuation:AUTO", false);
                      return true;
                  }));
    // The reference level may lie from -130 dBm to +30 dBm, shifted by the offset.
    table.add(
        "DISPlay[:WINDow<1-16>]:TRACe<1-6>:Y[:SCALe]:RLEVel", perChannel(num(Unit::Decibel, 0)),
        checked(
            [instrument](Context& ctx, const Invocation& inv, double v)
            {
                const double offset =
                    instrument->number("DISPlay[:WINDow<1-16>]:TRACe<1-6>:Y[:SCALe]:RLEVel:OFFSet");
                if (v < -130 + offset || v > 30 + offset)
                {
                    ctx.error(DataOutOfRange,
                              inv.unit.params[0].text + " with offset " + formatNumber(offset));
                    return false;
                }
                return true;
            }));
    // A sweep time shorter than the analyzer can sweep (0 included) is taken as the shortest.
    table.add("[SENSe]:SWEep:TIME", num(Unit::Second, 0.01, 0, 16000),
              [instrument](Context& ctx, const Invocation& inv)
              {
                  if (!expectParamCount(ctx, inv.unit, 1, 1))
                      return;
                  if (auto v = readNumber(ctx, inv.unit.params[0], inv.entry.value))
                  {
                      ctx.settings().set(inv.entry, inv.suffixes, std::max(*v, kMinSweepTimeS));
                      instrument->set("[SENSe]:SWEep:TIME:AUTO", false);
                  }
              });
    table.add("INPut:IMPedance", num(Unit::Ohm, 50, 50, 75),
              checked(
                  [](Context& ctx, const Invocation& inv, double v)
                  {
                      if (v != 50 && v != 75)
                      {
                          ctx.error(IllegalParameterValue, inv.unit.params[0].text + " (50 or 75)");
                          return false;
                      }
                      return true;
                  }));
    event("INPut:COUPling:AC",
          [instrument](Context&) { instrument->set("INPut:COUPling", std::string("AC")); });
    event("INPut:COUPling:DC",
          [instrument](Context&) { instrument->set("INPut:COUPling", std::string("DC")); });

    // Trigger inputs: EXT on every family, EXT2 on ZR9 and ZR6, EXT3 on ZR9 only.
    ValueSpec trigger =
        pick({"IMMediate", "EXTernal", "EXT2", "EXT3", "IFPower", "RFPower", "VIDeo"}, "IMMediate");
    table.add("TRIGger<1-4>[:SEQuence]:SOURce", trigger,
              [instrument](Context& ctx, const Invocation& inv)
              {
                  if (!expectParamCount(ctx, inv.unit, 1, 1))
                      return;
                  auto c = readChoice(ctx, inv.unit.params[0], inv.entry.value.choices);
                  if (!c)
                      return;
                  const std::string& family = instrument->config().family;
                  if ((c->shortForm == "EXT3" && family != "ZR9") ||
                      (c->shortForm == "EXT2" && family == "ZR4"))
                  {
                      ctx.error(IllegalParameterValue,
                                c->shortForm + " not available on " + family);
                      return;
                  }
                  ctx.settings().set(inv.entry, inv.suffixes, c->shortForm);
              });

    // Wideband I/Q: the maximum bandwidth is one of the hardware's steps.
    table.add("TRACe<1-16>:IQ:WBANd:MBWidth", num(Unit::Hertz, 160e6, 40e6, 500e6),
              checked(
                  [](Context& ctx, const Invocation& inv, double v)
                  {
                      for (double step : {40e6, 80e6, 160e6, 320e6, 500e6})
                          if (v == step)
                              return true;
                      ctx.error(IllegalParameterValue,
                                inv.unit.params[0].text + " (40, 80, 160, 320 or 500 MHz)");
                      return false;
                  }));

    ValueSpec address = text();
    table.add("CONFigure:GENerator:IPConnection:ADDRess", address,
              [](Context& ctx, const Invocation& inv)
              {
                  if (!expectParamCount(ctx, inv.unit, 1, 1))
                      return;
                  auto a = readString(ctx, inv.unit.params[0]);
                  in_addr parsed{};
                  if (!a)
                      return;
                  if (::inet_pton(AF_INET, a->c_str(), &parsed) != 1)
                  {
                      ctx.error(IllegalParameterValue, "not an IPv4 address: " + *a);
                      return;
                  }
                  ctx.settings().set(inv.entry, inv.suffixes, *a);
              });
    // Automatic level: the reference level goes 1 dB above the peak output.
    event("[SENSe]:ADJust:LEVel",
          [instrument](Context&)
          {
              const double peak = instrument->model().outputPower(instrument->drive().peakDbm(),
                                                                  instrument->predistortion);
              const double offset =
                  instrument->number("DISPlay[:WINDow<1-16>]:TRACe<1-6>:Y[:SCALe]:RLEVel:OFFSet");
              const double level =
                  std::clamp(std::ceil((peak + 1.0) * 10) / 10, -130 + offset, 30 + offset);
              instrument->set("DISPlay[:WINDow<1-16>]:TRACe<1-6>:Y[:SCALe]:RLEVel", level);
          });
    event("CALCulate<1-16>:MARKer<1-16>:MAXimum[:PEAK]",
          [instrument](Context&) { instrument->markerAtPeak = true; });
}

void CommandBuilder::addLayout()
{
    Instrument* instrument = &in;
    command("LAYout:REMove[:WINDow]",
            [instrument](Context& ctx, const Invocation& inv)
            {
                if (!expectParamCount(ctx, inv.unit, 1, 1))
                    return;
                auto name = readString(ctx, inv.unit.params[0]);
                if (!name)
                    return;
                auto& windows = instrument->current().windows;
                if (windows.erase(*name) == 0)
                    ctx.error(IllegalParameterValue, "no window '" + *name + "'");
            });
    command("LAYout:REPLace[:WINDow]",
            [instrument](Context& ctx, const Invocation& inv)
            {
                if (!expectParamCount(ctx, inv.unit, 2, 2))
                    return;
                auto name = readString(ctx, inv.unit.params[0]);
                if (!name)
                    return;
                const Param& kind = inv.unit.params[1];
                if (kind.kind != ParamKind::Character)
                {
                    ctx.error(DataTypeError, "result display expected");
                    return;
                }
                auto& windows = instrument->current().windows;
                const auto it = windows.find(*name);
                if (it == windows.end())
                {
                    ctx.error(IllegalParameterValue, "no window '" + *name + "'");
                    return;
                }
                std::string upper = kind.text;
                for (char& c : upper)
                    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                it->second = upper;
            });
    query("LAYout:CATalog[:WINDow]",
          answer(
              [instrument]
              {
                  std::string out;
                  for (const auto& [name, display] : instrument->current().windows)
                  {
                      out += out.empty() ? "" : ",";
                      out += quoteString(name) + "," + display;
                  }
                  return out;
              }));
}

void CommandBuilder::addMassMemory()
{
    auto report = [](Context& ctx, const std::optional<MmemError>& e)
    {
        if (e)
            ctx.error(e->code, e->detail);
    };
    auto onePath = [report](std::function<std::optional<MmemError>(const std::string&)> action)
    {
        return [report, action](Context& ctx, const Invocation& inv)
        {
            if (!expectParamCount(ctx, inv.unit, 1, 1))
                return;
            if (auto path = readString(ctx, inv.unit.params[0]))
                report(ctx, action(*path));
        };
    };
    MassMemory* mmem = &in.massMemory();
    table.add("MMEMory:CDIRectory", {},
              onePath([mmem](const std::string& p) { return mmem->changeDirectory(p); }),
              answer([mmem] { return quoteString(mmem->currentDirectory()); }));
    command("MMEMory:MDIRectory",
            onePath([mmem](const std::string& p) { return mmem->makeDirectory(p); }));
    command("MMEMory:RDIRectory",
            onePath([mmem](const std::string& p) { return mmem->removeDirectory(p); }));
    command("MMEMory:DELete",
            onePath([mmem](const std::string& p) { return mmem->deleteFile(p); }));

    auto fileName = std::make_shared<std::string>();
    table.add("MMEMory:NAME", {},
              onePath(
                  [mmem, fileName](const std::string& p)
                  {
                      auto e = mmem->checkName(p);
                      if (!e)
                          *fileName = p;
                      return e;
                  }),
              answer([fileName] { return quoteString(*fileName); }));

    table.add(
        "MMEMory:DATA", {},
        [mmem, report](Context& ctx, const Invocation& inv)
        {
            if (!expectParamCount(ctx, inv.unit, 2, 2))
                return;
            auto path = readString(ctx, inv.unit.params[0]);
            if (!path)
                return;
            if (inv.unit.params[1].kind != ParamKind::Block)
            {
                ctx.error(DataTypeError, "block data expected");
                return;
            }
            report(ctx, mmem->writeFile(*path, inv.unit.params[1].block));
        },
        [mmem, report](Context& ctx, const Invocation& inv)
        {
            if (!expectParamCount(ctx, inv.unit, 1, 1))
                return;
            auto path = readString(ctx, inv.unit.params[0]);
            if (!path)
                return;
            std::string bytes;
            if (auto e = mmem->readFile(*path, bytes))
                report(ctx, e);
            else
                ctx.respondBlock(bytes);
        });
    auto catalog = [mmem, report](bool withTypes)
    {
        return [mmem, report, withTypes](Context& ctx, const Invocation& inv)
        {
            if (!expectParamCount(ctx, inv.unit, 0, 1))
                return;
            std::string dir;
            if (!inv.unit.params.empty())
            {
                auto p = readString(ctx, inv.unit.params[0]);
                if (!p)
                    return;
                dir = *p;
            }
            std::string out;
            if (auto e = mmem->catalog(dir, withTypes, out))
                report(ctx, e);
            else
                ctx.respond(out);
        };
    };
    query("MMEMory:CATalog", catalog(false));
    query("MMEMory:CATalog:LONG", catalog(true));
}

} // namespace analyzer_sim
