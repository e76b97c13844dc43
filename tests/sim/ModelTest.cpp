// The measured values agree with each other: traces read as binary blocks,
// the gain and the compression points answered by their queries.

#include "SimTestKit.h"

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

class SimModel : public ::testing::Test
{
protected:
    AnalyzerSim sim{simOptions()};
    ScpiClient client{sim.RawPort()};
    void SetUp() override
    {
        ASSERT_EQ(client.query("INST:SEL Amplifier;*OPC?"), "1");
        ASSERT_EQ(client.query("FORM REAL, 32;*OPC?"), "1");
    }
    std::vector<float> trace(const std::string& query)
    {
        client.write(query);
        return floats(client.readBlock());
    }
};
} // namespace

// Tolerance: 0.01 dB, well above the interpolation error of 401 points over
// the 30 dB range and the float rounding of the block, well below any
// disagreement between trace and query worth finding.
TEST_F(SimModel, CompressionPointsOfTheTraceEqualTheAnsweredOnes)
{
    const auto pin = trace("TRAC4:X? TRACE1");
    const auto pout = trace("TRAC4? TRACE1");
    ASSERT_EQ(pin.size(), pout.size());
    ASSERT_GT(pin.size(), 100u);
    const double gain = std::stod(client.query(":FETCh:POWer:GAIN:CURRent:RESult?"));
    EXPECT_NEAR(pout.front() - pin.front(), gain, 0.01) << "small-signal gain of the trace";
    for (int x : {1, 2, 3})
    {
        SCOPED_TRACE(x);
        const double answered =
            std::stod(client.query(":FETCh:POWer:P" + std::to_string(x) + "DB:CURRent:RESult?"));
        EXPECT_NEAR(compressionFromTrace(pin, pout, gain, x), answered, 0.01);
    }
}

TEST_F(SimModel, TracesFollowTheDriveAndModelRangeAndNanOutsideTheSweep)
{
    ASSERT_EQ(client.query("CONF:REFS:CWF:DPIP 12; *OPC?;:CONF:MOD:LRAN 20.0; *OPC?"), "1;1");
    const auto pin = trace("TRAC6:X? TRACE1");
    EXPECT_NEAR(pin.front(), -8.0, 1e-4);
    EXPECT_NEAR(pin.back(), 12.0, 1e-4);
    // P1dB lies near 10.8 dBm for the default amplifier; P2dB and P3dB beyond a 12 dBm peak.
    EXPECT_NE(client.query(":FETC:POW:P1DB:CURR:RES?"), "NAN");
    EXPECT_EQ(client.query(":FETC:POW:P2DB:CURR:RES?;:FETC:POW:P3DB:CURR:RES?"), "NAN;NAN");
    ASSERT_EQ(client.query("CONFigure:REFSignal:CWF:DPIPower -100.000000; *OPC?"), "1");
    EXPECT_EQ(client.query(":FETC:POW:P1DB:CURR:RES?"), "NAN");
}

TEST_F(SimModel, AsciiAndBothByteOrdersCarryTheSameValues)
{
    const auto little = trace("TRAC6? TRACE1");
    ASSERT_EQ(client.query("FORM:BORD NORM;*OPC?"), "1");
    client.write("TRAC6? TRACE1");
    const auto big = floats(client.readBlock(), true);
    ASSERT_EQ(client.query("FORM ASC;FORM?"), "ASC,0");
    const std::string text = client.query("TRAC6? TRACE1");
    std::vector<float> ascii;
    for (std::size_t start = 0; start < text.size();)
    {
        const auto comma = text.find(',', start);
        ascii.push_back(std::stof(text.substr(start, comma - start)));
        start = comma == std::string::npos ? text.size() : comma + 1;
    }
    ASSERT_EQ(little.size(), ascii.size());
    EXPECT_EQ(little, big);
    for (std::size_t i = 0; i < little.size(); ++i)
        EXPECT_NEAR(little[i], ascii[i], std::fabs(little[i]) * 1e-6 + 1e-9);
    EXPECT_GT(little.back(), little.front()) << "AM/PM grows with the drive";
}

TEST_F(SimModel, AclrAnswersOneValuePerChannelAndTwoPerPair)
{
    auto count = [](const std::string& s) { return std::count(s.begin(), s.end(), ',') + 1; };
    ASSERT_EQ(client.query("POWer:ACHannel:ACPairs 3; *OPC?"), "1");
    EXPECT_EQ(count(client.query("CALC:MARK:FUNC:POW:RES? ACP")), 7);
    ASSERT_EQ(client.query("INST:SEL SAN; *OPC?"), "1");
    client.write(":POW:ACH:TXCH:COUN 5;:POW:ACH:ACP 10; :SWE:POIN 601");
    EXPECT_EQ(count(client.query("*WAI;:CALC:MARK:FUNC:POW:RES? MCAC")), 26);
    // ACLR improves with backoff: lower drive, lower leakage.
    ASSERT_EQ(client.query("INST:SEL Amplifier;*OPC?"), "1");
    const std::string hot = client.query("CALC:MARK:FUNC:POW:RES? ACP");
    ASSERT_EQ(client.query("CONF:REFS:CWF:DPIP 5; *OPC?"), "1");
    const std::string cool = client.query("CALC:MARK:FUNC:POW:RES? ACP");
    auto adjacent = [](const std::string& s) { return std::stod(s.substr(s.find(',') + 1)); };
    EXPECT_LT(adjacent(cool), adjacent(hot));
}

TEST_F(SimModel, HarmonicMarkerSeesTheCarrierMultiples)
{
    ASSERT_EQ(client.query("FREQ:CENT 1000 MHz;*OPC?"), "1");
    ASSERT_EQ(client.query("INST:CRE SAN,'Harmonics'; *OPC?;:FREQ:SPAN 20e6; *OPC?"), "1;1");
    auto level = [&](double fMHz)
    {
        client.write("FREQ:CENT " + std::to_string(fMHz) + "MHz;*WAI; :FREQ:SPAN 20000000; *OPC?");
        client.readLine();
        return std::stod(client.query("INIT:IMM;*WAI;:CALC:MARK:MAX;Y?"));
    };
    const double carrier = level(1000), second = level(2000), third = level(3000),
                 between = level(2500);
    EXPECT_GT(carrier, second);
    EXPECT_GT(second, third);
    EXPECT_GT(third, between);
    EXPECT_EQ(between, -90);
}

TEST_F(SimModel, EvmAndCodeDomainResultsAgree)
{
    const double lte = std::stod(
        client.query("INST:SEL LTE; *OPC?;:INIT:IMM;*WAI;:FETC:SUMM:EVM:ALL:AVER?").substr(2));
    const double cdp =
        std::stod(client.query("INST:SEL MWCD; *OPC?;:CALC:MARK:FUNC:WCDP:RES? MACC").substr(2));
    EXPECT_GT(lte, 0.3);
    EXPECT_DOUBLE_EQ(lte, cdp);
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
