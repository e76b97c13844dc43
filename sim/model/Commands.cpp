// The analyzer's commands with behaviour of their own: identity, reset and
// the error queue, channels and applications, input, level and sweep, the
// window layout and mass memory. Settings that only store a value are rows
// of the table in SettingRows.cpp.

#include "sim/model/CommandBuilder.h"
#include "sim/model/ValueRules.h"
#include "toolkit/text/TextHelpers.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace Tollmark::Varnock::Sim
{
namespace
{
// Channels open at once, as the analyzer's memory allows.
constexpr std::size_t kMaxChannels = 16;
constexpr double kMinSweepTimeS = 1e-6;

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

bool applicationInstalled(Instrument& instrument, Context& ctx, const Application& app)
{
    if (instrument.hasOption(app.option))
        return true;
    ctx.error(IllegalParameterValue, "option " + std::string(app.option) + " not installed");
    return false;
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

// INST:SEL: a channel by name, else the first channel of an application
// (opening its default channel when there is none).
void selectChannel(Instrument& instrument, Context& ctx, const Invocation& inv)
{
    if (!expectParamCount(ctx, inv.unit, 1, 1))
        return;
    const Param& p = inv.unit.params[0];
    if (p.kind != ParamKind::Character && p.kind != ParamKind::String)
    {
        ctx.error(DataTypeError, "application or channel name expected");
        return;
    }
    if (Channel* c = instrument.channelNamed(p.text))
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
    if (!applicationInstalled(instrument, ctx, *app))
        return;
    const std::string type = shortForm(app->patternForm);
    for (const Channel& c : instrument.channels())
        if (c.type == type)
        {
            ctx.settings().selectChannel(c.name);
            return;
        }
    openChannel(instrument, ctx, std::string(app->defaultName), *app);
}

void createChannel(Instrument& instrument, Context& ctx, const Invocation& inv)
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
    if (!applicationInstalled(instrument, ctx, *app))
        return;
    if (name->empty() || instrument.channelNamed(*name) != nullptr)
    {
        ctx.error(SettingsConflict, "channel name '" + *name + "' already in use");
        return;
    }
    openChannel(instrument, ctx, *name, *app);
}

void deleteChannel(Instrument& instrument, Context& ctx, const Invocation& inv)
{
    if (!expectParamCount(ctx, inv.unit, 1, 1))
        return;
    auto name = readString(ctx, inv.unit.params[0]);
    if (!name)
        return;
    Channel* c = instrument.channelNamed(*name);
    if (c == nullptr || instrument.channels().size() == 1)
    {
        ctx.error(IllegalParameterValue, c == nullptr ? "no channel " + *name : "last channel");
        return;
    }
    const std::string removed = c->name;
    auto& list = instrument.channels();
    list.erase(list.begin() + (c - list.data()));
    ctx.settings().clearChannel(removed);
    if (ctx.settings().currentChannel() == removed)
        ctx.settings().selectChannel(list.front().name);
}

std::string channelList(Instrument& instrument)
{
    std::string out;
    for (const Channel& c : instrument.channels())
    {
        out += out.empty() ? "" : ",";
        out += quoteString(c.type) + "," + quoteString(c.name);
    }
    return out;
}

// FORMat[:DATA] ASCii[,0] | REAL[,32]: the form of trace answers.
void setTraceFormat(Instrument& instrument, Context& ctx, const Invocation& inv)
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
    instrument.formatReal = real;
}

// Automatic level: the reference level goes 1 dB above the peak output.
void adjustLevel(Instrument& instrument)
{
    const double peak =
        instrument.model().outputPower(instrument.peakInputDbm(), instrument.carrierHz());
    const double offset = instrument.number(kReferenceLevelOffset);
    const double level = std::clamp(std::ceil((peak + 1.0) * 10) / 10, -130 + offset, 30 + offset);
    instrument.set(kReferenceLevel, level);
}

// A sweep time shorter than the analyzer can sweep (0 included) is taken as the shortest.
void setSweepTime(Instrument& instrument, Context& ctx, const Invocation& inv)
{
    if (!expectParamCount(ctx, inv.unit, 1, 1))
        return;
    if (auto v = readNumber(ctx, inv.unit.params[0], inv.entry.value))
    {
        ctx.settings().set(inv.entry, inv.suffixes, std::max(*v, kMinSweepTimeS));
        instrument.set("[SENSe]:SWEep:TIME:AUTO", false);
    }
}

void removeWindow(Instrument& instrument, Context& ctx, const Invocation& inv)
{
    if (!expectParamCount(ctx, inv.unit, 1, 1))
        return;
    auto name = readString(ctx, inv.unit.params[0]);
    if (!name)
        return;
    auto& windows = instrument.current().windows;
    if (windows.erase(*name) == 0)
        ctx.error(IllegalParameterValue, "no window '" + *name + "'");
}

void replaceWindow(Instrument& instrument, Context& ctx, const Invocation& inv)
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
    auto& windows = instrument.current().windows;
    const auto it = windows.find(*name);
    if (it == windows.end())
    {
        ctx.error(IllegalParameterValue, "no window '" + *name + "'");
        return;
    }
    it->second = Tollmark::Varnock::Toolkit::Text::Upper(kind.text);
}

