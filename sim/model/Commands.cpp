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
// The floor that setSweepTime applies; the row itself accepts values down to 0.
constexpr double kMinSweepTimeS = 1e-6;

// Applications that INST:SEL and INST:CRE know, the option each needs, the
// name of its default channel and the windows it opens with.
struct Application
{
    // The capitals are the short form: AMPLifier is stored as channel type AMPL, which is what the
    // measurement code compares with.
    std::string_view patternForm;
    std::string_view defaultName;
    std::string_view option;
    // Pairs of window name and result display, copied into each new channel. AMAM and AMPM must be
    // in capitals here, because the trace queries compare them exactly.
    std::vector<std::pair<std::string, std::string>> windows;
};

const std::vector<Application>& Applications()
{
    static const std::vector<Application> kApps{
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
    return kApps;
}

const Application* ApplicationOf(const Param& p)
{
    if (p.kind != ParamKind::Character)
        return nullptr;
    for (const auto& app : Applications())
    {
        const Choice c = MakeChoice(app.patternForm);
        if (MnemonicMatches(p.text, c.longForm, c.shortForm))
            return &app;
    }
    return nullptr;
}

std::string ShortForm(std::string_view patternForm)
{
    return MakeChoice(patternForm).shortForm;
}

bool ApplicationInstalled(Instrument& instrument, Context& ctx, const Application& app)
{
    if (instrument.HasOption(app.option))
        return true;
    ctx.Error(IllegalParameterValue, "option " + std::string(app.option) + " not installed");
    return false;
}

// Opens a channel of an application and selects it, within the channel limit.
void OpenChannel(Instrument& instrument, Context& ctx, std::string name, const Application& app)
{
    if (instrument.Channels().size() >= kMaxChannels)
    {
        ctx.Error(SettingsConflict, "at most " + std::to_string(kMaxChannels) + " channels");
        return;
    }
    instrument.Channels().push_back(
        Channel{name, ShortForm(app.patternForm), {app.windows.begin(), app.windows.end()}, {}});
    ctx.Settings().SelectChannel(std::move(name));
}

// INST:SEL: a channel by name, else the first channel of an application
// (opening its default channel when there is none).
void SelectChannel(Instrument& instrument, Context& ctx, const Invocation& inv)
{
    if (!ExpectParamCount(ctx, inv.unit, 1, 1))
        return;
    const Param& p = inv.unit.params[0];
    if (p.kind != ParamKind::Character && p.kind != ParamKind::String)
    {
        ctx.Error(DataTypeError, "application or channel name expected");
        return;
    }
    if (Channel* c = instrument.ChannelNamed(p.text))
    {
        ctx.Settings().SelectChannel(c->name);
        return;
    }
    const Application* app = ApplicationOf(p);
    if (app == nullptr)
    {
        ctx.Error(IllegalParameterValue, "no application or channel " + p.text);
        return;
    }
    if (!ApplicationInstalled(instrument, ctx, *app))
        return;
    const std::string type = ShortForm(app->patternForm);
    for (const Channel& c : instrument.Channels())
        if (c.type == type)
        {
            ctx.Settings().SelectChannel(c.name);
            return;
        }
    OpenChannel(instrument, ctx, std::string(app->defaultName), *app);
}

void CreateChannel(Instrument& instrument, Context& ctx, const Invocation& inv)
{
    if (!ExpectParamCount(ctx, inv.unit, 2, 2))
        return;
    const Application* app = ApplicationOf(inv.unit.params[0]);
    auto name = ReadString(ctx, inv.unit.params[1]);
    if (!name)
        return;
    if (app == nullptr)
    {
        ctx.Error(IllegalParameterValue, "no application " + inv.unit.params[0].text);
        return;
    }
    if (!ApplicationInstalled(instrument, ctx, *app))
        return;
    if (name->empty() || instrument.ChannelNamed(*name) != nullptr)
    {
        ctx.Error(SettingsConflict, "channel name '" + *name + "' already in use");
        return;
    }
    OpenChannel(instrument, ctx, *name, *app);
}

void DeleteChannel(Instrument& instrument, Context& ctx, const Invocation& inv)
{
    if (!ExpectParamCount(ctx, inv.unit, 1, 1))
        return;
    auto name = ReadString(ctx, inv.unit.params[0]);
    if (!name)
        return;
    Channel* c = instrument.ChannelNamed(*name);
    if (c == nullptr || instrument.Channels().size() == 1)
    {
        ctx.Error(IllegalParameterValue, c == nullptr ? "no channel " + *name : "last channel");
        return;
    }
    const std::string removed = c->name;
    auto& list = instrument.Channels();
    list.erase(list.begin() + (c - list.data()));
    ctx.Settings().ClearChannel(removed);
    if (ctx.Settings().CurrentChannel() == removed)
        ctx.Settings().SelectChannel(list.front().name);
}

std::string ChannelList(Instrument& instrument)
{
    std::string out;
    for (const Channel& c : instrument.Channels())
    {
        out += out.empty() ? "" : ",";
        out += QuoteString(c.type) + "," + QuoteString(c.name);
    }
    return out;
}

// FORMat[:DATA] ASCii[,0] | REAL[,32]: the form of trace answers.
void SetTraceFormat(Instrument& instrument, Context& ctx, const Invocation& inv)
{
    if (!ExpectParamCount(ctx, inv.unit, 1, 2))
        return;
    static const std::vector<Choice> kForms = MakeChoices({"ASCii", "REAL"});
    auto form = ReadChoice(ctx, inv.unit.params[0], kForms);
    if (!form)
        return;
    const bool real = form->shortForm == "REAL";
    if (inv.unit.params.size() == 2)
    {
        const Param& len = inv.unit.params[1];
        if (len.kind != ParamKind::Numeric || len.number != (real ? 32 : 0))
        {
            ctx.Error(IllegalParameterValue, len.text);
            return;
        }
    }
    instrument.formatReal = real;
}

// Automatic level: the reference level goes 1 dB above the peak output.
void AdjustLevel(Instrument& instrument)
{
    const double peak =
        instrument.Model().OutputPower(instrument.PeakInputDbm(), instrument.CarrierHz());
    const double offset = instrument.Number(kReferenceLevelOffset);
    const double level = std::clamp(std::ceil((peak + 1.0) * 10) / 10, -130 + offset, 30 + offset);
    instrument.Set(kReferenceLevel, level);
}

// A sweep time shorter than the analyzer can sweep (0 included) is taken as the shortest.
void SetSweepTime(Instrument& instrument, Context& ctx, const Invocation& inv)
{
    if (!ExpectParamCount(ctx, inv.unit, 1, 1))
        return;
    if (auto v = ReadNumber(ctx, inv.unit.params[0], inv.entry.value))
    {
        ctx.Settings().Set(inv.entry, inv.suffixes, std::max(*v, kMinSweepTimeS));
        instrument.Set("[SENSe]:SWEep:TIME:AUTO", false);
    }
}

void RemoveWindow(Instrument& instrument, Context& ctx, const Invocation& inv)
{
    if (!ExpectParamCount(ctx, inv.unit, 1, 1))
        return;
    auto name = ReadString(ctx, inv.unit.params[0]);
    if (!name)
        return;
    auto& windows = instrument.Current().windows;
    if (windows.erase(*name) == 0)
        ctx.Error(IllegalParameterValue, "no window '" + *name + "'");
}

void ReplaceWindow(Instrument& instrument, Context& ctx, const Invocation& inv)
{
    if (!ExpectParamCount(ctx, inv.unit, 2, 2))
        return;
    auto name = ReadString(ctx, inv.unit.params[0]);
    if (!name)
        return;
    const Param& kind = inv.unit.params[1];
    if (kind.kind != ParamKind::Character)
    {
        ctx.Error(DataTypeError, "result display expected");
        return;
    }
    auto& windows = instrument.Current().windows;
    const auto it = windows.find(*name);
    if (it == windows.end())
    {
        ctx.Error(IllegalParameterValue, "no window '" + *name + "'");
        return;
    }
    it->second = Tollmark::Varnock::Toolkit::Text::Upper(kind.text);
}

std::string WindowList(Instrument& instrument)
{
    std::string out;
    for (const auto& [name, display] : instrument.Current().windows)
    {
        out += out.empty() ? "" : ",";
        out += QuoteString(name) + "," + display;
    }
    return out;
}
} // namespace

