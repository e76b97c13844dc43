// The generated source: creators, wrappers, dispatch, accessors, the parameter
// reset and the senders of the definition class.
#include "tools/bdfgen/Emitters.h"
#include "tools/bdfgen/Naming.h"

#include <sstream>

namespace Tollmark::Varnock::Bdfgen
{
namespace
{

// Null checks of the text arguments, before anything is allocated.
void EmitTextChecks(std::ostream& out, const std::string& creator, const Record& record)
{
    for (const Field& f : record.fields)
        if (f.type.kind == FieldKind::Text)
            out << "    RequireText(\"" << creator << "\", \"" << f.id << "\", " << f.id << ");\n";
}

void EmitCreator(std::ostream& out, const std::string& cls, const Record& record)
{
    const std::string creator = "Create" + record.typeName + "Ptr";
    if (record.AnyLengthText())
    {
        out << Ptr(record) << " " << cls << "::" << creator << "(const char* format, ...)\n{\n"
            << "    va_list args;\n    va_start(args, format);\n"
            << "    struct EndArgs\n    {\n        va_list& args;\n"
            << "        ~EndArgs() { va_end(args); }\n    } end{args};\n"
            << "    return " << creator << "V(format, args);\n}\n\n";
        out << Ptr(record) << " " << cls << "::" << creator
            << "V(const char* format, va_list args)\n{\n"
            << "    return " << Ptr(record) << "(static_cast<" << record.typeName
            << "*>(NewTextRecord(format, args)));\n}\n\n";
        return;
    }
    out << Ptr(record) << " " << cls << "::" << creator << "(" << ParameterList(record) << ")\n{\n";
    EmitTextChecks(out, creator, record);
    out << "    " << Ptr(record) << " record(static_cast<" << record.typeName
        << "*>(NewRecord(sizeof(" << record.typeName << "))));\n";
    for (const Field& f : record.fields)
        out << "    record->Set" << f.id << "(" << f.id << ");\n";
    out << "    return record;\n}\n\n";
}

struct DeviceAccess
{
    std::string value;
    std::string argument;
    std::string suffix; // Double, Bool, Text: the typed operation of the core
};

DeviceAccess DeviceAccessOf(const Field& f)
{
    switch (f.type.kind)
    {
    case FieldKind::Bool:
        return {"bool", "bool", "Bool"};
    case FieldKind::Double:
        return {"double", "double", "Double"};
    default:
        return {"std::string", "const char*", "Text"};
    }
}

void EmitDeviceParameter(std::ostream& out, const std::string& cls, const Field& p)
{
    const DeviceAccess a = DeviceAccessOf(p);
    const std::string& n = p.id;
    const std::string name = StringLiteral(n);
    out << a.value << " " << cls << "::GetValue" << n << "(bool& flag) { return GetValue" << n
        << "(VisaStdGetConnId(), flag); }\n"
        << a.value << " " << cls << "::GetValue" << n
        << "(int connId, bool& flag) { return ReadParam" << a.suffix << "(connId, " << name
        << ", flag); }\n"
        << "void " << cls << "::SetValue" << n << "(" << a.argument << " value) { SetValue" << n
        << "(value, VisaStdGetConnId()); }\n"
        << "void " << cls << "::SetValue" << n << "(" << a.argument
        << " value, int connId) { WriteParam" << a.suffix << "(connId, " << name << ", value); }\n"
        << "void " << cls << "::SetDirty" << n << "() { SetDirty" << n
        << "(VisaStdGetConnId()); }\n"
        << "void " << cls << "::SetDirty" << n << "(int connId) { MarkParamDirty(connId, " << name
        << "); }\n"
        << "bool " << cls << "::IsDirtyOrDiff" << n << "(" << a.argument
        << " value) { return IsDirtyOrDiff" << n << "(value, VisaStdGetConnId()); }\n"
        << "bool " << cls << "::IsDirtyOrDiff" << n << "(" << a.argument
        << " value, int connId) { return ParamDirtyOrDiff" << a.suffix << "(connId, " << name
        << ", value); }\n"
        << "bool " << cls << "::IsDirtyOrDiffOrForced" << n << "(" << a.argument
        << " value) { return IsDirtyOrDiffOrForced" << n << "(value, VisaStdGetConnId()); }\n"
        << "bool " << cls << "::IsDirtyOrDiffOrForced" << n << "(" << a.argument
        << " value, int connId) { return ParamDirtyOrDiff" << a.suffix << "(connId, " << name
        << ", value) || ForceCommand(); }\n\n";
}

void EmitSenders(std::ostream& out, const std::string& cls, const Function& f)
{
    const std::string id = StringLiteral(f.id);
    const std::string reply = Ptr(f.reply);
    const std::string create = "Create" + f.parameters.typeName + "Ptr()";
    out << reply << " " << cls << "::SendSync" << f.id << "(std::string port)\n{\n"
        << "    const " << Ptr(f.parameters) << " parameter = " << create << ";\n"
        << "    void* record = SendSyncMsgData(std::string(port.c_str()), " << id
        << ", parameter.get());\n"
        << "    return AdoptReply<" << f.reply.typeName << ">(record, " << id << ", "
        << StringLiteral("SendSyncMsgData call within SendSync" + f.id + " returned NULL.")
        << ");\n}\n\n";
    out << "void " << cls << "::SendAsync" << f.id << "(std::string port)\n{\n"
        << "    const " << Ptr(f.parameters) << " parameter = " << create << ";\n"
        << "    SendAsyncMsgData(std::string(port.c_str()), " << id << ", parameter.get());\n}\n\n";
    out << "void " << cls << "::SendAsyncReply" << f.id << "(std::string port)\n{\n"
        << "    const " << Ptr(f.parameters) << " parameter = " << create << ";\n"
        << "    SendAsyncReplyMsgData(std::string(port.c_str()), " << id
        << ", parameter.get());\n}\n\n";
    out << reply << " " << cls << "::WaitAsyncReply" << f.id << "(std::string port)\n{\n"
        << "    void* record = WaitForAsyncReply(std::string(port.c_str()));\n"
        << "    return AdoptReply<" << f.reply.typeName << ">(record, " << id << ", "
        << StringLiteral("WaitForAsyncReply call within WaitAsyncReply" + f.id + " returned NULL.")
        << ");\n}\n\n";
}

void EmitSourcePreamble(std::ostream& out, const BlockModel& model, const GeneratorOptions& options)
{
    const std::string cls = ClassName(model);
    out << "// Generated by bdfgen from " << options.documentName
        << ". Do not edit: change the document and rebuild.\n"
           "#include \""
        << options.headerName
        << "\"\n\n"
           "#include <cstdarg>\n#include <string>\n#include <string_view>\n#include <utility>\n\n"
           "namespace "
        << NamespaceName(model) << "\n{\n\n";

    out << cls << "::" << cls
        << "(Tollmark::Varnock::Common::BlockInstanceDllInfo info)\n"
           "    : DefinitionCore(info, [](DefinitionCore& core)\n"
           "                     { static_cast<"
        << cls << "&>(core).ResetDeviceParameters(); })\n{\n}\n\n"
        << cls << "::~" << cls << "() = default;\n\n";
}

void EmitCallWrappers(std::ostream& out, const BlockModel& model, const std::string& cls)
{
    out << "// ---- Typed call wrappers\n\n";
    for (const Function& f : model.provided)
        out << Ptr(f.reply) << " " << cls << "::" << f.id << "(" << ParameterList(f.parameters)
            << ")\n{\n    " << Ptr(f.parameters) << " parameter = Create" << f.parameters.typeName
            << "Ptr(" << ArgumentList(f.parameters) << ");\n    return this->" << f.id
            << "(parameter);\n}\n\n";

    out << "// ---- Parameter handles and replies\n\n";
    for (const Function& f : model.provided)
    {
        out << Ptr(f.parameters) << " " << cls << "::GetParam" << f.id << "(void* payload)\n{\n"
            << "    return " << Ptr(f.parameters) << "(static_cast<" << f.parameters.typeName
            << "*>(payload));\n}\n\n";
        out << "void " << cls << "::SendReply" << f.id
            << "(void*& replyHandle, std::string replyRoute, " << Ptr(f.reply) << "& reply)\n{\n"
            << "    SendReplyMsgData(replyHandle, std::string(replyRoute.c_str()), "
               "reply.get());\n}\n\n";
    }
}

void EmitCreators(std::ostream& out, const BlockModel& model, const std::string& cls)
{
    out << "// ---- Record creators\n\n";
    for (const Function& f : model.provided)
        EmitCreator(out, cls, f.parameters);
    for (const Function& f : model.provided)
        EmitCreator(out, cls, f.reply);
    for (const Function& f : model.required)
        out << Ptr(f.parameters) << " " << cls << "::Create" << f.parameters.typeName
            << "Ptr()\n{\n    return " << Ptr(f.parameters) << "(static_cast<"
            << f.parameters.typeName << "*>(NewRecord(sizeof(" << f.parameters.typeName
            << "))));\n}\n\n";
}

void EmitDispatch(std::ostream& out, const BlockModel& model, const std::string& cls)
{
    out << "// ---- Dispatch\n\n"
           "void "
        << cls
        << "::ReceiveMessageUserCallback(std::string blockName, std::string spareText,\n"
           "                                    std::string functionId, std::string resultTag,\n"
           "                                    void*& parameter, void*& replyHandle,\n"
           "                                    std::string replyRoute)\n"
           "{\n"
           "    // The block functions in slot order, with the line logged when one runs.\n"
           "    static constexpr BlockFunctionEntry<"
        << cls << "> BlockFunctions[] = {\n";
    for (const Function& f : model.provided)
        out << "        {" << StringLiteral(f.id) << ", "
            << StringLiteral("Executing block function: " + model.blockId + " " + f.id) << ",\n"
            << "         [](" << cls
            << "& block, void*& parameter, void*& replyHandle, const std::string& replyRoute)\n"
            << "         {\n"
            << "             RunBlockFunction<" << cls << ", " << f.parameters.typeName << ", "
            << f.reply.typeName << ">(\n"
            << "                 block, " << StringLiteral(f.id)
            << ", parameter, replyHandle, replyRoute, &" << cls << "::" << f.id << ", &" << cls
            << "::SendReply" << f.id << ");\n"
            << "         }},\n";
    out << "    };\n\n"
           "    (void)blockName;\n"
           "    DispatchBlockFunction<"
        << cls
        << ">(*this, BlockFunctions, functionId, spareText, resultTag, parameter,\n"
           "                          replyHandle, replyRoute);\n"
           "}\n\n";
}

// The accessors, and the reset of the parameters to their defaults.
void EmitDeviceParameters(std::ostream& out, const BlockModel& model, const std::string& cls)
{
    out << "// ---- Device parameters\n\n";
    for (const Field& p : model.deviceParameters)
        EmitDeviceParameter(out, cls, p);

    out << "void " << cls << "::ResetDeviceParameters()\n{\n";
    for (const Field& p : model.deviceParameters)
        out << "    SetValue" << p.id << "(" << DefaultLiteral(p) << ");\n";
    out << "    SetDirtyAllParameters(VisaStdGetConnId());\n}\n\n";
}

} // namespace

std::string EmitSource(const BlockModel& model, const GeneratorOptions& options)
{
    const std::string cls = ClassName(model);
    std::ostringstream out;
    EmitSourcePreamble(out, model, options);
    EmitCallWrappers(out, model, cls);
    EmitCreators(out, model, cls);
    EmitDispatch(out, model, cls);
    EmitDeviceParameters(out, model, cls);
    if (!model.required.empty())
        out << "// ---- Required functions\n\n";
    for (const Function& f : model.required)
        EmitSenders(out, cls, f);
    out << "} // namespace " << NamespaceName(model) << "\n";
    return out.str();
}

} // namespace Tollmark::Varnock::Bdfgen
