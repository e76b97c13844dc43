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

    void Build();
    void AddSettings();
    void AddSystem();
    void AddChannels();
    void AddInput(); // input, level, sweep and marker
    void AddLayout();
    void AddMassMemory();

    // Command form: the stored value, after the instrument's own checks.
    Handler Checked(std::function<bool(Context&, const Invocation&, double)> check)
    {
        return [check](Context& ctx, const Invocation& inv)
        {
            if (!ExpectParamCount(ctx, inv.unit, 1, 1))
                return;
            auto v = ReadNumber(ctx, inv.unit.params[0], inv.entry.value);
            if (v && check(ctx, inv, *v))
                ctx.Settings().Set(inv.entry, inv.suffixes, *v);
        };
    }
    // Command form: the stored value, once the setting's rule takes it.
    Handler Validated(ValueCheck check)
    {
        Instrument* instrument = &in;
        return [instrument, check](Context& ctx, const Invocation& inv)
        {
            if (!ExpectParamCount(ctx, inv.unit, 1, 1))
                return;
            auto v = ReadValue(ctx, inv.unit.params[0], inv.entry.value);
            if (v && check(*instrument, ctx, inv, *v))
                ctx.Settings().Set(inv.entry, inv.suffixes, std::move(*v));
        };
    }
    Handler NeedsOption(std::string option)
    {
        Instrument* instrument = &in;
        return [instrument, option](Context& ctx, const Invocation& inv)
        {
            if (!instrument->HasOption(option))
            {
                ctx.Error(SettingsConflict, "option " + option + " not installed");
                return;
            }
            StoreSetting(ctx, inv);
        };
    }
    // A handler that needs the instrument, as a plain function.
    Handler On(void (*handle)(Instrument&, Context&, const Invocation&))
    {
        Instrument* instrument = &in;
        return [instrument, handle](Context& ctx, const Invocation& inv)
        { handle(*instrument, ctx, inv); };
    }
    // Query form without parameters: the answers the function gives.
    static Handler RespondWith(std::function<void(Context&)> respond)
    {
        return [respond](Context& ctx, const Invocation& inv)
        {
            if (ExpectParamCount(ctx, inv.unit, 0, 0))
                respond(ctx);
        };
    }
    static Handler Answer(std::function<std::string()> make)
    {
        return [make](Context& ctx, const Invocation& inv)
        {
            if (ExpectParamCount(ctx, inv.unit, 0, 0))
                ctx.Respond(make());
        };
    }
    CommandEntry& Query(std::string_view pattern, Handler h)
    {
        CommandEntry& e = table.Add(pattern, {}, {}, std::move(h));
        e.queryOnly = true;
        return e;
    }
    CommandEntry& Event(std::string_view pattern, std::function<void(Context&)> action)
    {
        CommandEntry& e = table.Add(pattern, {},
                                    [action](Context& ctx, const Invocation& inv)
                                    {
                                        if (ExpectParamCount(ctx, inv.unit, 0, 0))
                                            action(ctx);
                                    });
        e.commandOnly = true;
        e.event = true;
        return e;
    }
    CommandEntry& Command(std::string_view pattern, Handler h)
    {
        CommandEntry& e = table.Add(pattern, {}, std::move(h));
        e.commandOnly = true;
        return e;
    }
};

// The amplifier application and the measurements (AmplifierApp.cpp).
struct AmplifierAppBuilder : CommandBuilder
{
    void Add();
    void AddAcquisition();
    void AddResults(); // the amplifier application's
    void AddDemodulationResults();
    void AddMarker();
    void AddChannelPowers();
    void AddTraces();
    void AddReferenceSignal();
    void AddDpdUpdate();
};

} // namespace Tollmark::Varnock::Sim
