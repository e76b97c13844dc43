// The amplifier application as strict as an analyzer: no result before a
// measurement of the channel, the reference-signal and DPD states, and the
// errors that wrong values of the block's commands queue.

#include "SimTestKit.h"

#include <gtest/gtest.h>
#include <string>

using SimTest::Exchange;
using SimTest::OptionsWith;
using SimTest::ScpiClient;
using Tollmark::Varnock::Testing::AnalyzerSim;

namespace
{
constexpr Exchange kExchanges[] = {
    // before the first INIT:IMM of a channel: NAN, an empty trace with -230
    {"INST:SEL Amplifier;*OPC?", "1"},
    {":FETC:POW:GAIN:CURR:RES?;:FETC:POW:P1DB:CURR:RES?", "NAN;NAN"},
    {"POWer:ACHannel:ACPairs 2; *OPC?;:CALC:MARK:FUNC:POW:RES? ACP",
     "1;NAN,NAN,NAN,NAN,NAN,NAN,NAN"},
    {"TRAC4? TRACE1;*OPC?", ";1"},
    {"SYST:ERR?", "-230,\"Data corrupt or stale;no measurement in this channel\""},
    {"INST:SEL LTE;:FETC:SUMM:EVM:ALL:AVER?", "NAN"},
    {"INST:SEL MWCD;:CALC:MARK:FUNC:WCDP:RES? MACC", "NAN"},
    {"INST:SEL SAN;:CALC:MARK:Y?;:CALC:MARK:FUNC:POW:RES? CPOW", "NAN;NAN"},
    // a measurement of one channel gives no other channel a result
    {"INST:SEL Amplifier;:FREQ:CENT 1950 MHz;:INIT:IMM;*OPC?", "1"},
    {"INST:SEL SAN;:CALC:MARK:Y?", "NAN"},
};
constexpr Exchange kStates[] = {
    // reference signal: red until a waveform file is set and written
    {"INST:SEL Amplifier;:CONF:REFS:CWF:WRIT;*OPC?;:CONF:REFS:CWF:LEDS?", "1;RED"},
    {"CONF:REFS:CWF:FPAT 'c:/T_M/Instr/user/Waveforms/a.wv';:CONF:REFS:CWF:LEDS?", "RED"},
    {"CONF:REFS:CWF:WRIT;*OPC?;:CONF:REFS:CWF:LEDS?", "1;GRE"},
    {"CONF:REFS:CWF:FPAT 'c:/T_M/Instr/user/Waveforms/b.wv';:CONF:REFS:CWF:LEDS?", "RED"},
    // DPD update: needs a table name and an amplifier measurement
    {"SYST:PRES;*OPC?;:INST:SEL Amplifier;:CONF:DPD:UPD:LEDS?", "1;RED"},
    {"CONF:DPD:UPD", ""},
    {"SYST:ERR?", "-221,\"Settings conflict;no DPD table file (CONF:DPD:FNAM)\""},
    {"CONF:DPD:FNAM '/var/user/GeneratorFiles/DPDTables/DpdFile1';:CONF:DPD:UPD", ""},
    {"SYST:ERR?", "-221,\"Settings conflict;no amplifier measurement to fit the DPD to\""},
    {"CONF:DPD:UPD:LEDS?", "RED"},
    // ... and a reference signal the generator has transferred
    {"INIT:IMM;:CONF:DPD:UPD;:CONF:DPD:UPD:LEDS?", "RED"},
    {"SYST:ERR?", "-221,\"Settings conflict;reference signal not transferred (LED red)\""},
    {"CONF:REFS:CWF:FPAT 'c:/T_M/Instr/user/Waveforms/a.wv';:CONF:REFS:CWF:WRIT;"
     ":INIT:IMM;:CONF:DPD:UPD;:CONF:DPD:UPD:LEDS?",
     "GRE"},
    // sweep time 0 is the shortest the analyzer sweeps; a negative one is wrong
    {"SWE:TIME 0 MS;TIME?;TIME:AUTO?", "1e-06;0"},
    {"SWE:TIME -1 MS", ""},
    {"SYST:ERR?", "-222,\"Data out of range;-1 MS\""},
    // model orders: "N" or "A-B" up to 19, AM/AM from order 1
    {":CONFigure:MODeling:AMAM:ORDer '3'; *OPC?;:CONF:MOD:AMAM:ORD?", "1;'3'"},
    {":CONF:MOD:AMPM:ORD '0'; *OPC?", "1"},
    {":CONF:MOD:AMAM:ORD '0'", ""},
    {"SYST:ERR?", "-224,\"Illegal parameter value;model order '0'\""},
    {":CONF:MOD:AMAM:ORD '1-20'", ""},
    {"SYST:ERR?", "-224,\"Illegal parameter value;model order '1-20'\""},
    // values the block passes through unchecked
    {"TRAC:IQ:WBAN:MBW auto; *OPC?", "1"},
    {"SYST:ERR?", "-141,\"Invalid character data;auto\""},
    {"CONF:PAE:ICH:RES -0.050000; *OPC?", "1"},
    {"SYST:ERR?", "-222,\"Data out of range;-0.050000\""},
};
} // namespace

TEST(SimAmplifierApp, CommandsAnswerAsTheTableSays)
{
    AnalyzerSim sim(OptionsWith());
    ScpiClient client(sim.RawPort());
    SimTest::RunExchanges(client, kExchanges);
    // Measured: the amplifier's 28 dB and the spectrum channel's power of
    // the default -10 dBm drive, within the measurement's scatter.
    EXPECT_NEAR(std::stod(client.Query("INST:SEL Amplifier;:FETC:POW:GAIN:CURR:RES?")), 28, 0.7);
    EXPECT_NEAR(std::stod(client.Query("INST:SEL SAN;:POW:ACH:BAND:CHAN1 10MHz;:INIT:IMM;"
                                       ":CALC:MARK:FUNC:POW:RES? CPOW")),
                18, 0.7);
    SimTest::RunExchanges(client, kStates);
    EXPECT_EQ(client.Query("SYST:ERR?"), "0,\"No error\"");
}
