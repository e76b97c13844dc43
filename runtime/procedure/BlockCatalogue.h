// A block's functions, parameters and replies as the procedure reader
// checks them.
#pragma once

#include "runtime/procedure/ResultUnits.h"
#include "toolkit/document/BlockDocument.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace Tollmark::Varnock::Runtime
{

class CatalogueError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// What a value of a parameter may be, as the block's definition document
// says: its type, its default, its limits, choices and pattern.
struct ParameterRule
{
    enum class Kind
    {
        Bool,
        Int,
        Double,
        Text
    };
    std::string id;
    std::string type; // the document's type text, e.g. "char[SHORTNAMELENGTH]"
    Kind kind = Kind::Text;
    std::size_t capacity = 0; // text fields: bytes including the terminator
    std::optional<std::string> defaultValue;
    std::string unit;
    std::optional<double> min;
    std::optional<double> max;
    std::vector<std::string> choices; // stored values
    std::string pattern;
    std::string patternMessage;

    // Checks a value; returns the value in the form the record takes
    // ("true"/"false" for a bool), or throws CatalogueError with the reason.
    std::string Check(const std::string& value) const;
};

struct FunctionRule
{
    std::string id;
    std::vector<ParameterRule> parameters; // in record order
    std::vector<ParameterRule> replies;
    const ParameterRule* Parameter(std::string_view id) const;
};

// The block definition document, read for validating and completing the
// calls of a procedure.
class BlockCatalogue
{
public:
    static BlockCatalogue Parse(std::string_view document);

    const std::string& BlockType() const { return document_.blockId; }
    // The block's ports: calls arrive at the in-port and their replies are
    // routed back to it; the block calls other blocks through the out-port.
    const std::string& InPort() const { return document_.inPort; }
    const std::string& OutPort() const { return document_.outPort; }
    // The whole document as read: names, descriptions, details, choice
    // labels, the device's connectors and the results.
    const Tollmark::Varnock::Toolkit::Document::BlockDocument& Document() const
    {
        return document_;
    }
    const std::vector<FunctionRule>& Functions() const { return functions_; }
    const std::vector<FunctionRule>& RequiredFunctions() const { return required_; }
    const std::vector<ParameterRule>& DeviceParameters() const { return deviceParameters_; }
    const FunctionRule* Function(std::string_view id) const;
    const FunctionRule* RequiredFunction(std::string_view id) const;
    // The results the block logs with their units (the library's result
    // table, beside the document); empty when the library has none.
    const ResultUnits& Units() const { return units_; }
    void SetUnits(ResultUnits units) { units_ = std::move(units); }
    // The library's release as it states it ("" for one that does not).
    const std::string& LibraryVersion() const { return libraryVersion_; }
    void SetLibraryVersion(std::string version) { libraryVersion_ = std::move(version); }

private:
    ResultUnits units_;
    std::string libraryVersion_;
    std::vector<FunctionRule> functions_;
    std::vector<FunctionRule> required_;
    std::vector<ParameterRule> deviceParameters_;
    Tollmark::Varnock::Toolkit::Document::BlockDocument document_;
};

// "TRUE", "true", "1" → true; "FALSE", "false", "0" → false; else nullopt.
std::optional<bool> ParseBool(std::string_view text);

} // namespace Tollmark::Varnock::Runtime
