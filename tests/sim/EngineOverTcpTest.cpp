// The SCPI engine seen from a plain TCP client: mnemonic forms, compound
// messages and the root rule, units, the error queue and bad input.

#include "SimTestKit.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

using SimTest::OptionsWith;
using SimTest::ScpiClient;
using Tollmark::Varnock::Testing::AnalyzerSim;

namespace
{
using SimTest::Exchange;

constexpr Exchange kExchanges[] = {
    // identity and common commands, case-insensitive
    {"*IDN?", "Tollmark,ZR9-26,100005,2.30.03"},
    {"*idn?", "Tollmark,ZR9-26,100005,2.30.03"},
    {"*OPT?", "Q27,Q63,Q59,Q58,H32,H31"},
    {"*OPC?", "1"},
    {";;*OPC?;", "1"},
    // long and short forms, optional nodes, settings read back
    {"INPut:ATTenuation 15", ""},
    {"INP:ATT?", "15"},
    {"input:attenuation?", "15"},
    {"INP:ATT:AUTO?", "0"},
    {"INPU:ATT?", ""},
    {"SYST:ERR?", "-113,\"Undefined header;INPU:ATT?\""},
    {"SYSTem:ERRor:NEXT?", "0,\"No error\""},
    {"SENS:FREQ:CENT 1GHz;:FREQuency:CENTer?", "1000000000"},
    {"DISP:TRAC:Y:RLEV:OFFS 23.500000dB ;*OPC?", "1"},
    {"DISP:TRAC:Y:RLEV 29.5;RLEV?;RLEV:OFFS?", "29.5;23.5"},
    {"DISPlay:WINDow2:TRACe3:Y:SCALe:RLEVel?", "29.5"},
    // compound messages: the path of the previous header, ':' back to the root
    {"SENS:SWE:TYPE FFT;:DET RMS;:SWE:TYPE?;:DET?", "FFT;RMS"},
    {"FREQ:CENT 2GHz;SPAN 20MHz;SPAN?;:FREQ:CENT?", "20000000;2000000000"},
    {"*CLS;*WAI;:FREQ:CENT?", "2000000000"},
    {"FREQ:CENT 2e9;*WAI; :FREQ:SPAN 10000000.000000; *OPC?", "1"},
    {"FREQ:SPAN?", "10000000"},
    // units and numeric forms
    {"FREQ:CENT 1920.000000 MHz;*OPC?", "1"},
    {"FREQ:CENT?", "1920000000"},
    {"FREQ:CENT 30kHz;CENT?", "30000"},
    {"TRACe:IQ:BWID 50.000000MHZ;*OPC?", "1"},
    {"TRAC:IQ:BWID?", "50000000"},
    {"SWE:TIME 3ms;TIME?;TIME:AUTO?", "0.003;0"},
    {"TRIG:SEQ:HOLD -1.000000ms; *OPC?;", "1"},
    {"TRIG:HOLD?", "-0.001"},
    {"INP:ATT 5 dB;ATT?", "5"},
    {"INP:ATT MAX;ATT?", "79"},
    {"FREQ:CENT 5 dB", ""},
    {"SYST:ERR?", "-131,\"Invalid suffix;DB\""},
    {"FREQ:SPAN #H10;SPAN?", "16"},
    // numeric suffixes in headers
    {"POWer:ACHannel:BANDwidth:ALTernate3  13.5MHz; *OPC?", "1"},
    {"SENS:POW:ACH:BAND:ALT3?;ALT1?", "13500000;3840000"},
    {"POWer:ACHannel:BANDwidth:CHANnel1 4.5MHz ; *OPC?", "1"},
    {"POW:ACH:BAND?", "4500000"},
    {"TRAC17:IQ:BWID?", ""},
    {"SYST:ERR?", "-114,\"Header suffix out of range;TRAC17:IQ:BWID?\""},
    // parameter kinds
    {"SYST:DISP:UPD ON;UPD?", "1"},
    {"ROSC:SOUR E10; *OPC?", "1"},
    {"ROSC:SOUR?", "E10"},
    {"CALC:MARK:FUNC:POW:PRES 'multi;std';PRES?", "'multi;std'"},
    {"CALC:MARK:FUNC:POW:PRES 'it''s';PRES?", "'it''s'"},
    {"CDP:LCOD:I '#H3FF80000000'; *OPC?", "1"},
    {"CDP:LCOD:I?", "'#H3FF80000000'"},
    // bad input: an error entry, no answer, the session goes on
    {"INP:ATT 200", ""},
    {"INP:ATT?", "79"},
    {"SYST:ERR?", "-222,\"Data out of range;200\""},
    {"ROSC:SOUR FOO", ""},
    {"SYST:ERR?", "-224,\"Illegal parameter value;FOO\""},
    {"INP:ATT", ""},
    {"SYST:ERR?", "-109,\"Missing parameter;INP:ATT\""},
    {"*OPC? 5", ""},
    {"SYST:ERR?", "-108,\"Parameter not allowed;*OPC?\""},
    {"SYST:ERR", ""},
    {"SYST:ERR?", "-113,\"Undefined header;SYST:ERR is a query only\""},
    {"INP:ATT @", ""},
    {"SYST:ERR?", "-102,\"Syntax error;unexpected '@': INP:ATT\""},
    {"INP:ATT 5,,6", ""},
    {"SYST:ERR?", "-109,\"Missing parameter;after ',': INP:ATT\""},
    {"*IDN?;FOO;*OPC?", "Tollmark,ZR9-26,100005,2.30.03;1"},
    {"*CLS;FOO;BAR;*ESR?", "32"},
    {"*ESR?;*CLS;SYST:ERR?", "0;0,\"No error\""},
    // status byte: the error queue bit
    {"FOO;*STB?", "4"},
    {"SYST:ERR:COUN?;:SYST:ERR:ALL?", "1;-113,\"Undefined header;FOO\""},
    {"*STB?", "0"},
    // channels and applications
    {"INST:SEL?", "SAN"},
    {"INST:SEL Amplifier;*OPC?", "1"},
    {"INST:SEL?;:INP:ATT?", "AMPL;10"},
    {"INST:CRE SAN,'Harmonics'; *OPC?", "1"},
    {"INST:CRE SAN,'Harmonics'; *OPC?", "1"},
    {"SYST:ERR?", "-221,\"Settings conflict;channel name 'Harmonics' already in use\""},
    {"INST:LIST?", "'SAN','Spectrum','AMPL','Amplifier','SAN','Harmonics'"},
    {"INST:SEL Spectrum;:INP:ATT?", "79"},
    {"SYST:PRES;*OPC?", "1"},
    {"INST:LIST?;:INP:ATT?", "'SAN','Spectrum';10"},
    {"PROB:SET:STAT?; *OPC?", "DET;1"},
    {"INP:COUP:DC; *OPC?", "1"},
    {"INP:COUP?", "DC"},
    {"INPut:IMPedance 75; *OPC?", "1"},
    {"INP:IMP 60", ""},
    {"SYST:ERR?", "-224,\"Illegal parameter value;60 (50 or 75)\""},
    {"TRAC:IQ:WBAN:MBW 100MHZ", ""},
    {"TRAC:IQ:WBAN:MBW MAX;:TRAC:IQ:WBAN:MBW?;:SYST:ERR?",
     "500000000;-224,\"Illegal parameter value;100MHZ (40, 80, 160, 320 or 500 MHz)\""},
    {"DISP:TRAC:Y:RLEV:OFFS 10;:DISP:TRAC:Y:RLEV 40;:DISP:TRAC:Y:RLEV?", "40"},
    {"DISP:TRAC:Y:RLEV 41;:DISP:TRAC:Y:RLEV?;:SYST:ERR?",
     "40;-222,\"Data out of range;41 with offset 10\""},
    {"DISP:TRAC:Y:RLEV:OFFS 0;:DISP:TRAC:Y:RLEV 0;*OPC?", "1"},
    {"CONF:GEN:IPC:ADDR '192.168.0.300';:SYST:ERR?",
     "-224,\"Illegal parameter value;not an IPv4 address: 192.168.0.300\""},
    {"TRIG:SOUR EXT3; *OPC?", "1"},
    {"TRIG:SOUR?", "EXT3"},
    {":CONFigure:MODeling:AMAM:ORDer '1-9'; *OPC?", "1"},
    {":CONF:MOD:AMAM:ORD '9-1'", ""},
    {"SYST:ERR?", "-224,\"Illegal parameter value;model order '9-1'\""},
};

class SimEngineOverTcp : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { sim = new AnalyzerSim(OptionsWith()); }
    static void TearDownTestSuite()
    {
        delete sim;
        sim = nullptr;
    }
    static AnalyzerSim* sim;
};
AnalyzerSim* SimEngineOverTcp::sim = nullptr;
} // namespace

