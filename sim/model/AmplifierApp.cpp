// The measurements: acquisition, the amplifier application's results,
// traces, reference signal and DPD update, the channel-power function, EVM
// and the marker. Every result is read from the last acquisition of the
// channel it is asked in; before the first "INIT:IMM" of a channel its
// numeric results answer NAN and its traces are empty (-230).

#include "common/text/TextHelpers.h"
#include "sim/model/ChannelPowers.h"
#include "sim/model/CommandBuilder.h"
#include "sim/model/ValueRules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>

namespace analyzer_sim
{
namespace
{
// Marks a missing result on its way to the answer. It passes through roundedLevel unchanged, so
// callers need no separate flag.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// The frequency error the code-domain applications report, Hz.
constexpr double kFrequencyErrorHz = 12.5;

// How strongly each demodulator weighs the amplifier's distortion in its EVM.
struct EvmWeight
{
    // Compared with Channel::type, which openChannel fills with the short form of the
    // application's name. The views refer to string literals and so stay valid for the whole run.
    std::string_view application;
    double weight;
};
// An application without a row, such as the spectrum one, has no EVM: evmWeight finds nothing and
// evmPercent then gives NaN.
constexpr EvmWeight kEvmWeights[] = {
    {"LTE", 1.0}, {"AMPL", 1.0}, {"MWCD", 0.8}, {"MDO", 0.9}, {"MC2K", 0.9},
};

std::optional<double> evmWeight(const std::string& application)
{
    // The match is exact and case-sensitive. No match gives nullopt, which keeps "cannot
    // demodulate" distinct from any weight.
    for (const EvmWeight& w : kEvmWeights)
        if (w.application == application)
            return w.weight;
    return std::nullopt;
}

// The last acquisition of the current channel when the channel is of the
// given application (empty: any); nullptr when there is none.
const Acquisition* measured(Instrument& in, std::string_view application = {})
{
    // The pointer returned leads into the channel's own optional. Use it at once: a new
    // acquisition replaces what it points to, and opening or deleting a channel can move the
    // channels in memory.
    const Channel& c = in.current();
    if (!c.acquisition || (!application.empty() && c.type != application))
        return nullptr;
    return &*c.acquisition;
}

std::string formatFloat(double v)
{
    // printf spells NaN differently between C libraries ("nan", "-nan"), so the text is fixed
    // here.
    if (std::isnan(v))
        return "NAN";
    char buf[32];
    // Seven significant digits suit the single-precision trace values: 43.123456 becomes 43.12346.
    // Even a negative number with a three-digit exponent fits well within 32 characters.
    std::snprintf(buf, sizeof buf, "%.7g", v);
    return buf;
}

double roundedLevel(double v)
{
    // Keeps four decimals: 43.123456 is scaled to 431234.56, rounded to 431235 and comes back as
    // 43.1235.
    return std::round(v * 1e4) / 1e4;
}
// EVM as the demodulator of the current channel sees it.
double evmPercent(Instrument& in)
{
    // Three things can leave the EVM without a number: no acquisition, an application without a
    // weight, or the instrument withholding "EVM". The summary query and MACC both come through
    // here, so they agree.
    const Acquisition* a = measured(in);
    const auto weight = evmWeight(in.current().type);
    if (a == nullptr || !weight || in.noResult("EVM"))
        return kNaN;
    return in.model().evmPercent(a->drive, a->predistortion, *weight);
}

// Code-domain results: modulation accuracy (composite EVM), total power, frequency error.
void answerCodeDomain(Instrument& in, Context& ctx, const Invocation& inv)
{
    if (!expectParamCount(ctx, inv.unit, 1, 1))
        return;
    // Built once, at the first call, and shared by later ones. The comparisons below use the short
    // forms, which are the capitals of these patterns.
    static const std::vector<Choice> kinds = makeChoices({"MACCuracy", "PTOTal", "FERRor"});
    auto kind = readChoice(ctx, inv.unit.params[0], kinds);
    if (!kind)
        return;
    // Total power and frequency error need just an acquisition, whatever the channel's
    // application. MACC does not use this pointer: evmPercent does its own lookup and also
    // requires a weight.
    const Acquisition* a = measured(in);
    double v = kNaN;
    if (kind->shortForm == "MACC")
        v = evmPercent(in);
    else if (a != nullptr)
        v = kind->shortForm == "PTOT"
                ? roundedLevel(in.model().channelPowerDbm(a->drive, a->predistortion))
                : kFrequencyErrorHz;
    ctx.respond(formatNumber(v));
}

// Marker level in a spectrum channel: the carrier, one of its harmonics
// when the span held n times the carrier frequency, else the noise floor.
double markerLevel(Instrument& in)
{
    // The level comes from the frequencies stored with the acquisition, so retuning the channel
    // does not move it until the next measurement.
    const Acquisition* a = measured(in);
    if (a == nullptr)
        return kNaN;
    const PaModel& model = in.model();
    double level = model.params().noiseFloorDbm;
    // Finds the harmonic nearest to the centre: a carrier at 2 GHz and a centre at 4.003 GHz give
    // 2.0015, so n is 2. A carrier of zero would divide by zero; it gives n = 0 and thereby the
    // noise floor.
    const long n = a->carrierHz > 0 ? std::lround(a->centreHz / a->carrierHz) : 0;
    // The harmonic counts when it lies within half the span of the centre. With n = 2 and the
    // centre 3 MHz off, a 10 MHz span holds it and a 4 MHz span does not. The minimum of 1 Hz lets
    // a zero-span channel tuned to the harmonic still see it.
    if (n >= 1 && std::fabs(a->centreHz - static_cast<double>(n) * a->carrierHz) <=
                      std::max(a->spanHz / 2, 1.0))
        level = model.harmonicDbm(a->drive, a->predistortion, static_cast<int>(n));
    return roundedLevel(level);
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
    // Handlers capture the instrument's address and not this builder: buildTable makes the builder
    // as a temporary, which is gone before a command runs. The same holds for the other add
    // methods, and it means the instrument must stay at one address while its table is in use.
    Instrument* instrument = &in;
    event("INITiate<1-4>[:IMMediate]", [instrument](Context&) { instrument->acquire(); });
}

void CommandBuilder::addResults()
{
    // The lambda below turns a result name and a formula into a query handler. It takes both by
    // value, because the handlers outlive this method and its loop variables.
    Instrument* instrument = &in;
    // A result of the amplifier channel's last acquisition, NAN without one.
    auto amplifierResult =
        [instrument](std::string name, std::function<double(const Acquisition&)> value)
    {
        return answer(
            [instrument, name, value]
            {
                // Looked up at each query, since the current channel and its acquisition change
                // between commands. A current channel of another application counts as having no
                // result.
                const Acquisition* a = measured(*instrument, "AMPL");
                // The formula is called only after the null test has passed, so it may rely on a
                // valid acquisition. The name lets the instrument withhold a single result, for
                // example "P1DB", while the others still answer.
                return formatNumber(a == nullptr || instrument->noResult(name) ? kNaN : value(*a));
            });
    };
    // The gain is a parameter of the model, so the acquisition's content is not used; its presence
    // alone decides between a number and NaN.
    query("FETCh:POWer:GAIN:CURRent:RESult",
          amplifierResult("GAIN", [instrument](const Acquisition&)
                          { return instrument->model().params().gainDb; }));
    // Registers P1DB, P2DB and P3DB. Each handler keeps its own copy of x, the compression in dB
    // that it passes to the model.
    for (int x : {1, 2, 3})
    {
        const std::string name = "P" + std::to_string(x) + "DB";
        query("FETCh:POWer:" + name + ":CURRent:RESult",
              amplifierResult(
                  name, [instrument, x](const Acquisition& a)
                  { return instrument->model().compressionResult(a.drive, x, a.predistortion); }));
    }

    // The probe's number is accepted by the pattern but not consulted: each of the eight gives the
    // one configured state.
    query("PROBe<1-8>:SETup:STATe",
          answer([instrument]
                 { return std::string(instrument->config().probeDetected ? "DET" : "NDET"); }));
}

void CommandBuilder::addDemodulationResults()
{
    Instrument* instrument = &in;
    // Not tied to one application: each channel type with a row in kEvmWeights answers here, using
    // its own weight.
    query("FETCh:SUMMary:EVM[:ALL]:AVERage",
          answer([instrument] { return formatNumber(evmPercent(*instrument)); }));
    // This header and the next share one handler. The application comes from the current channel,
    // not from which of the two was sent.
    query("CALCulate<1-16>:MARKer<1-16>:FUNCtion:CDPower[:BTS]:RESult", on(answerCodeDomain));
    query("CALCulate<1-16>:MARKer<1-16>:FUNCtion:WCDPower[:BTS]:RESult", on(answerCodeDomain));
}

void CommandBuilder::addMarker()
{
    Instrument* instrument = &in;
    // Marker and window numbers do not influence the level, because the answer function never sees
    // the invocation.
    query("CALCulate<1-16>:MARKer<1-16>:Y",
          answer([instrument] { return formatNumber(markerLevel(*instrument)); }));
    query("CALCulate<1-16>:MARKer<1-16>:X",
          answer([instrument]
                 { return formatNumber(instrument->number("[SENSe]:FREQuency:CENTer")); }));
}

void CommandBuilder::addChannelPowers()
{
    Instrument* instrument = &in;
    query(
        "CALCulate<1-16>:MARKer<1-16>:FUNCtion:POWer<1-16>:RESult",
        [instrument](Context& ctx, const Invocation& inv)
        {
            if (!expectParamCount(ctx, inv.unit, 1, 1))
                return;
            static const std::vector<Choice> kinds =
                makeChoices({"ACPower", "MCACpower", "CPOWer"});
            auto kind = readChoice(ctx, inv.unit.params[0], kinds);
            if (!kind)
                return;
            const PaModel& model = instrument->model();
            const Channel& channel = instrument->current();
            // Without a measurement the layout is the same, every value NAN.
            const Acquisition a = channel.acquisition.value_or(Acquisition{});
            // The power functions below run even without a measurement, on a default acquisition,
            // and this flag replaces their numbers at the output. A client that picks values by
            // position thus finds the same count either way.
            const bool none = !channel.acquisition || instrument->noResult(kind->shortForm);
            // Settings are read as floating-point numbers, and the cast drops any fraction, as
            // counts and channel numbers need.
            auto setting = [instrument](std::string_view pattern)
            { return static_cast<int>(instrument->number(pattern)); };
            const int pairs = setting("[SENSe]:POWer:ACHannel:ACPairs");
            std::vector<double> values;
            if (kind->shortForm == "MCAC")
            {
                // The preset row must hold a text value, as std::get throws for any other type.
                // Only MCACpower consults it.
                const auto& preset = std::get<std::string>(
                    ctx.settings().get(instrument->table(),
                                       "CALCulate<1-16>:MARKer<1-16>:FUNCtion:POWer<1-16>:PRESet"));
                // The setup is filled by position: TX channels, pairs, reference channel,
                // multistd. Three of these are plain ints, so swapping two would compile without
                // complaint and give wrong layouts.
                values = multiCarrierAcp(
                    model, a,
                    ChannelPowerSetup{setting("[SENSe]:POWer:ACHannel:TXCHannel:COUNt"), pairs,
                                      setting("[SENSe]:POWer:ACHannel:REFerence:TXCHannel:MANual"),
                                      Varnock::Text::EqualsNoCase(preset, "multistd")});
            }
            else if (kind->shortForm == "ACP")
                values = channel.type == "AMPL" ? amplifierAcp(model, a, pairs)
                                                : spectrumAcp(model, a, pairs);
            else
                values = {model.channelPowerDbm(a.drive, a.predistortion)};
            // Each value is a separate element of the answer. MCACpower with 4 TX channels and 5
            // pairs gives 4 powers, 1 total and 10 ratios, 15 in all.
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
        // Gives one handler for each axis; the flag is copied into it, because the handler lives
        // on in the table.
        return [instrument, xAxis](Context& ctx, const Invocation& inv)
        {
            if (!expectParamCount(ctx, inv.unit, 1, 1))
                return;
            const Param& p = inv.unit.params[0];
            // Long and short form are the same here, so TRACE1 has no abbreviation, and a quoted
            // string is refused because its kind is not Character.
            if (p.kind != ParamKind::Character || !mnemonicMatches(p.text, "TRACE1", "TRACE1"))
            {
                ctx.error(IllegalParameterValue, p.text + " (TRACE1 holds the data)");
                return;
            }
            const Channel& channel = instrument->current();
            // Windows are keyed by text, so the number from TRACe<n> becomes a string first. In
            // the amplifier's opening layout TRACe4 finds AM/AM and TRACe6 finds AM/PM.
            const std::string window = std::to_string(inv.suffixes.front());
            const auto it = channel.windows.find(window);
            // The end test must come before the display is read through the iterator. The
            // comparison is with upper-case names, which is how replaceWindow stores them.
            if (channel.type != "AMPL" || it == channel.windows.end() ||
                (it->second != "AMAM" && it->second != "AMPM"))
            {
                ctx.error(SettingsConflict, "no AM/AM or AM/PM display in window " + window);
                return;
            }
            // Stays empty when there is no measurement. The error is queued then, but the handler
            // goes on to answer, so a client waiting for a reply gets one.
            std::vector<float> values;
            if (const Acquisition* a = measured(*instrument))
            {
                const PaModel& model = instrument->model();
                // Data and :X walk the same input sweep for a given acquisition and point count,
                // so the value at index i in one answer belongs to the value at index i in the
                // other.
                for (double pin : model.sweepInput(a->drive, instrument->config().tracePoints))
                    values.push_back(static_cast<float>(
                        xAxis                  ? pin
                        : it->second == "AMAM" ? model.outputPower(pin, a->predistortion)
                                               : model.phase(pin, a->predistortion)));
            }
            else
                ctx.error(DataCorruptOrStale, "no measurement in this channel");
            if (!instrument->formatReal)
            {
                for (float v : values)
                    ctx.respond(formatFloat(v));
                // Without this an empty trace would add nothing to the ASCII answer; one empty
                // element stands in for it.
                if (values.empty())
                    ctx.respond({});
                return;
            }
            // NORM puts the most significant byte first; any other setting puts it last. The row
            // is dereferenced without a test, so FORMat:BORDer must stay in the table and hold
            // text.
            const bool bigEndian = std::get<std::string>(ctx.settings().get(
                                       *instrument->table().find("FORMat:BORDer"), {})) == "NORM";
            // Sized up front to four bytes per value, because the loop writes by index and never
            // appends.
            std::string bytes(values.size() * 4, '\0');
            for (std::size_t i = 0; i < values.size(); ++i)
            {
                std::uint32_t bits = 0;
                // Copies the float's bit pattern without an aliasing violation. The shifts below
                // then work on the number, so the result does not depend on the host's own byte
                // order. 1.0 has the bits 3F800000: NORM sends 3F 80 00 00, the other order 00 00
                // 80 3F.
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
                  // A parameter that is not a readable string changes neither the path nor the
                  // LED.
                  if (auto path = readString(ctx, inv.unit.params[0]))
                  {
                      // The row has its own command handler, which must store the value itself;
                      // the write event below reads it back from here.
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
              // Counts only transfers that had a file. Choosing another file clears the written
              // flag but leaves this count alone, so the scripted red phase does not start over.
              ++instrument->refSignalWrites;
              instrument->refSignalWritten = true;
          });
    query("CONFigure:REFSignal:CWF:LEDState",
          answer(
              [instrument]
              {
                  // With refSignalRedWrites at 2, the first two transfers stay red and the third
                  // turns green, as 3 <= 2 fails. With 0 the first transfer is already green.
                  const bool red =
                      !instrument->refSignalWritten ||
                      instrument->refSignalWrites <= instrument->config().refSignalRedWrites;
                  return std::string(red ? "RED" : "GRE");
              }));
}

void CommandBuilder::addDpdUpdate()
{
    Instrument* instrument = &in;
    // DPD update: fits the predistortion to the amplifier channel's last
    // acquisition and hands the tables (named by CONF:DPD:FNAM) to the
    // generator; the LED is yellow for --dpd-pending polls, then green.
    event("CONFigure:DPD:UPDate",
          [instrument](Context& ctx)
          {
              const auto& file = std::get<std::string>(
                  instrument->settings().get(instrument->table(), "CONFigure:DPD:FNAMe"));
              const Acquisition* a = measured(*instrument, "AMPL");
              // Both conditions are tested before anything changes, so a refused update leaves the
              // predistortion and the LED as they were. If both fail, the missing file is the one
              // reported.
              if (file.empty() || a == nullptr)
              {
                  ctx.error(SettingsConflict, file.empty()
                                                  ? "no DPD table file (CONF:DPD:FNAM)"
                                                  : "no amplifier measurement to fit the DPD to");
                  return;
              }
              // The fit starts from the predistortion held in the acquisition, not from the one
              // now in effect. A second update without a new measurement therefore starts from the
              // same point and does not build on the first.
              instrument->predistortion = DpdModel::update(a->predistortion, instrument->dpdFit());
              // Starts the LED countdown; zero pending polls make the very next poll green.
              instrument->dpdPollsLeft = static_cast<int>(instrument->config().dpdPendingPolls);
          });
    query("CONFigure:DPD:UPDate:LEDState", answer(
                                               [instrument]
                                               {
                                                   // A negative count means red; a successful update is
                                                   // what replaces it here.
                                                   if (instrument->dpdPollsLeft < 0)
                                                       return std::string("RED");
                                                   if (instrument->dpdPollsLeft > 0)
                                                   {
                                                       // The query itself moves the state on: with a count
                                                       // of 2 the polls answer YELL, YELL, GRE, and the
                                                       // count then rests at 0.
                                                       --instrument->dpdPollsLeft;
                                                       return std::string("YELL");
                                                   }
                                                   return std::string("GRE");
                                               }));
}

} // namespace analyzer_sim
