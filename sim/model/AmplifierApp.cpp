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
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// The frequency error the code-domain applications report, Hz.
constexpr double kFrequencyErrorHz = 12.5;

// The applications that demodulate and answer an EVM.
constexpr std::string_view kEvmApplications[] = {"LTE", "AMPL", "MWCD", "MDO", "MC2K"};

// The last acquisition of the current channel when the channel is of the
// given application (empty: any); nullptr when there is none.
const Acquisition* measured(Instrument& in, std::string_view application = {})
{
    const Channel& c = in.current();
    if (!c.acquisition || (!application.empty() && c.type != application))
        return nullptr;
    return &*c.acquisition;
}

std::string formatFloat(double v)
{
    if (std::isnan(v))
        return "NAN";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.7g", v);
    return buf;
}

double roundedLevel(double v)
{
    return std::round(v * 1e4) / 1e4;
}
// EVM as the demodulator of the current channel measures it.
double evmPercent(Instrument& in)
{
    const Acquisition* a = measured(in);
    const std::string& type = in.current().type;
    const bool demodulates = std::find(std::begin(kEvmApplications), std::end(kEvmApplications),
                                       type) != std::end(kEvmApplications);
    if (a == nullptr || !demodulates || in.noResult("EVM"))
        return kNaN;
    return a->measured->evmPct;
}

// Code-domain results: modulation accuracy (composite EVM), total power, frequency error.
void answerCodeDomain(Instrument& in, Context& ctx, const Invocation& inv)
{
    if (!expectParamCount(ctx, inv.unit, 1, 1))
        return;
    static const std::vector<Choice> kinds = makeChoices({"MACCuracy", "PTOTal", "FERRor"});
    auto kind = readChoice(ctx, inv.unit.params[0], kinds);
    if (!kind)
        return;
    const Acquisition* a = measured(in);
    double v = kNaN;
    if (kind->shortForm == "MACC")
        v = evmPercent(in);
    else if (a != nullptr)
        v = kind->shortForm == "PTOT" ? roundedLevel(ownChannelPowerDbm(*a->measured))
                                      : kFrequencyErrorHz;
    ctx.respond(formatNumber(v));
}

// Marker level in a spectrum channel: the carrier, one of its harmonics
// when the span held n times the carrier frequency, each above the noise in
// the resolution bandwidth, else that noise alone.
double markerLevel(Instrument& in)
{
    const Acquisition* a = measured(in);
    if (a == nullptr)
        return kNaN;
    const PaModelParams& p = in.model().params();
    const double noise = p.noiseFloorDbmHz + 10 * std::log10(std::max(a->rbwHz, 1.0));
    double level = noise;
    const long n = a->carrierHz > 0 ? std::lround(a->centreHz / a->carrierHz) : 0;
    if (n >= 1 && std::fabs(a->centreHz - static_cast<double>(n) * a->carrierHz) <=
                      std::max(a->spanHz / 2, 1.0))
    {
        const double tone = n == 1
                                ? ownChannelPowerDbm(*a->measured)
                                : Signal::harmonicDbm(a->measured->capture, p, static_cast<int>(n));
        level = 10 * std::log10(std::pow(10.0, tone / 10) + std::pow(10.0, noise / 10));
    }
    return roundedLevel(level);
}

