// The generated header: records with their layout checks, limits and units, the
// catalogue tables, the definition class and the override macro.
#include "toolkit/text/TextHelpers.h"
#include "tools/bdfgen/Emitters.h"
#include "tools/bdfgen/Naming.h"

#include <algorithm>
#include <sstream>

namespace Tollmark::Varnock::Bdfgen
{
namespace
{

// The limits and units the document gives the fields of a record, so that
// code checks a value against the document's own numbers.
void EmitLimits(std::ostream& out, const Record& record)
{
    const bool any =
        std::any_of(record.fields.begin(), record.fields.end(),
                    [](const Field& f)
                    { return !f.minLiteral.empty() || !f.maxLiteral.empty() || !f.unit.empty(); });
    if (!any)
        return;
    out << "\n    // Limits and units as the definition document gives them.\n";
    for (const Field& f : record.fields)
    {
        if (!f.minLiteral.empty())
            out << "    static constexpr " << ValueType(f.type) << " k" << f.id
                << "Min = " << f.minLiteral << ";\n";
        if (!f.maxLiteral.empty())
            out << "    static constexpr " << ValueType(f.type) << " k" << f.id
                << "Max = " << f.maxLiteral << ";\n";
        if (!f.unit.empty())
            out << "    static constexpr const char* k" << f.id
                << "Unit = " << StringLiteral(f.unit) << ";\n";
    }
}

void EmitRecord(std::ostream& out, const Record& record)
{
    out << "struct " << record.typeName << "\n{\n";
    if (record.fields.empty())
        out << "    unsigned char unused; // a record without fields still holds one byte\n";
    for (const Field& f : record.fields)
        out << "    " << MemberDeclaration(f) << "\n";
    if (!record.fields.empty())
        out << "\n    // Field access by byte copies: records sit at odd addresses and their\n"
               "    // bytes come from outside.\n";
    for (const Field& f : record.fields)
    {
        const std::string access = AccessName(f.type.kind);
        if (f.type.kind == FieldKind::AnyLengthText)
        {
            out << "    std::string Get" << f.id
                << "() const { return RecordFields::ReadAnyLengthText(this); }\n";
            continue;
        }
        if (f.type.kind == FieldKind::Text)
        {
            out << "    std::string Get" << f.id
                << "() const { return RecordFields::ReadText(this, " << f.offset << ", "
                << f.type.capacityName << "); }\n";
            out << "    void Set" << f.id << "(const char* value) { RecordFields::WriteText(this, "
                << f.offset << ", " << f.type.capacityName << ", value); }\n";
            continue;
        }
        out << "    " << ValueType(f.type) << " Get" << f.id
            << "() const { return RecordFields::Read" << access << "(this, " << f.offset
            << "); }\n";
        out << "    void Set" << f.id << "(" << ArgumentType(f.type)
            << " value) { RecordFields::Write" << access << "(this, " << f.offset
            << ", value); }\n";
    }
    EmitLimits(out, record);
    out << "};\n";
}

void EmitRecordChecks(std::ostream& out, const Record& record)
{
    const std::size_t size = record.payloadSize;
    out << "static_assert(sizeof(" << record.typeName << ") == " << size << ", \""
        << record.typeName << " payload must be " << size << " bytes\");\n";
    for (const Field& f : record.fields)
        out << "static_assert(offsetof(" << record.typeName << ", " << f.id << ") == " << f.offset
            << ");\n";
}

void EmitFieldInfo(std::ostream& out, const Record& record)
{
    if (record.fields.empty())
        return;
    out << "inline constexpr FieldInfo k" << record.typeName << "Fields[] = {\n";
    for (const Field& f : record.fields)
        out << "    {\"" << f.id << "\", offsetof(" << record.typeName << ", " << f.id
            << "), sizeof(" << record.typeName << "::" << f.id << "), " << KindName(f.type.kind)
            << "},\n";
    out << "};\n";
}

std::string RecordInfoOf(const Record& record)
{
    std::ostringstream out;
    out << "{\"" << record.typeName << "\", sizeof(" << record.typeName << "), ";
    if (record.fields.empty())
        out << "{}";
    else
        out << "k" << record.typeName << "Fields";
    out << "}";
    return out.str();
}

// The creator of a record: text replies of any length take a printf format.
void EmitCreatorDeclaration(std::ostream& out, const Record& record)
{
    if (record.AnyLengthText())
        out << "    " << Ptr(record) << " Create" << record.typeName
            << "Ptr(const char* format, ...) __attribute__((format(printf, 2, 3)));\n";
    else
        out << "    " << Ptr(record) << " Create" << record.typeName << "Ptr("
            << ParameterList(record) << ");\n";
}

struct DeviceKind
{
    std::string value;    // read result
    std::string argument; // write / test argument
};

DeviceKind DeviceTypes(const Field& f)
{
    if (f.type.kind == FieldKind::Text)
        return {"std::string", "const char*"};
    return {ArgumentType(f.type), ArgumentType(f.type)};
}

// Calls visit for the parameters and the reply of each provided function,
// then of each required one.
template <typename Visit> void ForEachRecord(const BlockModel& model, Visit&& visit)
{
    for (const auto* functions : {&model.provided, &model.required})
        for (const Function& f : *functions)
        {
            visit(f.parameters);
            visit(f.reply);
        }
}

void EmitPreamble(std::ostream& out, const BlockModel& model, const GeneratorOptions& options)
{
    out << "// Generated by bdfgen from " << options.documentName
        << ". Do not edit: change the document and rebuild.\n"
           "#pragma once\n\n"
           "#include \"common/definition/DefinitionCore.h\"\n"
           "#include \"common/Export.h\"\n"
           "#include \"common/IVarnockCallback.h\"\n"
           "#include \"common/MessageRecord.h\"\n\n"
           "#include <cstdarg>\n#include <cstddef>\n#include <cstdint>\n#include <memory>\n"
           "#include <string>\n\n"
           "namespace "
        << NamespaceName(model)
        << "\n{\n\n"
           "using Tollmark::Varnock::Common::DefinitionCore;\n"
           "using Tollmark::Varnock::Common::DeviceParameterInfo;\n"
           "using Tollmark::Varnock::Common::FieldInfo;\n"
           "using Tollmark::Varnock::Common::FieldKind;\n"
           "using Tollmark::Varnock::Common::FreeMessageDeleter;\n"
           "using Tollmark::Varnock::Common::FunctionInfo;\n"
           "using Tollmark::Varnock::Common::RecordInfo;\n"
           "using Tollmark::Varnock::Common::RecordPtr;\n"
           "namespace RecordFields = Tollmark::Varnock::Common::RecordFields;\n"
           "using Tollmark::Varnock::Common::LONGNAMELENGTH;\n"
           "using Tollmark::Varnock::Common::SHORTNAMELENGTH;\n\n";
}

void EmitIdentity(std::ostream& out, const BlockModel& model)
{
    out << "// Identity of the block as its definition document names it.\n"
        << "inline constexpr const char* kBlockTypeName = " << StringLiteral(model.blockId) << ";\n"
        << "inline constexpr const char* kInPortName = " << StringLiteral(model.inPort) << ";\n"
        << "inline constexpr const char* kOutPortName = " << StringLiteral(model.outPort)
        << ";\n\n";
}

// The packed records, their layout checks and their owning handles.
void EmitRecords(std::ostream& out, const BlockModel& model)
{
    out << "// Message payloads: packed, little-endian, in document order. A record is\n"
           "// held by its payload address, 25 header bytes behind its allocation.\n"
           "#pragma pack(push, 1)\n";
    ForEachRecord(model,
                  [&](const Record& r)
                  {
                      EmitRecord(out, r);
                      out << "\n";
                  });
    out << "#pragma pack(pop)\n\n";
    ForEachRecord(model, [&](const Record& r) { EmitRecordChecks(out, r); });
    out << "\n";
    ForEachRecord(model,
                  [&](const Record& r)
                  {
                      out << "using " << Ptr(r) << " = std::unique_ptr<" << r.typeName
                          << ", FreeMessageDeleter>;\n";
                  });
}

void EmitFunctionInfos(std::ostream& out, const char* name, const std::vector<Function>& functions)
{
    out << "inline constexpr FunctionInfo " << name << "[] = {\n";
    for (const Function& f : functions)
        out << "    {\"" << f.id << "\", " << RecordInfoOf(f.parameters) << ", "
            << RecordInfoOf(f.reply) << "},\n";
    out << "};\n";
}

// What the runtime and the tests read about the block: fields, functions, device parameters.
void EmitCatalogue(std::ostream& out, const BlockModel& model)
{
    out << "\n// The block as its definition document describes it: block functions with\n"
           "// their slots, parameters and replies, required functions, device\n"
           "// parameters. Offsets and widths are the compiler's, from the records above.\n";
    ForEachRecord(model, [&](const Record& r) { EmitFieldInfo(out, r); });
    EmitFunctionInfos(out, "kProvidedFunctions", model.provided);
    if (!model.required.empty())
        EmitFunctionInfos(out, "kRequiredFunctions", model.required);
    out << "inline constexpr DeviceParameterInfo kDeviceParameters[] = {\n";
    for (const Field& p : model.deviceParameters)
        out << "    {\"" << p.id << "\", " << KindName(p.type.kind) << ", " << p.type.width
            << "},\n";
    out << "};\n\n";
}

void EmitClassOpening(std::ostream& out, const std::string& cls)
{
    out << "// The definition class: one pure virtual member per block function (in\n"
           "// slot order), the dispatch of incoming calls, typed call wrappers, record\n"
           "// creators, device-parameter accessors and required-function senders.\n"
           "class VARNOCK_EXPORT "
        << cls
        << " : public DefinitionCore,\n"
           "                     public Tollmark::Varnock::Common::Internal::IVarnockCallback\n"
           "{\npublic:\n"
           "    explicit "
        << cls
        << "(Tollmark::Varnock::Common::BlockInstanceDllInfo info);\n"
           "    ~"
        << cls << "() override;\n\n";
}

void EmitBlockFunctionMembers(std::ostream& out, const BlockModel& model)
{
    out << "    // Block functions. Each borrows its parameter record and returns a new\n"
           "    // reply record; a failure is an exception.\n";
    for (const Function& f : model.provided)
        out << "    virtual " << Ptr(f.reply) << " " << f.id << "(" << Ptr(f.parameters)
            << "& parameter) = 0;\n";

    out << "\n    // Typed call wrappers: run a block function in-process with a record\n"
           "    // made from the arguments (no message, no log line).\n";
    for (const Function& f : model.provided)
        out << "    " << Ptr(f.reply) << " " << f.id << "(" << ParameterList(f.parameters)
            << ");\n";

    out << "\n    // The payload address as an owning handle of the function's record (no copy).\n";
    for (const Function& f : model.provided)
        out << "    " << Ptr(f.parameters) << " GetParam" << f.id << "(void* payload);\n";

    out << "\n    // Sends a reply through the runtime; the reply stays owned by `reply`.\n";
    for (const Function& f : model.provided)
        out << "    void SendReply" << f.id << "(void*& replyHandle, std::string replyRoute, "
            << Ptr(f.reply) << "& reply);\n";

    out << "\n    // Record creators: the block's current context values in the header.\n";
    for (const Function& f : model.provided)
        EmitCreatorDeclaration(out, f.parameters);
    for (const Function& f : model.provided)
        EmitCreatorDeclaration(out, f.reply);
    for (const Function& f : model.required)
        out << "    " << Ptr(f.parameters) << " Create" << f.parameters.typeName << "Ptr();\n";

    out << "\n    // The dispatch of one block function call.\n"
           "    void ReceiveMessageUserCallback(std::string blockName, std::string spareText,\n"
           "                                    std::string functionId, std::string resultTag,\n"
           "                                    void*& parameter, void*& replyHandle,\n"
           "                                    std::string replyRoute) override;\n";
}

void EmitDeviceParameterMembers(std::ostream& out, const BlockModel& model)
{
    out << "\n    // Device parameters, on the standard connection or on connId.\n";
    for (const Field& p : model.deviceParameters)
    {
        const DeviceKind k = DeviceTypes(p);
        const std::string& n = p.id;
        out << "    " << k.value << " GetValue" << n << "(bool& flag);\n"
            << "    " << k.value << " GetValue" << n << "(int connId, bool& flag);\n"
            << "    void SetValue" << n << "(" << k.argument << " value);\n"
            << "    void SetValue" << n << "(" << k.argument << " value, int connId);\n"
            << "    void SetDirty" << n << "();\n"
            << "    void SetDirty" << n << "(int connId);\n"
            << "    bool IsDirtyOrDiff" << n << "(" << k.argument << " value);\n"
            << "    bool IsDirtyOrDiff" << n << "(" << k.argument << " value, int connId);\n"
            << "    bool IsDirtyOrDiffOrForced" << n << "(" << k.argument << " value);\n"
            << "    bool IsDirtyOrDiffOrForced" << n << "(" << k.argument
            << " value, int connId);\n";
    }
}

void EmitRequiredFunctionMembers(std::ostream& out, const BlockModel& model)
{
    if (!model.required.empty())
        out << "\n    // Calls of functions that other blocks provide.\n";
    for (const Function& f : model.required)
        out << "    " << Ptr(f.reply) << " SendSync" << f.id << "(std::string port);\n"
            << "    void SendAsync" << f.id << "(std::string port);\n"
            << "    void SendAsyncReply" << f.id << "(std::string port);\n"
            << "    " << Ptr(f.reply) << " WaitAsyncReply" << f.id << "(std::string port);\n";
}

void EmitClassClosing(std::ostream& out, const BlockModel& model)
{
    out << "\nprotected:\n";
    for (const Function& f : model.provided)
        if (f.reply.AnyLengthText())
            out << "    " << Ptr(f.reply) << " Create" << f.reply.typeName
                << "PtrV(const char* format, va_list args)\n"
                   "        __attribute__((format(printf, 2, 0)));\n";
    out << "\nprivate:\n"
           "    // Every device parameter of the standard connection to its default,\n"
           "    // then all of them dirty.\n"
           "    void ResetDeviceParameters();\n";
    out << "};\n\n} // namespace " << NamespaceName(model) << "\n\n";
}

// The declarations a block class needs to override every block function
// while keeping the typed call wrappers of the same names visible.
void EmitOverrideMacro(std::ostream& out, const BlockModel& model)
{
    const std::string cls = ClassName(model);
    out << "// In the block class: overrides of all block functions; the using-declarations\n"
           "// keep the typed call wrappers of the same names visible.\n"
           "#define "
        << Tollmark::Varnock::Toolkit::Text::Upper(model.blockId) << "_BLOCK_FUNCTION_OVERRIDES";
    for (const Function& f : model.provided)
        out << " \\\n    using " << cls << "::" << f.id << "; \\\n    " << Ptr(f.reply) << " "
            << f.id << "(" << Ptr(f.parameters) << "& parameter) override;";
    out << "\n";
}

} // namespace

std::string ClassName(const BlockModel& model)
{
    return model.blockId + "Definition";
}
std::string NamespaceName(const BlockModel& model)
{
    return "TM_" + model.blockId;
}
std::string TestBlockName(const BlockModel& model)
{
    return model.blockId + "TestBlock";
}

std::string EmitHeader(const BlockModel& model, const GeneratorOptions& options)
{
    const std::string cls = ClassName(model);
    std::ostringstream out;
    EmitPreamble(out, model, options);
    EmitIdentity(out, model);
    EmitRecords(out, model);
    EmitCatalogue(out, model);
    EmitClassOpening(out, cls);
    EmitBlockFunctionMembers(out, model);
    EmitDeviceParameterMembers(out, model);
    EmitRequiredFunctionMembers(out, model);
    EmitClassClosing(out, model);
    EmitOverrideMacro(out, model);
    return out.str();
}

} // namespace Tollmark::Varnock::Bdfgen
