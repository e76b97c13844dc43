// The measured values agree with each other and with the amplifier model:
// traces read as binary blocks, the answered compression points, the ACP and
// MCAC layouts the block evaluates, EVM per application, harmonics, and what
// the predistortion changes over its updates.

#include "SimTestKit.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

using sim_test::ScpiClient;
using sim_test::simOptions;
using Tollmark::Varnock::Testing::AnalyzerSim;

namespace
{
std::vector<float> floats(const std::string& bytes, bool bigEndian = false)
{
    std::vector<float> out(bytes.size() / 4);
    for (std::size_t i = 0; i < out.size(); ++i)
    {
        std::uint32_t bits = 0;
        for (int b = 0; b < 4; ++b)
            bits |= static_cast<std::uint32_t>(
                        static_cast<unsigned char>(bytes[i * 4 + (bigEndian ? 3 - b : b)]))
                    << (8 * b);
        std::memcpy(&out[i], &bits, 4);
    }
    return out;
}

std::vector<double> numbers(const std::string& text)
{
    std::vector<double> out;
    for (std::size_t start = 0; start <= text.size();)
    {
        const auto comma = std::min(text.find(',', start), text.size());
        out.push_back(std::stod(text.substr(start, comma - start)));
        start = comma + 1;
    }
    return out;
}

// Input power where the gain of the trace has dropped by x dB, by linear
// interpolation between the trace points.
double compressionFromTrace(const std::vector<float>& pin, const std::vector<float>& pout,
                            double gain, double x)
{
    for (std::size_t i = 1; i < pin.size(); ++i)
    {
        const double d0 = gain - (pout[i - 1] - pin[i - 1]) - x;
        const double d1 = gain - (pout[i] - pin[i]) - x;
        if (d0 < 0 && d1 >= 0)
            return pin[i - 1] + (pin[i] - pin[i - 1]) * (-d0) / (d1 - d0);
    }
    return NAN;
}

// The amplifier channel driven by an LTE waveform (crest factor 8 dB) at
// 6.5 dBm, so the trace reaches 14.5 dBm and holds all three compression points.
class SimModel : public ::testing::Test
{
protected:
    AnalyzerSim sim{simOptions()};
    ScpiClient client{sim.RawPort()};
    void SetUp() override
    {
        ASSERT_EQ(client.query("INST:SEL Amplifier;*OPC?"), "1");
        ASSERT_EQ(client.query("FORM REAL, 32;*OPC?"), "1");
        ASSERT_EQ(client.query("CONFigure:REFSignal:CWF:FPATh "
                               "'c:/T_M/Instr/user/Waveforms/LTE_FDD_10M50RB.wv';*OPC?"),
                  "1");
        ASSERT_EQ(client.query("CONF:GEN:POW:LEV 6.5;*OPC?;:INIT:IMM;*OPC?"), "1;1");
    }
    void TearDown() override { EXPECT_EQ(client.query("SYST:ERR?"), "0,\"No error\""); }
    std::vector<float> trace(const std::string& query)
    {
        client.write(query);
        return floats(client.readBlock());
    }
    double number(const std::string& query) { return std::stod(client.query(query)); }
    // One DPD iteration as the block runs it: acquire, then update the tables.
    void dpdUpdate()
    {
        ASSERT_EQ(client.query("INIT:IMM;*OPC?"), "1");
        ASSERT_EQ(client.query("CONFigure:DPD:FNAM '/var/user/GeneratorFiles/DPDTables/"
                               "DpdFile3';*OPC?"),
                  "1");
        client.write("CONFigure:DPD:UPDate");
        ASSERT_EQ(client.query("CONF:DPD:UPD:LEDS?"), "GRE");
    }
    std::vector<double> amplifierAcp()
    {
        return numbers(client.query("CALC:MARK:FUNC:POW:RES? ACP"));
    }
    double lteEvm()
    {
        const double evm = std::stod(
            client.query("INST:SEL LTE; *OPC?;:INIT:IMM;*WAI;:FETC:SUMM:EVM:ALL:AVER?").substr(2));
        EXPECT_EQ(client.query("INST:SEL Amplifier;*OPC?"), "1");
        return evm;
    }
};
} // namespace

