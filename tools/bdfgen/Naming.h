// How document ids and types become C++ names, types and literals.
#pragma once

#include "tools/bdfgen/BlockModel.h"

#include <string>

namespace Tollmark::Varnock::Bdfgen
{

// "XxxPtr": the owning handle type of a record.
std::string Ptr(const Record& record);
// The C++ type of a creator or wrapper argument for a field.
std::string ArgumentType(const FieldType& type);
// The C++ type a record getter returns for a field.
std::string ValueType(const FieldType& type);
// The member declaration of a field inside its packed record.
std::string MemberDeclaration(const Field& field);
// "FieldKind::Bool" etc. as spelt in the generated metadata.
std::string KindName(FieldKind kind);
// "Bool", "Int", "Double", "Text": the infix of the record access helpers.
std::string AccessName(FieldKind kind);

// "bool ForceScpi, const char* VisaResource, ..." and "ForceScpi, VisaResource, ...".
std::string ParameterList(const Record& record);
std::string ArgumentList(const Record& record);

// A C++ string literal with the text escaped.
std::string StringLiteral(const std::string& text);
// The C++ literal of a device-parameter default (bool, double or text);
// throws std::runtime_error when the document's text is not such a value.
std::string DefaultLiteral(const Field& field);

} // namespace Tollmark::Varnock::Bdfgen