// The channel layout of the current channel's POW:ACH settings.
AcpLayout acpLayout(Instrument& in)
{
    auto number = [&](std::string_view pattern, int suffix)
    { return in.settings().number(in.table(), pattern, {suffix}); };
    auto flag = [&](std::string_view pattern, int suffix)
    { return std::get<bool>(in.settings().get(in.table(), pattern, {suffix})); };
    AcpLayout layout;
    layout.tx = {0, number("[SENSe]:POWer:ACHannel:BANDwidth[:CHANnel<1-18>]", 1),
                 flag("[SENSe]:POWer:ACHannel:FILTer[:STATe]:CHANnel<1-18>", 1)};
    const int pairs = static_cast<int>(in.number("[SENSe]:POWer:ACHannel:ACPairs"));
    for (int k = 0; k < pairs; ++k)
        if (k == 0)
            layout.pairs.push_back(
                {in.number("[SENSe]:POWer:ACHannel:SPACing[:ACHannel]"),
                 in.number("[SENSe]:POWer:ACHannel:BANDwidth:ACHannel"),
                 std::get<bool>(in.settings().get(
                     in.table(), "[SENSe]:POWer:ACHannel:FILTer[:STATe]:ACHannel"))});
        else
            layout.pairs.push_back(
                {number("[SENSe]:POWer:ACHannel:SPACing:ALTernate<1-11>", k),
                 number("[SENSe]:POWer:ACHannel:BANDwidth:ALTernate<1-11>", k),
                 flag("[SENSe]:POWer:ACHannel:FILTer[:STATe]:ALTernate<1-11>", k)});
    return layout;
}
} // namespace

void CommandBuilder::addAmplifierApp()
{
    addAcquisition();
    addResults();
    addDemodulationResults();
    addMarker();
    addChannelPowers();
    addTraces();
    addReferenceSignal();
    addDpdUpdate();
}

void CommandBuilder::addAcquisition()
{
    Instrument* instrument = &in;
    event("INITiate<1-4>[:IMMediate]", [instrument](Context&) { instrument->acquire(); });
}

void CommandBuilder::addResults()
{
    Instrument* instrument = &in;
    // A result of the amplifier channel's last acquisition, NAN without one.
    auto amplifierResult =
        [instrument](std::string name, std::function<double(const Acquisition&)> value)
    {
        return answer(
            [instrument, name, value]
            {
                const Acquisition* a = measured(*instrument, "AMPL");
                return formatNumber(a == nullptr || instrument->noResult(name) ? kNaN : value(*a));
            });
    };
    query("FETCh:POWer:GAIN:CURRent:RESult",
          amplifierResult("GAIN", [](const Acquisition& a)
                          { return Signal::smallSignalGainDb(a.measured->traces); }));
    for (int x : {1, 2, 3})
    {
        const std::string name = "P" + std::to_string(x) + "DB";
        query("FETCh:POWer:" + name + ":CURRent:RESult",
              amplifierResult(name, [x](const Acquisition& a)
                              { return Signal::compressionPoint(a.measured->traces, x); }));
    }

    query("PROBe<1-8>:SETup:STATe",
          answer([instrument]
                 { return std::string(instrument->config().probeDetected ? "DET" : "NDET"); }));
}

void CommandBuilder::addDemodulationResults()
{
    Instrument* instrument = &in;
    query("FETCh:SUMMary:EVM[:ALL]:AVERage",
          answer([instrument] { return formatNumber(evmPercent(*instrument)); }));
    query("CALCulate<1-16>:MARKer<1-16>:FUNCtion:CDPower[:BTS]:RESult", on(answerCodeDomain));
    query("CALCulate<1-16>:MARKer<1-16>:FUNCtion:WCDPower[:BTS]:RESult", on(answerCodeDomain));
}

void CommandBuilder::addMarker()
{
    Instrument* instrument = &in;
    query("CALCulate<1-16>:MARKer<1-16>:Y",
          answer([instrument] { return formatNumber(markerLevel(*instrument)); }));
    query("CALCulate<1-16>:MARKer<1-16>:X",
          answer([instrument]
                 { return formatNumber(instrument->number("[SENSe]:FREQuency:CENTer")); }));
}

