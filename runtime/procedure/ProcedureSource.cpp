// Reading a procedure file whole and telling its faults at their positions.
#include "runtime/procedure/ProcedureSource.h"

#include <algorithm>
#include <tuple>

namespace Tollmark::Varnock::Runtime
{
namespace
{

// Far above any procedure a person writes; the reader holds the document whole.
constexpr std::uintmax_t kMaxFileBytes = 4u << 20;
// One pass tells this many faults at most; the rest follow once these are mended.
constexpr std::size_t kMaxFaults = 100;

} // namespace

ProcedureSource::ProcedureSource(std::filesystem::path file) : file_(std::move(file)) {}

YAML::Node ProcedureSource::Load() const
{
    // The reader holds the whole document, many times its size in nodes.
    std::error_code error;
    const auto size = std::filesystem::file_size(file_, error);
    if (!error && size > kMaxFileBytes)
        throw ProcedureError({file_.string() + ": the file has " + std::to_string(size) +
                              " bytes; a procedure file holds at most " +
                              std::to_string(kMaxFileBytes >> 20) + " MiB"});
    try
    {
        return YAML::LoadFile(file_.string());
    }
    catch (const YAML::BadFile&)
    {
        throw ProcedureError({file_.string() + ": cannot be read"});
    }
    catch (const YAML::Exception& e)
    {
        throw ProcedureError({At(e.mark).Text() + ": " + e.msg});
    }
}

SourcePosition ProcedureSource::At(const YAML::Mark& mark) const
{
    if (mark.is_null())
        return {file_.string(), 0, 0};
    return {file_.string(), mark.line + 1, mark.column + 1};
}

void ProcedureSource::Fail(const YAML::Mark& mark, const std::string& message)
{
    const auto at = At(mark);
    FailAt(at.line, at.column, message);
}

void ProcedureSource::FailAt(int line, int column, const std::string& message)
{
    // Loops check their steps once per iteration; a fault is told once.
    auto text = SourcePosition{file_.string(), line, column}.Text() + ": " + message;
    if (!told_.insert(text).second)
        return;
    if (located_.size() >= kMaxFaults)
    {
        truncated_ = true;
        return;
    }
    located_.push_back({line, column, std::move(text)});
}

void ProcedureSource::Warn(const YAML::Mark& mark, const std::string& message)
{
    const auto at = At(mark);
    WarnAt(at.line, at.column, message);
}

void ProcedureSource::WarnAt(int line, int column, const std::string& message)
{
    auto text = SourcePosition{file_.string(), line, column}.Text() + ": warning: " + message;
    if (told_.insert(text).second)
        warnings_.push_back({line, column, std::move(text)});
}

std::string ProcedureSource::Scalar(const YAML::Node& node, const std::string& what)
{
    if (!node.IsScalar())
    {
        Fail(node, what + " must be a single value");
        return {};
    }
    return node.Scalar();
}

void ProcedureSource::Finish(Procedure& procedure)
{
    if (truncated_)
        unplaced_.push_back(file_.string() + ": more faults follow; the first " +
                            std::to_string(kMaxFaults) + " are shown");
    const auto inFileOrder = [](std::vector<Located>& faults)
    {
        std::stable_sort(faults.begin(), faults.end(),
                         [](const Located& a, const Located& b)
                         { return std::tie(a.line, a.column) < std::tie(b.line, b.column); });
    };
    inFileOrder(warnings_);
    if (!located_.empty() || !unplaced_.empty())
    {
        // In file order, warnings among them, then the faults that have
        // no place in the file.
        located_.insert(located_.end(), warnings_.begin(), warnings_.end());
        inFileOrder(located_);
        std::vector<std::string> messages;
        for (auto& fault : located_)
            messages.push_back(std::move(fault.text));
        messages.insert(messages.end(), unplaced_.begin(), unplaced_.end());
        throw ProcedureError(messages);
    }
    for (auto& warning : warnings_)
        procedure.warnings.push_back(std::move(warning.text));
}

} // namespace Tollmark::Varnock::Runtime