// Tolerance: 0.01 dB, well above the interpolation error of 401 points over
// the 30 dB range and the float rounding of the block, well below any
// disagreement between trace and query worth finding. Checked on the bare
// amplifier and on the much harder knee after predistortion.
TEST_F(SimModel, CompressionPointsOfTheTraceEqualTheAnsweredOnes)
{
    // A 16 dBm peak holds P3dB of the linearised amplifier too.
    ASSERT_EQ(client.query("CONF:GEN:POW:LEV 8;*OPC?"), "1");
    for (int updates : {0, 3})
    {
        SCOPED_TRACE(updates);
        for (int i = 0; i < updates; ++i)
            dpdUpdate();
        ASSERT_EQ(client.query("INIT:IMM;*OPC?"), "1");
        const auto pin = trace("TRAC4:X? TRACE1");
        const auto pout = trace("TRAC4? TRACE1");
        ASSERT_EQ(pin.size(), pout.size());
        ASSERT_GT(pin.size(), 100u);
        const double gain = number(":FETCh:POWer:GAIN:CURRent:RESult?");
        EXPECT_NEAR(pout.front() - pin.front(), gain, 0.01) << "small-signal gain of the trace";
        for (int x : {1, 2, 3})
        {
            SCOPED_TRACE(x);
            const double answered =
                number(":FETCh:POWer:P" + std::to_string(x) + "DB:CURRent:RESult?");
            ASSERT_FALSE(std::isnan(answered));
            EXPECT_NEAR(compressionFromTrace(pin, pout, gain, x), answered, 0.01);
        }
    }
}

TEST_F(SimModel, AcquisitionTakesTheGeneratorLevelWaveformAndRangeOfItsTime)
{
    // 4 dBm of a WCDMA waveform (crest factor 6.5 dB) over 20 dB: -9.5 .. 10.5 dBm.
    ASSERT_EQ(client.query("CONFigure:REFSignal:CWF:FPATh "
                           "'c:/T_M/Instr/user/Waveforms/3GPP_FDD_REL99.wv';*OPC?;"
                           ":CONF:GEN:POW:LEV 4;*OPC?;:CONF:MOD:LRAN 20.0; *OPC?"),
              "1;1;1");
    const auto before = trace("TRAC6:X? TRACE1");
    EXPECT_NEAR(before.back(), 14.5, 1e-4) << "the last acquisition still holds";
    ASSERT_EQ(client.query("INIT:IMM;*OPC?"), "1");
    const auto pin = trace("TRAC6:X? TRACE1");
    EXPECT_NEAR(pin.front(), -9.5, 1e-4);
    EXPECT_NEAR(pin.back(), 10.5, 1e-4);
    // P1dB lies near 10.8 dBm for the default amplifier, beyond this peak.
    EXPECT_EQ(client.query(":FETC:POW:P1DB:CURR:RES?;:FETC:POW:P3DB:CURR:RES?"), "NAN;NAN");
    ASSERT_EQ(client.query("CONF:GEN:POW:LEV 4.5;*OPC?;:INIT:IMM;*OPC?"), "1;1");
    EXPECT_NEAR(number(":FETC:POW:P1DB:CURR:RES?"), 10.84, 0.01);
}

TEST_F(SimModel, AsciiAndBothByteOrdersCarryTheSameValues)
{
    const auto little = trace("TRAC6? TRACE1");
    ASSERT_EQ(client.query("FORM:BORD NORM;*OPC?"), "1");
    client.write("TRAC6? TRACE1");
    const auto big = floats(client.readBlock(), true);
    ASSERT_EQ(client.query("FORM ASC;FORM?"), "ASC,0");
    const auto ascii = numbers(client.query("TRAC6? TRACE1"));
    ASSERT_EQ(little.size(), ascii.size());
    EXPECT_EQ(little, big);
    for (std::size_t i = 0; i < little.size(); ++i)
        EXPECT_NEAR(little[i], ascii[i], std::fabs(little[i]) * 1e-6 + 1e-9);
    EXPECT_GT(little.back(), little.front()) << "AM/PM grows with the drive";
}

// Positions 1, 2 and 4, 5 of seven values: ACLR1 and ACLR2 low/up, whether
// two or three pairs are configured; fewer pairs give a shorter answer.
TEST_F(SimModel, AmplifierAcpHoldsAclr1AndAclr2AtFixedPositions)
{
    for (int pairs : {2, 3})
    {
        SCOPED_TRACE(pairs);
        ASSERT_EQ(client.query("POWer:ACHannel:ACPairs " + std::to_string(pairs) + "; *OPC?"), "1");
        const auto v = amplifierAcp();
        ASSERT_EQ(v.size(), 7u);
        EXPECT_GT(v[0], 20.0) << "TX channel power, dBm";
        EXPECT_LT(v[1], -20.0);
        EXPECT_NEAR(v[2], v[1] - 0.4, 1e-3) << "upper side";
        EXPECT_EQ(v[3], std::max(v[1], v[2]));
        EXPECT_NEAR(v[4], v[1] - 12.0, 1e-3) << "ACLR2 lies 12 dB below ACLR1";
        EXPECT_NEAR(v[5], v[2] - 12.0, 1e-3);
    }
    ASSERT_EQ(client.query("POWer:ACHannel:ACPairs 1; *OPC?"), "1");
    EXPECT_EQ(amplifierAcp().size(), 4u);
    // Backoff: 4 dB less drive, 8 dB less leakage.
    const double hot = amplifierAcp()[1];
    ASSERT_EQ(client.query("CONF:GEN:POW:LEV 2.5;*OPC?;:INIT:IMM;*OPC?"), "1;1");
    EXPECT_NEAR(amplifierAcp()[1], hot - 8.0, 1e-3);
}