TEST_F(SimEngineOverTcp, CommandsAnswerAsTheTableSays)
{
    ScpiClient client(sim->RawPort());
    SimTest::RunExchanges(client, kExchanges);
    EXPECT_EQ(client.Query("SYST:ERR?"), "0,\"No error\"");
}

TEST_F(SimEngineOverTcp, ErrorQueueIsBoundedWithOverflowEntry)
{
    ScpiClient client(sim->RawPort());
    std::string flood;
    for (int i = 0; i < 40; ++i)
        flood += "NOPE" + std::to_string(i) + ";";
    client.Write(flood);
    for (int i = 0; i < 31; ++i)
        EXPECT_EQ(client.Query("SYST:ERR?"),
                  "-113,\"Undefined header;NOPE" + std::to_string(i) + "\"");
    EXPECT_EQ(client.Query("SYST:ERR?"), "-350,\"Queue overflow\"");
    EXPECT_EQ(client.Query("SYST:ERR?"), "0,\"No error\"");
}

TEST_F(SimEngineOverTcp, EachClientHasItsOwnErrorQueueAndIsServedAtOnce)
{
    ScpiClient a(sim->RawPort());
    ScpiClient b(sim->RawPort());
    a.Write("WRONG:A");
    b.Write("WRONG:B");
    EXPECT_EQ(b.Query("SYST:ERR?"), "-113,\"Undefined header;WRONG:B\"");
    EXPECT_EQ(a.Query("SYST:ERR?"), "-113,\"Undefined header;WRONG:A\"");
}

