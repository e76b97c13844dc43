#pragma once
// Builds the analyzer's command tree into the instrument's table. The rows and
// handlers of each area live in their own files (Commands.cpp, AmplifierApp.cpp);
// the small helpers here are shared by them.

#include "sim/core/Params.h"
#include "sim/core/ScpiErrors.h"
#include "sim/model/Instrument.h"

#include <functional>
#include <string>
#include <string_view>

namespace Tollmark::Varnock::Sim
{

inline constexpr std::string_view kReferenceLevel =
    "DISPlay[:WINDow<1-16>]:TRACe<1-6>:Y[:SCALe]:RLEVel";
inline constexpr std::string_view kReferenceLevelOffset =
    "DISPlay[:WINDow<1-16>]:TRACe<1-6>:Y[:SCALe]:RLEVel:OFFSet";

// A setting's own rule on a value it is given (beyond type, unit and limits),
// with the instrument's state at hand; puts the error and answers false
// when the value is refused.
using ValueCheck = bool (*)(const Instrument&, Context&, const Invocation&, const Value&);

struct CommandBuilder
{
    Instrument& in;
    CommandTable& table;

    void build();
    void addSettings();
    void addSystem();
    void addChannels();
    void addInput(); // input, level, sweep and marker
    // The amplifier application and the measurements (AmplifierApp.cpp).
    void addAmplifierApp();
    void addAcquisition();
    void addResults(); // the amplifier application's
    void addDemodulationResults();
    void addMarker();
    void addChannelPowers();
    void addTraces();
    void addReferenceSignal();
    void addDpdUpdate();
    void addLayout();
    void addMassMemory();

    // Command form: the stored value, after the instrument's own checks.
    Handler checked(std::function<bool(Context&, const Invocation&, double)> check)
    {
        return [check](Context& ctx, const Invocation& inv)
        {
            if (!expectParamCount(ctx, inv.unit, 1, 1))
                return;
            auto v = readNumber(ctx, inv.unit.params[0], inv.entry.value);
            if (v && check(ctx, inv, *v))
                ctx.settings().set(inv.entry, inv.suffixes, *v);
        };
    }
    // Command form: the stored value, once the setting's rule takes it.
    Handler validated(ValueCheck check)
    {
        Instrument* instrument = &in;
        return [instrument, check](Context& ctx, const Invocation& inv)
        {
            if (!expectParamCount(ctx, inv.unit, 1, 1))
                return;
            auto v = readValue(ctx, inv.unit.params[0], inv.entry.value);
            if (v && check(*instrument, ctx, inv, *v))
                ctx.settings().set(inv.entry, inv.suffixes, std::move(*v));
        };
    }
    Handler needsOption(std::string option)
    {
        Instrument* instrument = &in;
        return [instrument, option](Context& ctx, const Invocation& inv)
        {
            if (!instrument->hasOption(option))
            {
                ctx.error(SettingsConflict, "option " + option + " not installed");
                return;
            }
            storeSetting(ctx, inv);
        };
    }
    // A handler that needs the instrument, as a plain function.
    Handler on(void (*handle)(Instrument&, Context&, const Invocation&))
    {
        Instrument* instrument = &in;
        return [instrument, handle](Context& ctx, const Invocation& inv)
        { handle(*instrument, ctx, inv); };
    }
    // Query form without parameters: the answers the function gives.
    static Handler respondWith(std::function<void(Context&)> respond)
    {
        return [respond](Context& ctx, const Invocation& inv)
        {
            if (expectParamCount(ctx, inv.unit, 0, 0))
                respond(ctx);
        };
    }
    static Handler answer(std::function<std::string()> make)
    {
        return [make](Context& ctx, const Invocation& inv)
        {
            if (expectParamCount(ctx, inv.unit, 0, 0))
                ctx.respond(make());
        };
    }
    CommandEntry& query(std::string_view pattern, Handler h)
    {
        CommandEntry& e = table.add(pattern, {}, {}, std::move(h));
        e.queryOnly = true;
        return e;
    }
    CommandEntry& event(std::string_view pattern, std::function<void(Context&)> action)
    {
        CommandEntry& e = table.add(pattern, {},
                                    [action](Context& ctx, const Invocation& inv)
                                    {
                                        if (expectParamCount(ctx, inv.unit, 0, 0))
                                            action(ctx);
                                    });
        e.commandOnly = true;
        e.event = true;
        return e;
    }
    CommandEntry& command(std::string_view pattern, Handler h)
    {
        CommandEntry& e = table.add(pattern, {}, std::move(h));
        e.commandOnly = true;
        return e;
    }
};

} // namespace Tollmark::Varnock::Sim