void Instrument::BuildTable()
{
    AddSessionCommonCommands(table_);
    CommandBuilder{*this, table_}.Build();
}

void CommandBuilder::Build()
{
    AddSettings();
    AddSystem();
    AddChannels();
    AddInput();
    AmplifierAppBuilder{{in, table}}.Add();
    AddLayout();
    AddMassMemory();
}

void CommandBuilder::AddSystem()
{
    Instrument* instrument = &in;
    Query("*IDN", Answer([instrument] { return instrument->Identity(); }));
    Query("*OPT", Answer([instrument] { return instrument->OptionList(); }));
    Event("*RST", [instrument](Context&) { instrument->Preset(); });
    Event("SYSTem:PRESet", [instrument](Context&) { instrument->Preset(); });

    Query("SYSTem:ERRor[:NEXT]",
          RespondWith([](Context& ctx) { ctx.Respond(ctx.Session().Errors().Pop()); }));
    Query("SYSTem:ERRor:ALL", RespondWith(
                                  [](Context& ctx)
                                  {
                                      do
                                          ctx.Respond(ctx.Session().Errors().Pop());
                                      while (!ctx.Session().Errors().Empty());
                                  }));
    Query("SYSTem:ERRor:COUNt",
          RespondWith([](Context& ctx)
                      { ctx.Respond(std::to_string(ctx.Session().Errors().Size())); }));
    Event("SYSTem:ERRor:CLEar:ALL", [](Context& ctx) { ctx.Session().Errors().Clear(); });
    Event("SYSTem:ERRor:CLEar:REMote", [](Context& ctx) { ctx.Session().Errors().Clear(); });
    Query("SYSTem:VERSion", Answer([] { return std::string("1999.0"); }));

    table.Add(
        "FORMat[:DATA]", {}, On(SetTraceFormat),
        Answer([instrument] { return std::string(instrument->formatReal ? "REAL,32" : "ASC,0"); }));
}