TEST_F(SimEngineOverTcp, LineFeedsInsideBlocksAndStringsDoNotEndTheMessage)
{
    ScpiClient client(sim->RawPort());
    client.Send("CALC:MARK:FUNC:POW:PRES 'two\nlines';PRES?\n");
    EXPECT_EQ(client.ReadLine(), "'two");
    EXPECT_EQ(client.ReadLine(), "lines'");
    client.Send("MMEM:DATA 'lf.txt', #14a\nb\n;*OPC?\n");
    EXPECT_EQ(client.ReadLine(), "1");
    client.Write("MMEM:DATA? 'lf.txt'");
    EXPECT_EQ(client.ReadBlock(), "a\nb\n");
}

TEST_F(SimEngineOverTcp, ClientGoneInTheMiddleOfAMessageLeavesOthersServed)
{
    {
        ScpiClient gone(sim->RawPort());
        gone.Send("MMEM:DATA 'half.txt', #9000001000abc");
    }
    {
        ScpiClient gone(sim->RawPort());
        gone.Send("INP:ATT 1");
    }
    ScpiClient client(sim->RawPort());
    EXPECT_EQ(client.Query("*OPC?"), "1");
    EXPECT_FALSE(std::filesystem::exists(sim->Storage() / "C/T_M/Instr/user/half.txt"));
}

TEST_F(SimEngineOverTcp, FloodingClientDoesNotStopOthers)
{
    ScpiClient flooder(sim->RawPort());
    std::string many;
    for (int i = 0; i < 2000; ++i)
        many += "*IDN?\n"; // never read: its answers fill the socket buffers
    flooder.Send(many);
    ScpiClient client(sim->RawPort());
    EXPECT_EQ(client.Query("*OPC?"), "1");
}

TEST_F(SimEngineOverTcp, ChannelsAreLimitedAndPresetRemovesThem)
{
    ScpiClient client(sim->RawPort());
    ASSERT_EQ(client.Query("SYST:PRES;*OPC?"), "1");
    for (int i = 2; i <= 16; ++i)
        client.Write("INST:CRE SAN,'c" + std::to_string(i) + "'");
    EXPECT_EQ(client.Query("SYST:ERR?"), "0,\"No error\"");
    client.Write("INST:CRE SAN,'one too many'");
    EXPECT_EQ(client.Query("SYST:ERR?"), "-221,\"Settings conflict;at most 16 channels\"");
    EXPECT_EQ(client.Query("INST:SEL?;*RST;:INST:LIST?"), "SAN;'SAN','Spectrum'");
}

TEST_F(SimEngineOverTcp, ConnectionsBeyondTheLimitAreClosed)
{
    std::vector<std::unique_ptr<ScpiClient>> clients;
    for (int i = 0; i < 32; ++i)
    {
        clients.push_back(std::make_unique<ScpiClient>(sim->RawPort()));
        ASSERT_EQ(clients.back()->Query("*OPC?"), "1");
    }
    ScpiClient extra(sim->RawPort());
    EXPECT_TRUE(extra.ClosedByPeer());
    EXPECT_EQ(clients.front()->Query("*OPC?"), "1");
}
