// Packing parameter values into a message record and reading them back, by
// the parameter rules of a block function (RecordBuilder.h).

#include "runtime/procedure/RecordBuilder.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace Tollmark::Varnock::Runtime
{
namespace
{

std::size_t FieldWidth(const ParameterRule& rule, const std::string& value)
{
    switch (rule.kind)
    {
    case ParameterRule::Kind::Bool:
        return 1;
    case ParameterRule::Kind::Int:
        return 4;
    case ParameterRule::Kind::Double:
        return 8;
    case ParameterRule::Kind::Text:
        return rule.capacity ? rule.capacity : value.size() + 2;
    }
    return 0;
}

template <typename T> void Put(std::vector<std::uint8_t>& out, T value)
{
    const std::size_t at = out.size();
    out.resize(at + sizeof(T));
    std::memcpy(out.data() + at, &value,
                sizeof(T)); // the host is little-endian, as the records are
}

std::string Lookup(const std::vector<std::pair<std::string, std::string>>& values,
                   const ParameterRule& rule)
{
    for (const auto& [id, value] : values)
        if (id == rule.id)
            return value;
    return rule.defaultValue.value_or("");
}

} // namespace

std::vector<std::uint8_t>
BuildRecord(const std::vector<ParameterRule>& fields,
            const std::vector<std::pair<std::string, std::string>>& values,
            const CallContext& context)
{
    std::vector<std::uint8_t> record(kRecordHeaderSize); // the header is written last
    for (const auto& rule : fields)
    {
        const auto value = Lookup(values, rule);
        switch (rule.kind)
        {
        case ParameterRule::Kind::Bool:
            Put<std::uint8_t>(record, ParseBool(value).value_or(false) ? 1 : 0);
            break;
        case ParameterRule::Kind::Int:
        {
            std::int32_t number = 0;
            std::from_chars(value.data(), value.data() + value.size(), number);
            Put<std::int32_t>(record, number);
            break;
        }
        case ParameterRule::Kind::Double:
        {
            double number = 0;
            std::from_chars(value.data(), value.data() + value.size(), number);
            Put<double>(record, number);
            break;
        }
        case ParameterRule::Kind::Text:
        {
            const auto width = FieldWidth(rule, value);
            const auto used = std::min(value.size(), width - 1);
            record.insert(record.end(), value.begin(), value.begin() + static_cast<long>(used));
            record.insert(record.end(), width - used, 0);
            break;
        }
        }
    }
    if (record.size() == kRecordHeaderSize)
        record.push_back(0); // a record without fields holds one byte
    const Common::Link::RecordContext header{context.repetition, context.testStepId, 0,
                                             context.loopNumber, 0};
    Common::Link::WriteRecordHeader(record.data(), header,
                                    static_cast<std::int32_t>(record.size()));
    return record;
}

std::vector<std::pair<std::string, std::string>>
ReadRecord(const std::vector<ParameterRule>& fields, const std::uint8_t* record, std::size_t size)
{
    std::vector<std::pair<std::string, std::string>> out;
    std::size_t offset = kRecordHeaderSize;
    for (const auto& rule : fields)
    {
        if (offset >= size)
            break;
        const auto left = size - offset;
        const auto* at = record + offset;
        // Shown as a stream in the classic locale shows them (a double with
        // ten significant digits), without a stream per field.
        std::string text;
        std::size_t width = 0;
        switch (rule.kind)
        {
        case ParameterRule::Kind::Bool:
            width = 1;
            text = at[0] ? "true" : "false";
            break;
        case ParameterRule::Kind::Int:
        {
            width = 4;
            if (left < width)
                return out;
            std::int32_t number;
            std::memcpy(&number, at, width);
            text = std::to_string(number);
            break;
        }
        case ParameterRule::Kind::Double:
        {
            width = 8;
            if (left < width)
                return out;
            double number;
            std::memcpy(&number, at, width);
            char shown[32];
            const int length = std::snprintf(shown, sizeof shown, "%.10g", number);
            text.assign(shown, static_cast<std::size_t>(std::max(length, 0)));
            break;
        }
        case ParameterRule::Kind::Text:
        {
            width = rule.capacity ? std::min(rule.capacity, left) : left;
            const auto* end = static_cast<const std::uint8_t*>(std::memchr(at, 0, width));
            text.assign(reinterpret_cast<const char*>(at),
                        end ? static_cast<std::size_t>(end - at) : width);
            break;
        }
        }
        out.emplace_back(rule.id, std::move(text));
        offset += width;
    }
    return out;
}

} // namespace Tollmark::Varnock::Runtime