// Every row of the block's multi-carrier ACLR evaluation, applied to the
// answer: the listed positions plus the reference correction d read the
// amplifier's own ACLR values (E-UTRA: the adjacent pair; UTRA within an LTE
// layout 3 dB below it; UTRA2: the alternate), and d is not 0 wherever more
// than one TX channel is set up.
TEST_F(SimModel, MultiCarrierAnswerReadsTheIntendedChannelsForEveryStandard)
{
    ASSERT_EQ(client.query("POWer:ACHannel:ACPairs 2; *OPC?"), "1");
    const auto amp = amplifierAcp();
    const double adjLow = amp[1], adjUp = amp[2], altLow = amp[4], altUp = amp[5];
    ASSERT_EQ(client.query("INST:SEL SAN; *OPC?"), "1");
    client.write("CALC:MARK:FUNC:POW:PRES 'multistd';:SENS:SWE:TIME 3ms;*WAI");
    struct Row
    {
        const char* standard;
        int tx, pairs, dFrom;    // d = #0 - #dFrom (dFrom 0: d = 0)
        int eutra, utra1, utra2; // first position of each pair, -1: not logged
        double utraBelowAdjacent;
    };
    const Row rows[] = {
        {"WCDMA", 2, 4, 1, -1, 7, 9, 0.0},     {"EVDO", 1, 2, 0, -1, 1, 3, 0.0},
        {"LTE5M", 4, 5, 2, 13, 9, 11, 3.0},    {"LTE10M", 4, 8, 3, 19, 15, 17, 3.0},
        {"LTE20M", 5, 10, 4, 24, 18, 22, 3.0},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.standard);
        client.write(":POW:ACH:TXCH:COUN " + std::to_string(r.tx) + ";:POW:ACH:ACP " +
                     std::to_string(r.pairs) + "; :SWE:POIN 601");
        ASSERT_EQ(client.query("INIT:IMM;*OPC?"), "1");
        const auto v = numbers(client.query("*WAI;:CALC:MARK:FUNC:POW:RES? MCAC"));
        ASSERT_EQ(v.size(), static_cast<std::size_t>(r.tx + (r.tx > 1) + 2 * r.pairs));
        const double d = r.dFrom == 0 ? 0.0 : v[0] - v[static_cast<std::size_t>(r.dFrom)];
        if (r.tx > 1)
        {
            EXPECT_NE(d, 0.0);
        }
        auto at = [&](int i) { return v[static_cast<std::size_t>(i)] + d; };
        if (r.eutra >= 0)
        {
            EXPECT_NEAR(at(r.eutra), adjLow, 2e-3);
            EXPECT_NEAR(at(r.eutra + 1), adjUp, 2e-3);
        }
        EXPECT_NEAR(at(r.utra1), adjLow - r.utraBelowAdjacent, 2e-3);
        EXPECT_NEAR(at(r.utra1 + 1), adjUp - r.utraBelowAdjacent, 2e-3);
        EXPECT_NEAR(at(r.utra2), altLow, 2e-3);
        EXPECT_NEAR(at(r.utra2 + 1), altUp, 2e-3);
    }
}

TEST_F(SimModel, HarmonicMarkerSeesTheCarrierMultiplesWhereTheChannelIsCentred)
{
    ASSERT_EQ(client.query("FREQ:CENT 1000 MHz;*OPC?"), "1");
    ASSERT_EQ(client.query("INST:CRE SAN,'Harmonics'; *OPC?;:FREQ:SPAN 20e6; *OPC?"), "1;1");
    auto level = [&](double fMHz)
    {
        client.write("FREQ:CENT " + std::to_string(fMHz) + "MHz;*WAI; :FREQ:SPAN 20000000; *OPC?");
        client.readLine();
        return number("INIT:IMM;*WAI;:CALC:MARK:MAX;Y?");
    };
    const double carrier = level(1000), second = level(2000), third = level(3000),
                 between = level(2500);
    EXPECT_GT(carrier, second);
    EXPECT_GT(second, third);
    EXPECT_GT(third, between);
    EXPECT_EQ(between, -90);
}