void CommandBuilder::addChannelPowers()
{
    Instrument* instrument = &in;
    query("CALCulate<1-16>:MARKer<1-16>:FUNCtion:POWer<1-16>:RESult",
          [instrument](Context& ctx, const Invocation& inv)
          {
              if (!expectParamCount(ctx, inv.unit, 1, 1))
                  return;
              static const std::vector<Choice> kinds =
                  makeChoices({"ACPower", "MCACpower", "CPOWer"});
              auto kind = readChoice(ctx, inv.unit.params[0], kinds);
              if (!kind)
                  return;
              const Channel& channel = instrument->current();
              const bool none = !channel.acquisition || instrument->noResult(kind->shortForm);
              const AcpLayout layout = acpLayout(*instrument);
              std::vector<double> values;
              if (kind->shortForm == "MCAC")
              {
                  auto setting = [instrument](std::string_view pattern)
                  { return static_cast<int>(instrument->number(pattern)); };
                  const auto& preset = std::get<std::string>(ctx.settings().get(
                      instrument->table(),
                      "CALCulate<1-16>:MARKer<1-16>:FUNCtion:POWer<1-16>:PRESet"));
                  const ChannelPowerSetup setup{
                      setting("[SENSe]:POWer:ACHannel:TXCHannel:COUNt"),
                      setting("[SENSe]:POWer:ACHannel:ACPairs"),
                      setting("[SENSe]:POWer:ACHannel:REFerence:TXCHannel:MANual"),
                      Tollmark::Varnock::Toolkit::Text::EqualsNoCase(preset, "multistd")};
                  // Without a measurement the layout is the same, every value NAN.
                  values = none ? std::vector<double>(static_cast<std::size_t>(
                                      setup.txChannels + (setup.txChannels > 1) + 2 * setup.pairs))
                                : multiCarrierAcp(*channel.acquisition->measured, layout, setup);
              }
              else if (kind->shortForm == "ACP")
              {
                  const std::size_t pairs =
                      channel.type == "AMPL" ? 1 + 3 * std::min<std::size_t>(layout.pairs.size(), 2)
                                             : 1 + 2 * layout.pairs.size();
                  values = none ? std::vector<double>(pairs)
                           : channel.type == "AMPL"
                               ? amplifierAcp(*channel.acquisition->measured, layout)
                               : spectrumAcp(*channel.acquisition->measured, layout);
              }
              else
                  values = {none ? 0.0
                                 : spectrumAcp(*channel.acquisition->measured, {layout.tx, {}})[0]};
              for (double v : values)
                  ctx.respond(formatNumber(none ? kNaN : roundedLevel(v)));
          });
}

void CommandBuilder::addTraces()
{
    Instrument* instrument = &in;
    // TRACe<n>[:DATA]? TRACE1 reads the result display of window n of the
    // amplifier channel: AM/AM gives output power, AM/PM the phase; :X? the
    // input power of the same points.
    auto trace = [instrument](bool xAxis)
    {
        return [instrument, xAxis](Context& ctx, const Invocation& inv)
        {
            if (!expectParamCount(ctx, inv.unit, 1, 1))
                return;
            const Param& p = inv.unit.params[0];
            if (p.kind != ParamKind::Character || !mnemonicMatches(p.text, "TRACE1", "TRACE1"))
            {
                ctx.error(IllegalParameterValue, p.text + " (TRACE1 holds the data)");
                return;
            }
            const Channel& channel = instrument->current();
            const std::string window = std::to_string(inv.suffixes.front());
            const auto it = channel.windows.find(window);
            if (channel.type != "AMPL" || it == channel.windows.end() ||
                (it->second != "AMAM" && it->second != "AMPM"))
            {
                ctx.error(SettingsConflict, "no AM/AM or AM/PM display in window " + window);
                return;
            }
            std::vector<float> values;
            if (const Acquisition* a = measured(*instrument))
            {
                const Signal::Traces& t = a->measured->traces;
                values = xAxis ? t.pin : it->second == "AMAM" ? t.pout : t.phase;
            }
            else
                ctx.error(DataCorruptOrStale, "no measurement in this channel");
            if (!instrument->formatReal)
            {
                for (float v : values)
                    ctx.respond(formatFloat(v));
                if (values.empty())
                    ctx.respond({});
                return;
            }
            const bool bigEndian = std::get<std::string>(ctx.settings().get(
                                       *instrument->table().find("FORMat:BORDer"), {})) == "NORM";
            std::string bytes(values.size() * 4, '\0');
            for (std::size_t i = 0; i < values.size(); ++i)
            {
                std::uint32_t bits = 0;
                std::memcpy(&bits, &values[i], 4);
                for (int b = 0; b < 4; ++b)
                    bytes[i * 4 + static_cast<std::size_t>(bigEndian ? 3 - b : b)] =
                        static_cast<char>((bits >> (8 * b)) & 0xFF);
            }
            ctx.respondBlock(bytes);
        };
    };
    query("TRACe<1-16>[:DATA]", trace(false));
    query("TRACe<1-16>[:DATA]:X", trace(true));
}

