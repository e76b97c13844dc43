// Reading the sections of a procedure before its steps into the procedure.
#include "runtime/procedure/SectionReader.h"

#include "runtime/procedure/LimitsSection.h"
#include "runtime/procedure/NameHints.h"
#include "runtime/services/PathLossTable.h"

#include <algorithm>

namespace Tollmark::Varnock::Runtime
{

// Reads the sections before the steps from the YAML document into the procedure, telling most
// faults through the source and reading on, so that one pass can report many. Read tells unknown
// sections first and then hands each known one to its reader. Blocks come before the generator and
// the limits, because both are judged by the blocks accepted so far. Names of blocks that could
// not be used stay in brokenInstances_, which keeps follow-up faults from being told. The reader
// holds references only, so the procedure, the source, the checks and the catalogues must outlive
// it.
SectionReader::SectionReader(Procedure& procedure, ProcedureSource& source, ValueChecks& checks,
                             const CatalogueProvider& catalogues)
    : procedure_(procedure), source_(source), checks_(checks), catalogues_(catalogues)
{
}

void SectionReader::Read(const YAML::Node& root)
{
    // "steps" is listed although it is not read here; without it every procedure with steps would
    // be told of an unknown section.
    static const std::vector<std::string> kNown = {"procedure",    "dut",   "lot",       "blocks",
                                                   "generator",    "paths", "simulator", "limits",
                                                   "block-errors", "steps"};
    for (const auto& entry : root)
    {
        const auto key = entry.first.as<std::string>();
        if (std::find(kNown.begin(), kNown.end(), key) == kNown.end())
            source_.Fail(entry.first, "unknown section \"" + key + "\"" + Suggest(key, kNown) +
                                          " (known: " + JoinList(kNown) + ")");
    }
    if (root["block-errors"])
    {
        const auto text = source_.Scalar(root["block-errors"], "block-errors");
        if (text == "fail" || text == "log")
            procedure_.blockErrorsFail = text == "fail";
        else
            source_.Fail(root["block-errors"], "block-errors: \"" + text +
                                                   "\" is neither fail nor log" +
                                                   Suggest(text, {"fail", "log"}));
    }
    if (root["procedure"])
        procedure_.name = source_.Scalar(root["procedure"], "procedure");
    // This must precede the generator and the limits: GeneratorRule searches procedure_.blocks,
    // and ReadLimitsSection is given that list.
    ReadBlocks(root["blocks"], root);
    // This section stands outside any loop, so null is passed and each value is checked at once
    // instead of being put off to the iterations.
    if (root["generator"])
        procedure_.generator = ReadGenerator(root["generator"], nullptr);
    if (root["paths"])
        ReadPaths(root["paths"]);
    if (root["simulator"])
        ReadSimulator(root["simulator"]);
    if (root["dut"])
        procedure_.dut = source_.Scalar(root["dut"], "dut");
    if (root["lot"])
        procedure_.lot = source_.Scalar(root["lot"], "lot");
    // The limits reader gets two callbacks instead of the source: one tells a fault at a mark, the
    // other turns a mark into the text of its position.
    if (root["limits"])
        procedure_.limits = ReadLimitsSection(
            root["limits"], procedure_.blocks,
            [this](const YAML::Mark& mark, const std::string& message)
            { source_.Fail(mark, message); },
            [this](const YAML::Mark& mark) { return source_.At(mark).Text(); });
}

void SectionReader::ReadBlocks(const YAML::Node& blocks, const YAML::Node& root)
{
    if (!blocks || !blocks.IsSequence() || blocks.size() == 0)
    {
        // A missing section has no place of its own in the file, so the fault is put at the
        // document's root.
        source_.Fail(blocks ? blocks : root, "blocks: must list at least one block instance");
        return;
    }
    for (const auto& node : blocks)
        ReadBlock(node);
}

void SectionReader::ReadBlock(const YAML::Node& node)
{
    if (!node.IsMap() || !node["name"])
    {
        source_.Fail(node, "a block needs at least a name:");
        return;
    }
    BlockInstance block;
    block.position = source_.At(node.Mark());
    block.name = source_.Scalar(node["name"], "name");
    bool usable = checks_.CheckName(node["name"], "block name", block.name, true);
    // Faults about the type are placed at type: when it is given, otherwise at the block as a
    // whole.
    const auto typeNode = node["type"] ? node["type"] : node;
    if (node["type"])
        block.type = source_.Scalar(node["type"], "type");
    // A label left out is the name, whose faults are reported already.
    block.label = block.name;
    if (node["label"])
    {
        block.label = source_.Scalar(node["label"], "label");
        // CheckName stands before && so that the label is checked even when the name has failed
        // already. The last argument is false because a dot is allowed in a label; only the name
        // is used in Instance.Function.
        usable = checks_.CheckName(node["label"], "label", block.label, false) && usable;
    }
    if (node["log-level"])
    {
        const auto text = source_.Scalar(node["log-level"], "log-level");
        try
        {
            std::size_t used = 0;
            block.logLevel = std::stoi(text, &used);
            // stoi stops at the first character that is no digit, so for "2x" used is 1 while the
            // text has 2 characters. The throw joins that case and the range from -2 to 4 with
            // stoi's own exceptions, giving one message for all. The block stays usable, as only
            // the setting is wrong.
            if (used != text.size() || block.logLevel < -2 || block.logLevel > 4)
                throw std::invalid_argument(text);
        }
        catch (const std::exception&)
        {
            source_.Fail(node["log-level"], "log-level must be a whole number from -2 to 4");
        }
    }
    if (node["emulation"])
    {
        const auto flag = ParseBool(source_.Scalar(node["emulation"], "emulation"));
        if (!flag)
            source_.Fail(node["emulation"], "emulation must be true or false");
        // After a fault emulation is off, and the block is read on so that its other faults are
        // told too.
        block.emulation = flag.value_or(false);
    }
    for (const auto& entry : node)
    {
        const auto key = entry.first.as<std::string>();
        if (key != "name" && key != "type" && key != "label" && key != "log-level" &&
            key != "emulation")
            source_.Fail(entry.first, "unknown block setting \"" + key + "\"");
    }
    for (const auto& other : procedure_.blocks)
        if (other.name == block.name)
            source_.Fail(node["name"], "a block named \"" + block.name + "\" exists already");
    // Calls of a block that cannot be used are not told again.
    brokenInstances_.insert(block.name);
    // The name was marked as broken just above, before the first early return, so each return from
    // here on leaves it marked without further work.
    if (!usable)
        return;
    if (!checks_.CheckTypeName(typeNode, block.type))
        return;
    try
    {
        // The catalogue itself is not needed here; the call shows whether it can be read. Only
        // types that pass reach procedure_.blocks, where GeneratorRule asks for their catalogues
        // without a handler of its own.
        catalogues_(block.type);
    }
    catch (const std::exception& e)
    {
        source_.Fail(typeNode, "block type " + block.type + ": " + e.what());
        return;
    }
    // Comparing with the first block is enough to find a second type. The block is still added
    // after the fault, so its calls can be checked.
    if (!procedure_.blocks.empty() && procedure_.blocks.front().type != block.type)
        source_.Fail(typeNode, "block " + block.name + " is of type " + block.type + ", block " +
                                   procedure_.blocks.front().name + " of type " +
                                   procedure_.blocks.front().type +
                                   ": all blocks of a run share one host, hence one type");
    // The mark is lifted before the move below, which may leave block.name empty.
    brokenInstances_.erase(block.name);
    procedure_.blocks.push_back(std::move(block));
}

const FunctionRule* SectionReader::GeneratorRule()
{
    // The first block whose catalogue has the function supplies the rule; null means that no
    // accepted block asks for generator settings.
    for (const auto& block : procedure_.blocks)
        if (const auto* rule = catalogues_(block.type).RequiredFunction("GetSigGenSettings"))
            return rule;
    return nullptr;
}

GeneratorSettings SectionReader::ReadGenerator(const YAML::Node& node,
                                               std::vector<PlanValue>* fromLoop)
{
    GeneratorSettings settings;
    if (!node.IsMap())
    {
        source_.Fail(node, "generator: must map reply ids to values");
        return settings;
    }
    // The rule's replies list the settings that may be given, and each reply carries the check for
    // its value.
    const auto* rule = GeneratorRule();
    if (!rule)
    {
        // A block that cannot be read may be the one that asks; its fault is told.
        if (brokenInstances_.empty())
            source_.Fail(node, "no block of this procedure asks a generator for its settings");
        return settings;
    }
    for (const auto& entry : node)
    {
        const auto key = entry.first.as<std::string>();
        const ParameterRule* field = nullptr;
        for (const auto& reply : rule->replies)
            if (reply.id == key)
                field = &reply;
        if (!field)
        {
            std::vector<std::string> known;
            for (const auto& reply : rule->replies)
                known.push_back(reply.id);
            source_.Fail(entry.first, "unknown generator setting \"" + key + "\"" +
                                          Suggest(key, known) + " (known: " + JoinList(known) +
                                          ")");
            // Only this entry is dropped, so faults in the entries after it are told in the same
            // pass.
            continue;
        }
        const auto text = source_.Scalar(entry.second, key);
        // A value with a variable can be judged only once the loop gives the variable a value. It
        // is stored with its rule and its place in the file and left out of the returned settings;
        // ValueChecks::CheckGeneratorIteration checks it for each iteration. Outside a loop the
        // text goes straight to the rule's check.
        if (fromLoop && HasVariable(text))
        {
            const auto at = source_.At(entry.second.Mark());
            fromLoop->push_back({key, text, true, field, at.line, at.column});
            continue;
        }
        try
        {
            // The text that Check returns is stored, not the text from the file.
            settings[key] = field->Check(text);
        }
        catch (const CatalogueError& e)
        {
            source_.Fail(entry.second, "generator setting " + key + ": " + e.what());
        }
    }
    return settings;
}

void SectionReader::ReadPaths(const YAML::Node& node)
{
    if (!node.IsMap())
    {
        source_.Fail(node,
                     "paths: must map path names to { loss: }, { table: } or { touchstone: }");
        return;
    }
    // Relative file names count from the procedure file's folder, not from the working directory;
    // an absolute name replaces the folder when the two are joined.
    const auto folder = source_.File().parent_path();
    for (const auto& entry : node)
    {
        const auto name = entry.first.as<std::string>();
        const auto& settings = entry.second;
        PathEntry path;
        path.position = source_.At(settings.Mark());
        // Tells a missing file but returns its path all the same, so the entry can still be
        // recorded.
        const auto existingFile = [&](const YAML::Node& fileNode)
        {
            const auto file = folder / source_.Scalar(fileNode, "file");
            if (!std::filesystem::is_regular_file(file))
                source_.Fail(fileNode, "path " + name + ": file " + file.string() + " not found");
            return file;
        };
        // The first key found decides the kind: loss: comes before table:, and table: before
        // touchstone:.
        if (settings.IsMap() && settings["loss"])
        {
            path.kind = PathEntry::Kind::Loss;
            try
            {
                path.lossDb = settings["loss"].as<double>();
            }
            catch (const YAML::Exception&)
            {
                source_.Fail(settings["loss"], "path " + name + ": loss must be a number of dB");
            }
        }
        else if (settings.IsMap() && settings["table"])
        {
            path.kind = PathEntry::Kind::Table;
            path.file = existingFile(settings["table"]);
            // Tested again because existingFile has told a missing file already; reading it here
            // would add a second fault for the same cause.
            if (std::filesystem::is_regular_file(path.file))
                try
                {
                    const auto table = PathLossTable::ReadTable(path.file);
                    // The table's first and last frequencies become the range that
                    // ValueChecks::CheckPathRange holds a call's Frequency against. The other two
                    // kinds set no range here, so their calls are not compared with one.
                    path.rangeMHz = {table.frequenciesMHz.front(), table.frequenciesMHz.back()};
                }
                catch (const PathLossError& e)
                {
                    source_.Fail(settings["table"], "path " + name + ": " + e.what());
                }
        }
        else if (settings.IsMap() && settings["touchstone"])
        {
            path.kind = PathEntry::Kind::Touchstone;
            path.file = existingFile(settings["touchstone"]);
            if (settings["parameter"])
                path.parameter = source_.Scalar(settings["parameter"], "parameter");
        }
        else
            source_.Fail(settings, "path " + name + " needs loss:, table: or touchstone:");
        // A path with a fault is still a known name: its calls are not told again.
        procedure_.paths[name] = path;
    }
}

void SectionReader::ReadSimulator(const YAML::Node& node)
{
    // Settings are gathered in a local value and stored at the end. A node that is no map leaves
    // the procedure's simulator settings as they were, while a fault in a single entry does not
    // stop the others from being stored.
    SimulatorSettings sim;
    if (!node.IsMap())
    {
        source_.Fail(node, "simulator: must be a map");
        return;
    }
    for (const auto& entry : node)
    {
        const auto key = entry.first.as<std::string>();
        if (key == "family")
            sim.family = source_.Scalar(entry.second, key);
        else if (key == "firmware")
            sim.firmware = source_.Scalar(entry.second, key);
        else if (key == "options" || key == "args")
        {
            if (!entry.second.IsSequence())
            {
                source_.Fail(entry.second, key + ": must be a list");
                continue;
            }
            // Both lists are read alike and keep the order of the file; the reference picks the
            // one to fill.
            auto& list = key == "options" ? sim.options : sim.args;
            for (const auto& item : entry.second)
                list.push_back(source_.Scalar(item, key));
        }
        else
            source_.Fail(entry.first, "unknown simulator setting \"" + key +
                                          "\" (known: family, firmware, options, args)");
    }
    procedure_.simulator = sim;
}

} // namespace Tollmark::Varnock::Runtime
