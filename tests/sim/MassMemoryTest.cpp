// Mass memory through a TCP client: instrument paths map into the storage
// folder, transfers arrive byte for byte, and no path leaves the folder.

#include "SimTestKit.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace fs = std::filesystem;
using SimTest::OptionsWith;
using SimTest::ScpiClient;
using Tollmark::Varnock::Testing::AnalyzerSim;

namespace
{
std::string ReadHostFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Block(const std::string& data)
{
    const std::string n = std::to_string(data.size());
    std::string out(1, '#');
    out += std::to_string(n.size());
    return out + n + data;
}
} // namespace

TEST(SimMassMemory, TransferLikeTheBlockDoesIt)
{
    AnalyzerSim sim(OptionsWith());
    ScpiClient client(sim.RawPort());
    const fs::path user = sim.Storage() / "C/T_M/Instr/user";
    EXPECT_EQ(client.Query("MMEM:CDIR?"), "'C:\\T_M\\Instr\\user'");

    client.Write("MMEM:CDIR 'C:\\T_M\\Instr\\user\\traces'"); // not there yet
    EXPECT_EQ(client.Query("SYST:ERR?"),
              "-256,\"File name not found;C:\\T_M\\Instr\\user\\traces\"");
    EXPECT_EQ(client.Query("MMEM:MDIR 'C:\\T_M\\Instr\\user\\traces';*OPC?"), "1");
    EXPECT_TRUE(fs::is_directory(user / "traces"));

    const std::string content = "f,p\n1920,-3.5\n\n";
    client.Write("MMEM:NAME 'C:\\T_M\\Instr\\user\\traces\\t.csv'");
    client.Write("MMEM:DATA 'C:\\T_M\\Instr\\user\\traces\\t.csv', " + Block(content));
    client.Write("MMEM:DATA 'c:/T_M/Instr/user/traces/empty.csv', #10");
    EXPECT_EQ(client.Query("SYST:ERR?"), "0,\"No error\"");
    EXPECT_EQ(ReadHostFile(user / "traces/t.csv"), content);
    EXPECT_TRUE(fs::exists(user / "traces/empty.csv"));
    EXPECT_EQ(fs::file_size(user / "traces/empty.csv"), 0u);
    EXPECT_EQ(client.Query("MMEM:NAME?"), "'C:\\T_M\\Instr\\user\\traces\\t.csv'");

    EXPECT_EQ(client.Query("MMEM:CDIR 'traces';CDIR?"), "'C:\\T_M\\Instr\\user\\traces'");
    EXPECT_EQ(client.Query("MMEM:CAT:LONG?").substr(0, 3), std::to_string(content.size()) + ",");
    const std::string catalog = client.Query("MMEM:CAT:LONG?");
    EXPECT_NE(catalog.find("\"empty.csv,BIN,0\",\"t.csv,BIN,15\""), std::string::npos) << catalog;
    client.Write("MMEM:DATA? 't.csv'");
    EXPECT_EQ(client.ReadBlock(), content);

    std::string binary(300, '\0');
    for (std::size_t i = 0; i < binary.size(); ++i)
        binary[i] = static_cast<char>(i);
    client.Write("MMEM:DATA 'bin.dat', " + Block(binary));
    EXPECT_EQ(client.Query("*OPC?"), "1");
    EXPECT_EQ(ReadHostFile(user / "traces/bin.dat"), binary);
}

TEST(SimMassMemory, PathsThatLeaveTheStorageFolderAreRefused)
{
    AnalyzerSim sim(OptionsWith());
    const fs::path user = sim.Storage() / "C/T_M/Instr/user";
    const fs::path outside = SimTest::MakeTempDir("sim-outside");
    fs::create_symlink(outside, user / "away");
    std::ofstream(outside / "secret.txt") << "secret";
    fs::create_symlink(outside / "secret.txt", user / "secret-link.txt");
    fs::create_directories(user / "inside");
    fs::create_symlink(user / "inside", user / "near"); // a link that stays inside is fine

    const char* escapes[] = {
        "..\\..\\..\\escaped.txt",
        "C:\\..\\escaped.txt",
        "C:\\T_M\\Instr\\user\\..\\..\\..\\..\\escaped.txt",
        "c:/T_M/Instr/user/../../../../escaped.txt",
        "away\\escaped.txt",
        "C:\\T_M\\Instr\\user\\away\\escaped.txt",
        "secret-link.txt",
        "C:\\T_M\\Instr\\user\\x:y",
    };
    ScpiClient client(sim.RawPort());
    for (const char* path : escapes)
    {
        SCOPED_TRACE(path);
        const std::string p = std::string("'") + path + "'";
        for (const std::string& command :
             {"MMEM:DATA " + p + ", #11X", "MMEM:MDIR " + p, "MMEM:CDIR " + p, "MMEM:DEL " + p,
              "MMEM:NAME " + p, "MMEM:DATA? " + p, "MMEM:CAT? " + p})
        {
            client.Write(command);
            const std::string error = client.Query("SYST:ERR?");
            EXPECT_EQ(error.substr(0, 5), "-257,") << command << " -> " << error;
        }
    }
    EXPECT_EQ(client.Query("MMEM:CDIR?"), "'C:\\T_M\\Instr\\user'");
    EXPECT_EQ(fs::directory_iterator(outside)->path().filename(), "secret.txt");
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);
    EXPECT_EQ(ReadHostFile(outside / "secret.txt"), "secret");
    EXPECT_FALSE(fs::exists(sim.Storage().parent_path() / "escaped.txt"));

    // A host path is an instrument path on the current drive, never the host's file.
    client.Write("MMEM:DATA? '/etc/hostname'");
    EXPECT_EQ(client.Query("SYST:ERR?"), "-256,\"File name not found;C:\\etc\\hostname\"");
    EXPECT_EQ(client.Query("MMEM:DATA 'near\\ok.txt', #12ok;*OPC?"), "1");
    EXPECT_EQ(ReadHostFile(user / "inside/ok.txt"), "ok");
}

TEST(SimMassMemory, BlocksWhoseHeaderLiesOrIsCutLeaveTheSessionUsable)
{
    AnalyzerSim sim(OptionsWith());
    ScpiClient client(sim.RawPort());
    const fs::path user = sim.Storage() / "C/T_M/Instr/user";

    // Five bytes announced, two sent: the block swallows the line feed and the
    // next command's start; what is left is not a parameter.
    client.Send("MMEM:DATA 'lie.txt', #15AB\n*IDN?\n");
    EXPECT_EQ(client.Query("SYST:ERR?"), "-103,\"Invalid separator;after parameter 2: MMEM:DATA\"");
    EXPECT_FALSE(fs::exists(user / "lie.txt"));

    client.Write("MMEM:DATA 'cut.txt', #9");
    EXPECT_EQ(client.Query("SYST:ERR?"),
              "-161,\"Invalid block data;length header cut: MMEM:DATA\"");
    client.Write("MMEM:DATA 'nan.txt', #3ab");
    EXPECT_EQ(client.Query("SYST:ERR?").substr(0, 5), "-161,");
    EXPECT_EQ(client.Query("*IDN?"), "Tollmark,ZR9-26,100005,2.30.03");
}
