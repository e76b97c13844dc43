// bdfgen: turns a block definition document into the block's definition class.
#include "tools/bdfgen/BlockModel.h"
#include "tools/bdfgen/Emitters.h"

#include <CLI/CLI.hpp>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

namespace
{

// Writes only when the text changed, so that unchanged output keeps its time
// stamp and dependants are not rebuilt.
void WriteIfChanged(const std::filesystem::path& path, const std::string& text)
{
    std::ifstream existing(path, std::ios::binary);
    if (existing)
    {
        const std::string old((std::istreambuf_iterator<char>(existing)),
                              std::istreambuf_iterator<char>());
        if (old == text)
            return;
    }
    existing.close();
    std::filesystem::create_directories(path.parent_path());
    const std::filesystem::path temporary = path.string() + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush())
            throw std::runtime_error(temporary.string() + ": cannot write");
    }
    std::filesystem::rename(temporary, path);
}

} // namespace

int main(int argc, char** argv)
{
    CLI::App app{"bdfgen: generates a block's definition class (records, dispatch, record "
                 "creators, call wrappers, device-parameter accessors, required-function "
                 "senders) from its block definition document."};
    std::string document;
    std::string outDir;
    std::string testBlockOut;
    app.add_option("document", document, "the block definition document (XML)")
        ->required()
        ->check(CLI::ExistingFile);
    app.add_option("-o,--out-dir", outDir,
                   "folder for <BlockId>Definition.h and <BlockId>Definition.cpp")
        ->required();
    app.add_option("--test-block", testBlockOut,
                   "also write a test block that implements every block function to this file");
    CLI11_PARSE(app, argc, argv);

    try
    {
        const Tollmark::Varnock::Bdfgen::BlockModel model =
            Tollmark::Varnock::Bdfgen::LoadBlockModel(document);
        Tollmark::Varnock::Bdfgen::GeneratorOptions options;
        options.documentName = std::filesystem::path(document).filename().string();
        options.headerName = Tollmark::Varnock::Bdfgen::ClassName(model) + ".h";

        const std::filesystem::path dir(outDir);
        WriteIfChanged(dir / options.headerName,
                       Tollmark::Varnock::Bdfgen::EmitHeader(model, options));
        WriteIfChanged(dir / (Tollmark::Varnock::Bdfgen::ClassName(model) + ".cpp"),
                       Tollmark::Varnock::Bdfgen::EmitSource(model, options));
        if (!testBlockOut.empty())
            WriteIfChanged(testBlockOut,
                           Tollmark::Varnock::Bdfgen::EmitTestBlockHeader(model, options));
    }
    catch (const std::exception& e)
    {
        std::cerr << "bdfgen: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
