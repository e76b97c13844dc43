// A procedure file as its readers see it: the YAML document read whole,
// the file position of each node, and the faults and warnings told at those
// positions, in file order and each once.
#pragma once

#include "runtime/procedure/Procedure.h"

#include <yaml-cpp/yaml.h>

#include <cstddef>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace Tollmark::Varnock::Runtime
{

class ProcedureSource
{
public:
    explicit ProcedureSource(std::filesystem::path file);

    const std::filesystem::path& File() const { return file_; }
    // The document; throws ProcedureError for a file that is too large,
    // cannot be read or is no YAML.
    YAML::Node Load() const;

    SourcePosition At(const YAML::Mark& mark) const;

    void Fail(const YAML::Node& node, const std::string& message) { Fail(node.Mark(), message); }
    void Fail(const YAML::Mark& mark, const std::string& message);
    void FailAt(int line, int column, const std::string& message);
    // A fault that has no place in the file (a --set, the whole plan's size).
    void FailUnplaced(std::string message) { unplaced_.push_back(std::move(message)); }
    void Warn(const YAML::Mark& mark, const std::string& message);
    void WarnAt(int line, int column, const std::string& message);
    // Past the most faults one pass tells: further checks are of no use.
    bool Truncated() const { return truncated_; }

    // A single value, or "" once the node's fault is told.
    std::string Scalar(const YAML::Node& node, const std::string& what);

    // Throws ProcedureError with every fault, the warnings among them, or
    // hands the warnings to the procedure.
    void Finish(Procedure& procedure);

private:
    struct Located
    {
        int line;
        int column;
        std::string text;
    };

    std::filesystem::path file_;
    std::vector<Located> located_;
    std::vector<std::string> unplaced_;
    std::vector<Located> warnings_;
    std::set<std::string> told_;
    bool truncated_ = false;
};

} // namespace Tollmark::Varnock::Runtime