TEST_F(SimModel, EvmGrowsWithTheDriveAndDiffersPerApplication)
{
    const double hot = lteEvm();
    ASSERT_EQ(client.query("CONF:GEN:POW:LEV 0;*OPC?"), "1");
    const double cool = lteEvm();
    EXPECT_GT(hot, 3.0);
    EXPECT_LT(cool, hot / 2);
    EXPECT_GT(cool, 0.3) << "the analyzer's own floor";
    std::vector<double> codeDomain;
    for (const char* app : {"INST:SEL MDO; *OPC?", "INST:SEL MWCD; *OPC?", "INST:SEL MC2K; *OPC?"})
    {
        ASSERT_EQ(client.query(app), "1");
        ASSERT_EQ(client.query("INIT:IMM;*OPC?"), "1");
        const std::string query = std::string(app).find("MWCD") != std::string::npos
                                      ? "CALC:MARK:FUNC:WCDP:RES? MACC"
                                      : "CALC:MARK:FUNC:CDP:RES? MACC";
        codeDomain.push_back(number(query));
    }
    EXPECT_NE(codeDomain[0], codeDomain[1]) << "EVDO and WCDMA demodulators differ";
    for (double evm : codeDomain)
        EXPECT_LT(evm, cool);
}

// Each update fits the predistortion to the last acquisition: ACLR and EVM
// improve, by less each time, and the traces show the linearised amplifier.
// Acquiring again without an update repeats the figures exactly.
TEST_F(SimModel, DpdUpdatesLinearisePerIterationAndConverge)
{
    ASSERT_EQ(client.query("POWer:ACHannel:ACPairs 2; *OPC?"), "1");
    const double p1Bare = number(":FETC:POW:P1DB:CURR:RES?");
    const double phaseBare = trace("TRAC6? TRACE1").back();
    std::vector<double> aclr{amplifierAcp()[1]}, evm{lteEvm()};
    for (int i = 0; i < 4; ++i)
    {
        dpdUpdate();
        ASSERT_EQ(client.query("INIT:IMM;*OPC?"), "1");
        aclr.push_back(amplifierAcp()[1]);
        evm.push_back(lteEvm());
    }
    for (std::size_t i = 1; i < aclr.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_LT(aclr[i], aclr[i - 1]);
        EXPECT_LT(evm[i], evm[i - 1]);
    }
    EXPECT_LT(aclr[4], aclr[0] - 12.0) << "more than 12 dB over four updates";
    EXPECT_LT(aclr[0] - aclr[1], 10.0);
    EXPECT_LT(aclr[3] - aclr[4], aclr[0] - aclr[1]) << "converging";
    EXPECT_LT(evm[4], evm[0] / 3);
    ASSERT_EQ(client.query("INIT:IMM;*OPC?"), "1");
    EXPECT_EQ(amplifierAcp()[1], aclr[4]) << "no update, no change";
    ASSERT_EQ(client.query("INIT:IMM;*OPC?"), "1");
    EXPECT_GT(number(":FETC:POW:P1DB:CURR:RES?"), p1Bare + 1.0);
    EXPECT_LT(trace("TRAC6? TRACE1").back(), phaseBare / 3);
}

TEST_F(SimModel, LinearModelOrdersCorrectNothingAndLowOrdersLess)
{
    const double bare = amplifierAcp()[1];
    ASSERT_EQ(client.query(":CONFigure:MODeling:AMAM:ORDer '1'; *OPC?;"
                           ":CONFigure:MODeling:AMPM:ORDer '0'; *OPC?"),
              "1;1");
    dpdUpdate();
    ASSERT_EQ(client.query("INIT:IMM;*OPC?"), "1");
    EXPECT_EQ(amplifierAcp()[1], bare);
    ASSERT_EQ(client.query(":CONFigure:MODeling:AMAM:ORDer '1-3'; *OPC?;"
                           ":CONFigure:MODeling:AMPM:ORDer '0-1'; *OPC?"),
              "1;1");
    for (int i = 0; i < 6; ++i)
        dpdUpdate();
    ASSERT_EQ(client.query("INIT:IMM;*OPC?"), "1");
    const double lowOrder = amplifierAcp()[1];
    EXPECT_LT(lowOrder, bare);
    EXPECT_GT(lowOrder, bare - 8.0) << "a third-order model leaves much of the distortion";
}

TEST_F(SimModel, AmAmTraceNeedsItsDisplay)
{
    client.write("LAY:REPL:WIND '4', RTAB");
    client.write("TRAC4? TRACE1");
    EXPECT_EQ(client.query("SYST:ERR?"),
              "-221,\"Settings conflict;no AM/AM or AM/PM display in window 4\"");
    client.write("TRAC6? TRACE2");
    EXPECT_EQ(client.query("SYST:ERR?"),
              "-224,\"Illegal parameter value;TRACE2 (TRACE1 holds the data)\"");
}
