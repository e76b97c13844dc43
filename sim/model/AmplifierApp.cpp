// The measurements: acquisition, the amplifier application's results,
// traces, reference signal and DPD update, the channel-power function, EVM
// and the marker. Every result is read from the last acquisition of the
// channel it is asked in; before the first "INIT:IMM" of a channel its
// numeric results answer NAN and its traces are empty (-230).

#include "sim/model/ChannelPowers.h"
#include "sim/model/CommandBuilder.h"
#include "sim/model/ValueRules.h"
#include "toolkit/text/TextHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>

namespace Tollmark::Varnock::Sim
{
namespace
{
// Marks a missing result on its way to the answer. It passes through roundedLevel unchanged, so
// callers need no separate flag.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// The frequency error the code-domain applications report, Hz.
constexpr double kFrequencyErrorHz = 12.5;

// The applications that demodulate and answer an EVM.
constexpr std::string_view kEvmApplications[] = {"LTE", "AMPL", "MWCD", "MDO", "MC2K"};

// The last acquisition of the current channel when the channel is of the
// given application (empty: any); nullptr when there is none.
const Acquisition* LastAcquisition(Instrument& in, std::string_view application = {})
{
    const Channel& c = in.Current();
    if (!c.acquisition || (!application.empty() && c.type != application))
        return nullptr;
    return &*c.acquisition;
}

std::string FormatFloat(double v)
{
    if (std::isnan(v))
        return "NAN";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.7g", v);
    return buf;
}

double RoundedLevel(double v)
{
    return std::round(v * 1e4) / 1e4;
}
// EVM as the demodulator of the current channel measures it.
double EvmPercent(Instrument& in)
{
    const Acquisition* a = LastAcquisition(in);
    const std::string& type = in.Current().type;
    const bool demodulates = std::find(std::begin(kEvmApplications), std::end(kEvmApplications),
                                       type) != std::end(kEvmApplications);
    if (a == nullptr || !demodulates || in.NoResult("EVM"))
        return kNaN;
    return a->measured->evmPct;
}

// Code-domain results: modulation accuracy (composite EVM), total power, frequency error.
void AnswerCodeDomain(Instrument& in, Context& ctx, const Invocation& inv)
{
    if (!ExpectParamCount(ctx, inv.unit, 1, 1))
        return;
    static const std::vector<Choice> kInds = MakeChoices({"MACCuracy", "PTOTal", "FERRor"});
    auto kind = ReadChoice(ctx, inv.unit.params[0], kInds);
    if (!kind)
        return;
    const Acquisition* a = LastAcquisition(in);
    double v = kNaN;
    if (kind->shortForm == "MACC")
        v = EvmPercent(in);
    else if (a != nullptr)
        v = kind->shortForm == "PTOT" ? RoundedLevel(OwnChannelPowerDbm(*a->measured))
                                      : kFrequencyErrorHz;
    ctx.Respond(FormatNumber(v));
}

// Marker level in a spectrum channel: the carrier, one of its harmonics
// when the span held n times the carrier frequency, each above the noise in
// the resolution bandwidth, else that noise alone.
double MarkerLevel(Instrument& in)
{
    const Acquisition* a = LastAcquisition(in);
    if (a == nullptr)
        return kNaN;
    const PaModelParams& p = in.Model().Params();
    const double noise = p.noiseFloorDbmHz + 10 * std::log10(std::max(a->rbwHz, 1.0));
    double level = noise;
    const long n = a->carrierHz > 0 ? std::lround(a->centreHz / a->carrierHz) : 0;
    if (n >= 1 && std::fabs(a->centreHz - static_cast<double>(n) * a->carrierHz) <=
                      std::max(a->spanHz / 2, 1.0))
    {
        const double tone = n == 1
                                ? OwnChannelPowerDbm(*a->measured)
                                : Signal::HarmonicDbm(a->measured->capture, p, static_cast<int>(n));
        level = 10 * std::log10(std::pow(10.0, tone / 10) + std::pow(10.0, noise / 10));
    }
    return RoundedLevel(level);
}

// The channel layout of the current channel's POW:ACH settings.
AcpLayout AcpLayoutOf(Instrument& in)
{
    auto number = [&](std::string_view pattern, int suffix)
    { return in.Settings().Number(in.Table(), pattern, {suffix}); };
    auto flag = [&](std::string_view pattern, int suffix)
    { return std::get<bool>(in.Settings().Get(in.Table(), pattern, {suffix})); };
    AcpLayout layout;
    layout.tx = {0, number("[SENSe]:POWer:ACHannel:BANDwidth[:CHANnel<1-18>]", 1),
                 flag("[SENSe]:POWer:ACHannel:FILTer[:STATe]:CHANnel<1-18>", 1)};
    const int pairs = static_cast<int>(in.Number("[SENSe]:POWer:ACHannel:ACPairs"));
    for (int k = 0; k < pairs; ++k)
        if (k == 0)
            layout.pairs.push_back(
                {in.Number("[SENSe]:POWer:ACHannel:SPACing[:ACHannel]"),
                 in.Number("[SENSe]:POWer:ACHannel:BANDwidth:ACHannel"),
                 std::get<bool>(in.Settings().Get(
                     in.Table(), "[SENSe]:POWer:ACHannel:FILTer[:STATe]:ACHannel"))});
        else
            layout.pairs.push_back(
                {number("[SENSe]:POWer:ACHannel:SPACing:ALTernate<1-11>", k),
                 number("[SENSe]:POWer:ACHannel:BANDwidth:ALTernate<1-11>", k),
                 flag("[SENSe]:POWer:ACHannel:FILTer[:STATe]:ALTernate<1-11>", k)});
    return layout;
}
} // namespace

void AmplifierAppBuilder::Add()
{
    AddAcquisition();
    AddResults();
    AddDemodulationResults();
    AddMarker();
    AddChannelPowers();
    AddTraces();
    AddReferenceSignal();
    AddDpdUpdate();
}

void AmplifierAppBuilder::AddAcquisition()
{
    Instrument* instrument = &in;
    Event("INITiate<1-4>[:IMMediate]", [instrument](Context&) { instrument->Acquire(); });
}

void AmplifierAppBuilder::AddResults()
{
    Instrument* instrument = &in;
    // A result of the amplifier channel's last acquisition, NAN without one.
    auto amplifierResult =
        [instrument](std::string name, std::function<double(const Acquisition&)> value)
    {
        return Answer(
            [instrument, name, value]
            {
                const Acquisition* a = LastAcquisition(*instrument, "AMPL");
                return FormatNumber(a == nullptr || instrument->NoResult(name) ? kNaN : value(*a));
            });
    };
    Query("FETCh:POWer:GAIN:CURRent:RESult",
          amplifierResult("GAIN", [](const Acquisition& a)
                          { return Signal::SmallSignalGainDb(a.measured->traces); }));
    for (int x : {1, 2, 3})
    {
        const std::string name = "P" + std::to_string(x) + "DB";
        Query("FETCh:POWer:" + name + ":CURRent:RESult",
              amplifierResult(name, [x](const Acquisition& a)
                              { return Signal::CompressionPoint(a.measured->traces, x); }));
    }

    Query("PROBe<1-8>:SETup:STATe",
          Answer([instrument]
                 { return std::string(instrument->Config().probeDetected ? "DET" : "NDET"); }));
}

void AmplifierAppBuilder::AddDemodulationResults()
{
    Instrument* instrument = &in;
    Query("FETCh:SUMMary:EVM[:ALL]:AVERage",
          Answer([instrument] { return FormatNumber(EvmPercent(*instrument)); }));
    Query("CALCulate<1-16>:MARKer<1-16>:FUNCtion:CDPower[:BTS]:RESult", On(AnswerCodeDomain));
    Query("CALCulate<1-16>:MARKer<1-16>:FUNCtion:WCDPower[:BTS]:RESult", On(AnswerCodeDomain));
}

void AmplifierAppBuilder::AddMarker()
{
    Instrument* instrument = &in;
    Query("CALCulate<1-16>:MARKer<1-16>:Y",
          Answer([instrument] { return FormatNumber(MarkerLevel(*instrument)); }));
    Query("CALCulate<1-16>:MARKer<1-16>:X",
          Answer([instrument]
                 { return FormatNumber(instrument->Number("[SENSe]:FREQuency:CENTer")); }));
}

void AmplifierAppBuilder::AddChannelPowers()
{
    Instrument* instrument = &in;
    Query("CALCulate<1-16>:MARKer<1-16>:FUNCtion:POWer<1-16>:RESult",
          [instrument](Context& ctx, const Invocation& inv)
          {
              if (!ExpectParamCount(ctx, inv.unit, 1, 1))
                  return;
              static const std::vector<Choice> kInds =
                  MakeChoices({"ACPower", "MCACpower", "CPOWer"});
              auto kind = ReadChoice(ctx, inv.unit.params[0], kInds);
              if (!kind)
                  return;
              const Channel& channel = instrument->Current();
              const bool none = !channel.acquisition || instrument->NoResult(kind->shortForm);
              const AcpLayout layout = AcpLayoutOf(*instrument);
              std::vector<double> values;
              if (kind->shortForm == "MCAC")
              {
                  auto setting = [instrument](std::string_view pattern)
                  { return static_cast<int>(instrument->Number(pattern)); };
                  const auto& preset = std::get<std::string>(ctx.Settings().Get(
                      instrument->Table(),
                      "CALCulate<1-16>:MARKer<1-16>:FUNCtion:POWer<1-16>:PRESet"));
                  const ChannelPowerSetup setup{
                      setting("[SENSe]:POWer:ACHannel:TXCHannel:COUNt"),
                      setting("[SENSe]:POWer:ACHannel:ACPairs"),
                      setting("[SENSe]:POWer:ACHannel:REFerence:TXCHannel:MANual"),
                      Tollmark::Varnock::Toolkit::Text::EqualsNoCase(preset, "multistd")};
                  // Without a measurement the layout is the same, every value NAN.
                  values = none ? std::vector<double>(static_cast<std::size_t>(
                                      setup.txChannels + (setup.txChannels > 1) + 2 * setup.pairs))
                                : MultiCarrierAcp(*channel.acquisition->measured, layout, setup);
              }
              else if (kind->shortForm == "ACP")
              {
                  const std::size_t pairs =
                      channel.type == "AMPL" ? 1 + 3 * std::min<std::size_t>(layout.pairs.size(), 2)
                                             : 1 + 2 * layout.pairs.size();
                  values = none ? std::vector<double>(pairs)
                           : channel.type == "AMPL"
                               ? AmplifierAcp(*channel.acquisition->measured, layout)
                               : SpectrumAcp(*channel.acquisition->measured, layout);
              }
              else
                  values = {none ? 0.0
                                 : SpectrumAcp(*channel.acquisition->measured, {layout.tx, {}})[0]};
              for (double v : values)
                  ctx.Respond(FormatNumber(none ? kNaN : RoundedLevel(v)));
          });
}

void AmplifierAppBuilder::AddTraces()
{
    Instrument* instrument = &in;
    // TRACe<n>[:DATA]? TRACE1 reads the result display of window n of the
    // amplifier channel: AM/AM gives output power, AM/PM the phase; :X? the
    // input power of the same points.
    auto trace = [instrument](bool xAxis)
    {
        return [instrument, xAxis](Context& ctx, const Invocation& inv)
        {
            if (!ExpectParamCount(ctx, inv.unit, 1, 1))
                return;
            const Param& p = inv.unit.params[0];
            if (p.kind != ParamKind::Character || !MnemonicMatches(p.text, "TRACE1", "TRACE1"))
            {
                ctx.Error(IllegalParameterValue, p.text + " (TRACE1 holds the data)");
                return;
            }
            const Channel& channel = instrument->Current();
            const std::string window = std::to_string(inv.suffixes.front());
            const auto it = channel.windows.find(window);
            if (channel.type != "AMPL" || it == channel.windows.end() ||
                (it->second != "AMAM" && it->second != "AMPM"))
            {
                ctx.Error(SettingsConflict, "no AM/AM or AM/PM display in window " + window);
                return;
            }
            std::vector<float> values;
            if (const Acquisition* a = LastAcquisition(*instrument))
            {
                const Signal::Traces& t = a->measured->traces;
                values = xAxis ? t.pin : it->second == "AMAM" ? t.pout : t.phase;
            }
            else
                ctx.Error(DataCorruptOrStale, "no measurement in this channel");
            if (!instrument->formatReal)
            {
                for (float v : values)
                    ctx.Respond(FormatFloat(v));
                if (values.empty())
                    ctx.Respond({});
                return;
            }
            const bool bigEndian = std::get<std::string>(ctx.Settings().Get(
                                       *instrument->Table().Find("FORMat:BORDer"), {})) == "NORM";
            std::string bytes(values.size() * 4, '\0');
            for (std::size_t i = 0; i < values.size(); ++i)
            {
                std::uint32_t bits = 0;
                std::memcpy(&bits, &values[i], 4);
                for (int b = 0; b < 4; ++b)
                    bytes[i * 4 + static_cast<std::size_t>(bigEndian ? 3 - b : b)] =
                        static_cast<char>((bits >> (8 * b)) & 0xFF);
            }
            ctx.RespondBlock(bytes);
        };
    };
    Query("TRACe<1-16>[:DATA]", trace(false));
    Query("TRACe<1-16>[:DATA]:X", trace(true));
}

void AmplifierAppBuilder::AddReferenceSignal()
{
    Instrument* instrument = &in;
    // The reference waveform: a new file makes the LED red until it is written.
    table.Add("CONFigure:REFSignal:CWF:FPATh", Text({}),
              [instrument](Context& ctx, const Invocation& inv)
              {
                  if (!ExpectParamCount(ctx, inv.unit, 1, 1))
                      return;
                  if (auto path = ReadString(ctx, inv.unit.params[0]))
                  {
                      // Tables fitted to another waveform do not fit this one.
                      if (std::get<std::string>(ctx.Settings().Get(inv.entry, inv.suffixes)) !=
                          *path)
                      {
                          instrument->predistortion = {};
                          instrument->pendingTables.reset();
                      }
                      ctx.Settings().Set(inv.entry, inv.suffixes, *path);
                      instrument->refSignalWritten = false;
                  }
              });
    // A transfer without a waveform file leaves the LED red; the first
    // --refsignal-red transfers do too (scripted).
    Event("CONFigure:REFSignal:CWF:WRITe",
          [instrument](Context&)
          {
              const auto& file = std::get<std::string>(
                  instrument->Settings().Get(instrument->Table(), "CONFigure:REFSignal:CWF:FPATh"));
              if (file.empty())
                  return;
              ++instrument->refSignalWrites;
              instrument->refSignalWritten = true;
          });
    Query(
        "CONFigure:REFSignal:CWF:LEDState",
        Answer([instrument] { return std::string(instrument->RefSignalGreen() ? "GRE" : "RED"); }));
}

void AmplifierAppBuilder::AddDpdUpdate()
{
    Instrument* instrument = &in;
    // DPD update: fits the predistortion to the amplifier channel's last
    // acquisition and hands the tables (named by CONF:DPD:FNAM) to the
    // generator; the LED is yellow for --dpd-pending polls, then green, and
    // the generator plays the new tables from the moment it is green. An
    // update while the reference signal is red fits nothing: the generator's
    // waveform is unknown, the tables stay as they were and the LED red.
    Event("CONFigure:DPD:UPDate",
          [instrument](Context& ctx)
          {
              const auto& file = std::get<std::string>(
                  instrument->Settings().Get(instrument->Table(), "CONFigure:DPD:FNAMe"));
              const Acquisition* a = LastAcquisition(*instrument, "AMPL");
              if (file.empty() || a == nullptr)
              {
                  ctx.Error(SettingsConflict, file.empty()
                                                  ? "no DPD table file (CONF:DPD:FNAM)"
                                                  : "no amplifier measurement to fit the DPD to");
                  return;
              }
              if (!instrument->RefSignalGreen())
              {
                  instrument->pendingTables.reset();
                  instrument->dpdPollsLeft = -1;
                  ctx.Error(SettingsConflict, "reference signal not transferred (LED red)");
                  return;
              }
              const Signal::Capture& c = a->measured->capture;
              instrument->pendingTables =
                  instrument->predistortion.Fitted(c.x, c.z, c.y, instrument->ConfiguredDpdFit());
              instrument->dpdPollsLeft = static_cast<int>(instrument->Config().dpdPendingPolls);
              if (instrument->dpdPollsLeft == 0)
                  instrument->ApplyPendingTables();
          });
    Query("CONFigure:DPD:UPDate:LEDState", Answer(
                                               [instrument]
                                               {
                                                   if (instrument->dpdPollsLeft < 0)
                                                       return std::string("RED");
                                                   if (instrument->dpdPollsLeft > 0)
                                                   {
                                                       --instrument->dpdPollsLeft;
                                                       return std::string("YELL");
                                                   }
                                                   instrument->ApplyPendingTables();
                                                   return std::string("GRE");
                                               }));
}

} // namespace Tollmark::Varnock::Sim