void CommandBuilder::AddChannels()
{
    Instrument* instrument = &in;
    table.Add("INSTrument[:SELect]", {}, On(SelectChannel),
              Answer([instrument] { return instrument->Current().type; }));
    Command("INSTrument:CREate[:NEW]", On(CreateChannel));
    Command("INSTrument:DELete", On(DeleteChannel));
    Query("INSTrument:LIST", Answer([instrument] { return ChannelList(*instrument); }));
}

void CommandBuilder::AddInput()
{
    Instrument* instrument = &in;
    // A fixed attenuation switches the automatic one off, as the front panel does.
    table.Add("INPut:ATTenuation", Num(Unit::Decibel, 10, 0, 79),
              Checked(
                  [instrument](Context&, const Invocation&, double)
                  {
                      instrument->Set("INPut:ATTenuation:AUTO", false);
                      return true;
                  }));
    Event("INPut:COUPling:AC",
          [instrument](Context&) { instrument->Set("INPut:COUPling", std::string("AC")); });
    Event("INPut:COUPling:DC",
          [instrument](Context&) { instrument->Set("INPut:COUPling", std::string("DC")); });
    Event("[SENSe]:ADJust:LEVel", [instrument](Context&) { AdjustLevel(*instrument); });
    table.Add("[SENSe]:SWEep:TIME", Num(Unit::Second, 0.01, 0, 16000), On(SetSweepTime));
    Event("CALCulate<1-16>:MARKer<1-16>:MAXimum[:PEAK]",
          [instrument](Context&) { instrument->markerAtPeak = true; });
}