std::string windowList(Instrument& instrument)
{
    std::string out;
    for (const auto& [name, display] : instrument.current().windows)
    {
        out += out.empty() ? "" : ",";
        out += quoteString(name) + "," + display;
    }
    return out;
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

void CommandBuilder::addSystem()
{
    Instrument* instrument = &in;
    query("*IDN", answer([instrument] { return instrument->identity(); }));
    query("*OPT", answer([instrument] { return instrument->optionList(); }));
    event("*RST", [instrument](Context&) { instrument->preset(); });
    event("SYSTem:PRESet", [instrument](Context&) { instrument->preset(); });

    query("SYSTem:ERRor[:NEXT]",
          respondWith([](Context& ctx) { ctx.respond(ctx.session().errors().pop()); }));
    query("SYSTem:ERRor:ALL", respondWith(
                                  [](Context& ctx)
                                  {
                                      do
                                          ctx.respond(ctx.session().errors().pop());
                                      while (!ctx.session().errors().empty());
                                  }));
    query("SYSTem:ERRor:COUNt",
          respondWith([](Context& ctx)
                      { ctx.respond(std::to_string(ctx.session().errors().size())); }));
    event("SYSTem:ERRor:CLEar:ALL", [](Context& ctx) { ctx.session().errors().clear(); });
    event("SYSTem:ERRor:CLEar:REMote", [](Context& ctx) { ctx.session().errors().clear(); });
    query("SYSTem:VERSion", answer([] { return std::string("1999.0"); }));

    table.add(
        "FORMat[:DATA]", {}, on(setTraceFormat),
        answer([instrument] { return std::string(instrument->formatReal ? "REAL,32" : "ASC,0"); }));
}

void CommandBuilder::addChannels()
{
    Instrument* instrument = &in;
    table.add("INSTrument[:SELect]", {}, on(selectChannel),
              answer([instrument] { return instrument->current().type; }));
    command("INSTrument:CREate[:NEW]", on(createChannel));
    command("INSTrument:DELete", on(deleteChannel));
    query("INSTrument:LIST", answer([instrument] { return channelList(*instrument); }));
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
    event("INPut:COUPling:AC",
          [instrument](Context&) { instrument->set("INPut:COUPling", std::string("AC")); });
    event("INPut:COUPling:DC",
          [instrument](Context&) { instrument->set("INPut:COUPling", std::string("DC")); });
    event("[SENSe]:ADJust:LEVel", [instrument](Context&) { adjustLevel(*instrument); });
    table.add("[SENSe]:SWEep:TIME", num(Unit::Second, 0.01, 0, 16000), on(setSweepTime));
    event("CALCulate<1-16>:MARKer<1-16>:MAXimum[:PEAK]",
          [instrument](Context&) { instrument->markerAtPeak = true; });
}

void CommandBuilder::addLayout()
{
    Instrument* instrument = &in;
    command("LAYout:REMove[:WINDow]", on(removeWindow));
    command("LAYout:REPLace[:WINDow]", on(replaceWindow));
    query("LAYout:CATalog[:WINDow]", answer([instrument] { return windowList(*instrument); }));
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
            // The file is read straight into the answer.
            std::size_t read = 0;
            if (auto e = mmem->readFile(
                    *path, [&ctx](std::size_t size) { return ctx.openBlock(size); }, read))
                report(ctx, e);
            else
                ctx.closeBlock(read);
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

} // namespace Tollmark::Varnock::Sim