void CommandBuilder::addReferenceSignal()
{
    Instrument* instrument = &in;
    // The reference waveform: a new file makes the LED red until it is written.
    table.add("CONFigure:REFSignal:CWF:FPATh", text({}),
              [instrument](Context& ctx, const Invocation& inv)
              {
                  if (!expectParamCount(ctx, inv.unit, 1, 1))
                      return;
                  if (auto path = readString(ctx, inv.unit.params[0]))
                  {
                      // Tables fitted to another waveform do not fit this one.
                      if (std::get<std::string>(ctx.settings().get(inv.entry, inv.suffixes)) !=
                          *path)
                      {
                          instrument->predistortion = {};
                          instrument->pendingTables.reset();
                      }
                      ctx.settings().set(inv.entry, inv.suffixes, *path);
                      instrument->refSignalWritten = false;
                  }
              });
    // A transfer without a waveform file leaves the LED red; the first
    // --refsignal-red transfers do too (scripted).
    event("CONFigure:REFSignal:CWF:WRITe",
          [instrument](Context&)
          {
              const auto& file = std::get<std::string>(
                  instrument->settings().get(instrument->table(), "CONFigure:REFSignal:CWF:FPATh"));
              if (file.empty())
                  return;
              ++instrument->refSignalWrites;
              instrument->refSignalWritten = true;
          });
    query(
        "CONFigure:REFSignal:CWF:LEDState",
        answer([instrument] { return std::string(instrument->refSignalGreen() ? "GRE" : "RED"); }));
}

void CommandBuilder::addDpdUpdate()
{
    Instrument* instrument = &in;
    // DPD update: fits the predistortion to the amplifier channel's last
    // acquisition and hands the tables (named by CONF:DPD:FNAM) to the
    // generator; the LED is yellow for --dpd-pending polls, then green, and
    // the generator plays the new tables from the moment it is green. An
    // update while the reference signal is red fits nothing: the generator's
    // waveform is unknown, the tables stay as they were and the LED red.
    event("CONFigure:DPD:UPDate",
          [instrument](Context& ctx)
          {
              const auto& file = std::get<std::string>(
                  instrument->settings().get(instrument->table(), "CONFigure:DPD:FNAMe"));
              const Acquisition* a = measured(*instrument, "AMPL");
              if (file.empty() || a == nullptr)
              {
                  ctx.error(SettingsConflict, file.empty()
                                                  ? "no DPD table file (CONF:DPD:FNAM)"
                                                  : "no amplifier measurement to fit the DPD to");
                  return;
              }
              if (!instrument->refSignalGreen())
              {
                  instrument->pendingTables.reset();
                  instrument->dpdPollsLeft = -1;
                  ctx.error(SettingsConflict, "reference signal not transferred (LED red)");
                  return;
              }
              const Signal::Capture& c = a->measured->capture;
              instrument->pendingTables =
                  instrument->predistortion.fitted(c.x, c.z, c.y, instrument->dpdFit());
              instrument->dpdPollsLeft = static_cast<int>(instrument->config().dpdPendingPolls);
              if (instrument->dpdPollsLeft == 0)
                  instrument->applyPendingTables();
          });
    query("CONFigure:DPD:UPDate:LEDState", answer(
                                               [instrument]
                                               {
                                                   if (instrument->dpdPollsLeft < 0)
                                                       return std::string("RED");
                                                   if (instrument->dpdPollsLeft > 0)
                                                   {
                                                       --instrument->dpdPollsLeft;
                                                       return std::string("YELL");
                                                   }
                                                   instrument->applyPendingTables();
                                                   return std::string("GRE");
                                               }));
}

} // namespace Tollmark::Varnock::Sim