void CommandBuilder::AddLayout()
{
    Instrument* instrument = &in;
    Command("LAYout:REMove[:WINDow]", On(RemoveWindow));
    Command("LAYout:REPLace[:WINDow]", On(ReplaceWindow));
    Query("LAYout:CATalog[:WINDow]", Answer([instrument] { return WindowList(*instrument); }));
}

void CommandBuilder::AddMassMemory()
{
    auto report = [](Context& ctx, const std::optional<MmemError>& e)
    {
        if (e)
            ctx.Error(e->code, e->detail);
    };
    auto onePath = [report](std::function<std::optional<MmemError>(const std::string&)> action)
    {
        return [report, action](Context& ctx, const Invocation& inv)
        {
            if (!ExpectParamCount(ctx, inv.unit, 1, 1))
                return;
            if (auto path = ReadString(ctx, inv.unit.params[0]))
                report(ctx, action(*path));
        };
    };
    MassMemory* mmem = &in.Files();
    table.Add("MMEMory:CDIRectory", {},
              onePath([mmem](const std::string& p) { return mmem->ChangeDirectory(p); }),
              Answer([mmem] { return QuoteString(mmem->CurrentDirectory()); }));
    Command("MMEMory:MDIRectory",
            onePath([mmem](const std::string& p) { return mmem->MakeDirectory(p); }));
    Command("MMEMory:RDIRectory",
            onePath([mmem](const std::string& p) { return mmem->RemoveDirectory(p); }));
    Command("MMEMory:DELete",
            onePath([mmem](const std::string& p) { return mmem->DeleteFile(p); }));

    auto fileName = std::make_shared<std::string>();
    table.Add("MMEMory:NAME", {},
              onePath(
                  [mmem, fileName](const std::string& p)
                  {
                      auto e = mmem->CheckName(p);
                      if (!e)
                          *fileName = p;
                      return e;
                  }),
              Answer([fileName] { return QuoteString(*fileName); }));

    table.Add(
        "MMEMory:DATA", {},
        [mmem, report](Context& ctx, const Invocation& inv)
        {
            if (!ExpectParamCount(ctx, inv.unit, 2, 2))
                return;
            auto path = ReadString(ctx, inv.unit.params[0]);
            if (!path)
                return;
            if (inv.unit.params[1].kind != ParamKind::Block)
            {
                ctx.Error(DataTypeError, "block data expected");
                return;
            }
            report(ctx, mmem->WriteFile(*path, inv.unit.params[1].block));
        },
        [mmem, report](Context& ctx, const Invocation& inv)
        {
            if (!ExpectParamCount(ctx, inv.unit, 1, 1))
                return;
            auto path = ReadString(ctx, inv.unit.params[0]);
            if (!path)
                return;
            // The file is read straight into the answer.
            std::size_t read = 0;
            if (auto e = mmem->ReadFile(
                    *path, [&ctx](std::size_t size) { return ctx.OpenBlock(size); }, read))
                report(ctx, e);
            else
                ctx.CloseBlock(read);
        });
    auto catalog = [mmem, report](bool withTypes)
    {
        return [mmem, report, withTypes](Context& ctx, const Invocation& inv)
        {
            if (!ExpectParamCount(ctx, inv.unit, 0, 1))
                return;
            std::string dir;
            if (!inv.unit.params.empty())
            {
                auto p = ReadString(ctx, inv.unit.params[0]);
                if (!p)
                    return;
                dir = *p;
            }
            std::string out;
            if (auto e = mmem->Catalog(dir, withTypes, out))
                report(ctx, e);
            else
                ctx.Respond(out);
        };
    };
    Query("MMEMory:CATalog", catalog(false));
    Query("MMEMory:CATalog:LONG", catalog(true));
}

} // namespace Tollmark::Varnock::Sim
