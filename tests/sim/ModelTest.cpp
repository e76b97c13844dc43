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

using SimTest::OptionsWith;
using SimTest::ScpiClient;
using Tollmark::Varnock::Testing::AnalyzerSim;

namespace
{
std::vector<float> Floats(const std::string& bytes, bool bigEndian = false)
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

std::vector<double> Numbers(const std::string& text)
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
double CompressionFromTrace(const std::vector<float>& pin, const std::vector<float>& pout,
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

// The amplifier channel driven by an LTE 10 MHz waveform (crest factor about
// 7.5 dB) at 6.5 dBm and 1950 MHz, its reference signal transferred and its
// ACLR channels laid out as the block lays them out for LTE 10 MHz (E-UTRA
// adjacent, UTRA at 7.5 and 12.5 MHz).
class SimModel : public ::testing::Test
{
protected:
    AnalyzerSim sim_{OptionsWith()};
    ScpiClient client_{sim_.RawPort()};
    void SetUp() override
    {
        ASSERT_EQ(client_.Query("INST:SEL Amplifier;*OPC?"), "1");
        ASSERT_EQ(client_.Query("FORM REAL, 32;*OPC?"), "1");
        ASSERT_EQ(client_.Query("CONFigure:REFSignal:CWF:FPATh "
                                "'c:/T_M/Instr/user/Waveforms/LTE_FDD_10M50RB.wv';*OPC?"),
                  "1");
        ASSERT_EQ(client_.Query("CONF:REFS:CWF:WRIT;*OPC?;:FREQ:CENT 1950 MHz;*OPC?"), "1;1");
        ASSERT_EQ(client_.Query("POW:ACH:ACP 3;:POW:ACH:BAND:CHAN1 9MHz;:POW:ACH:BAND:ACH 9MHz;"
                                ":POW:ACH:BAND:ALT1 3.84MHz;:POW:ACH:BAND:ALT2 3.84MHz;"
                                ":POW:ACH:SPAC:ACH 10MHz;:POW:ACH:SPAC:ALT1 7.5MHz;"
                                ":POW:ACH:SPAC:ALT2 12.5MHz;:POW:ACH:FILT:ALT1 ON;"
                                ":POW:ACH:FILT:ALT2 ON;*OPC?"),
                  "1");
        ASSERT_EQ(client_.Query("CONF:GEN:POW:LEV 6.5;*OPC?;:INIT:IMM;*OPC?"), "1;1");
    }
    void TearDown() override { EXPECT_EQ(client_.Query("SYST:ERR?"), "0,\"No error\""); }
    std::vector<float> Trace(const std::string& query)
    {
        client_.Write(query);
        return Floats(client_.ReadBlock());
    }
    double Number(const std::string& query) { return std::stod(client_.Query(query)); }
    // One DPD iteration as the block runs it: acquire, then update the tables.
    void DpdUpdate()
    {
        ASSERT_EQ(client_.Query("INIT:IMM;*OPC?"), "1");
        ASSERT_EQ(client_.Query("CONFigure:DPD:FNAM '/var/user/GeneratorFiles/DPDTables/"
                                "DpdFile3';*OPC?"),
                  "1");
        client_.Write("CONFigure:DPD:UPDate");
        ASSERT_EQ(client_.Query("CONF:DPD:UPD:LEDS?"), "GRE");
    }
    std::vector<double> AmplifierAcp()
    {
        return Numbers(client_.Query("CALC:MARK:FUNC:POW:RES? ACP"));
    }
    double LteEvm()
    {
        const double evm = std::stod(
            client_.Query("INST:SEL LTE; *OPC?;:INIT:IMM;*WAI;:FETC:SUMM:EVM:ALL:AVER?").substr(2));
        EXPECT_EQ(client_.Query("INST:SEL Amplifier;*OPC?"), "1");
        return evm;
    }
};
} // namespace

// The answered compression points are found on the trace the analyzer
// answers: the same interpolation on the same floats agrees within 0.01 dB,
// before and after predistortion (where a point beyond the swept peak has no
// result on either side). A fit at a 100 % trade-off keeps the peaks
// compressed, so the linearised amplifier still shows its compression points.
TEST_F(SimModel, CompressionPointsOfTheTraceEqualTheAnsweredOnes)
{
    ASSERT_EQ(client_.Query("CONF:GEN:POW:LEV 8;*OPC?;:CONF:DPD:TRAD 100;*OPC?"), "1;1");
    for (int updates : {0, 3})
    {
        SCOPED_TRACE(updates);
        for (int i = 0; i < updates; ++i)
            DpdUpdate();
        ASSERT_EQ(client_.Query("INIT:IMM;*OPC?"), "1");
        const auto pin = Trace("TRAC4:X? TRACE1");
        const auto pout = Trace("TRAC4? TRACE1");
        ASSERT_EQ(pin.size(), pout.size());
        ASSERT_GT(pin.size(), 100u);
        const double gain = Number(":FETCh:POWer:GAIN:CURRent:RESult?");
        EXPECT_NEAR(pout.front() - pin.front(), gain, 0.01) << "small-signal gain of the trace";
        for (int x : {1, 2, 3})
        {
            SCOPED_TRACE(x);
            const double answered =
                Number(":FETCh:POWer:P" + std::to_string(x) + "DB:CURRent:RESult?");
            if (updates == 0)
            {
                ASSERT_FALSE(std::isnan(answered));
            }
            if (std::isnan(answered))
            {
                EXPECT_TRUE(std::isnan(CompressionFromTrace(pin, pout, gain, x)));
            }
            else
            {
                EXPECT_NEAR(CompressionFromTrace(pin, pout, gain, x), answered, 0.01);
            }
        }
    }
}

TEST_F(SimModel, AcquisitionTakesTheGeneratorLevelWaveformAndRangeOfItsTime)
{
    // 4 dBm of a WCDMA waveform (crest factor about 6.5 dB) over 20 dB.
    ASSERT_EQ(client_.Query("CONFigure:REFSignal:CWF:FPATh "
                            "'c:/T_M/Instr/user/Waveforms/3GPP_FDD_REL99.wv';*OPC?;"
                            ":CONF:GEN:POW:LEV 4;*OPC?;:CONF:MOD:LRAN 20.0; *OPC?"),
              "1;1;1");
    const auto before = Trace("TRAC6:X? TRACE1");
    EXPECT_NEAR(before.back() - before.front(), 30, 1e-3) << "the last acquisition still holds";
    ASSERT_EQ(client_.Query("INIT:IMM;*OPC?"), "1");
    const auto pin = Trace("TRAC6:X? TRACE1");
    EXPECT_NEAR(pin.back() - pin.front(), 20, 1e-3);
    EXPECT_NEAR(pin.back(), 10.5, 0.5) << "level plus the waveform's crest factor";
    // P1dB of the default amplifier lies above 11 dBm, beyond this peak.
    EXPECT_EQ(client_.Query(":FETC:POW:P1DB:CURR:RES?;:FETC:POW:P3DB:CURR:RES?"), "NAN;NAN");
    ASSERT_EQ(client_.Query("CONF:GEN:POW:LEV 7.5;*OPC?;:INIT:IMM;*OPC?"), "1;1");
    const double p1 = Number(":FETC:POW:P1DB:CURR:RES?");
    EXPECT_GT(p1, 10.5);
    EXPECT_LT(p1, 12.5);
}
TEST_F(SimModel, AsciiAndBothByteOrdersCarryTheSameValues)
{
    const auto little = Trace("TRAC6? TRACE1");
    ASSERT_EQ(client_.Query("FORM:BORD NORM;*OPC?"), "1");
    client_.Write("TRAC6? TRACE1");
    const auto big = Floats(client_.ReadBlock(), true);
    ASSERT_EQ(client_.Query("FORM ASC;FORM?"), "ASC,0");
    const auto ascii = Numbers(client_.Query("TRAC6? TRACE1"));
    ASSERT_EQ(little.size(), ascii.size());
    EXPECT_EQ(little, big);
    for (std::size_t i = 0; i < little.size(); ++i)
        EXPECT_NEAR(little[i], ascii[i], std::fabs(little[i]) * 1e-6 + 1e-9);
    EXPECT_GT(little.back(), little.front()) << "AM/PM grows with the drive";
}

// Positions 1, 2 and 4, 5 of seven values: ACLR1 and ACLR2 low/up, whether
// two or three pairs are configured; fewer pairs give a shorter answer. The
// amplifier's memory makes the two sides differ.
TEST_F(SimModel, AmplifierAcpHoldsAclr1AndAclr2AtFixedPositions)
{
    for (int pairs : {2, 3})
    {
        SCOPED_TRACE(pairs);
        ASSERT_EQ(client_.Query("POWer:ACHannel:ACPairs " + std::to_string(pairs) + "; *OPC?"),
                  "1");
        const auto v = AmplifierAcp();
        ASSERT_EQ(v.size(), 7u);
        EXPECT_NEAR(v[0], 34, 1.5) << "TX channel power, dBm";
        EXPECT_LT(v[1], -28.0);
        EXPECT_GT(v[1], -36.0);
        EXPECT_GT(std::fabs(v[2] - v[1]), 0.3) << "lower and upper side";
        EXPECT_EQ(v[3], std::max(v[1], v[2]));
        EXPECT_LT(v[4], -28.0) << "UTRA at 7.5 MHz";
        EXPECT_LT(v[5], -28.0);
    }
    ASSERT_EQ(client_.Query("POWer:ACHannel:ACPairs 1; *OPC?"), "1");
    EXPECT_EQ(AmplifierAcp().size(), 4u);
}

// Every row of the block's multi-carrier ACLR evaluation, applied to the
// answer: the listed positions plus the reference correction d read the
// leakage of the intended channels (E-UTRA: the adjacent channel; UTRA next
// to an LTE carrier: the 3.84 MHz channel at 7.5 MHz, the amplifier's ACLR2;
// UTRA2 further out, lower), and d is not 0 wherever more than one TX
// channel is set up. The spectrum channel's acquisition is its own, so its
// figures agree with the amplifier channel's within their scatter.
TEST_F(SimModel, MultiCarrierAnswerReadsTheIntendedChannelsForEveryStandard)
{
    const auto amp = AmplifierAcp();
    const double adjLow = amp[1], adjUp = amp[2], utraLow = amp[4], utraUp = amp[5];
    ASSERT_EQ(client_.Query("INST:SEL SAN; *OPC?"), "1");
    client_.Write("CALC:MARK:FUNC:POW:PRES 'multistd';:SENS:SWE:TIME 3ms;*WAI");
    struct Row
    {
        const char* standard;
        int tx, pairs, dFrom;    // d = #0 - #dFrom (dFrom 0: d = 0)
        int eutra, utra1, utra2; // first position of each pair, -1: not logged
        bool utraNextToEutra;    // utra1 is the UTRA channel of an LTE layout
    };
    const Row rows[] = {
        {"WCDMA", 2, 4, 1, -1, 7, 9, false},    {"EVDO", 1, 2, 0, -1, 1, 3, false},
        {"LTE5M", 4, 5, 2, 13, 9, 11, true},    {"LTE10M", 4, 8, 3, 19, 15, 17, true},
        {"LTE20M", 5, 10, 4, 24, 18, 22, true},
    };
    constexpr double kScatter = 1.0;
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.standard);
        client_.Write(":POW:ACH:TXCH:COUN " + std::to_string(r.tx) + ";:POW:ACH:ACP " +
                      std::to_string(r.pairs) + "; :SWE:POIN 601");
        ASSERT_EQ(client_.Query("INIT:IMM;*OPC?"), "1");
        const auto v = Numbers(client_.Query("*WAI;:CALC:MARK:FUNC:POW:RES? MCAC"));
        ASSERT_EQ(v.size(), static_cast<std::size_t>(r.tx + (r.tx > 1) + 2 * r.pairs));
        const double d = r.dFrom == 0 ? 0.0 : v[0] - v[static_cast<std::size_t>(r.dFrom)];
        if (r.tx > 1)
        {
            EXPECT_NE(d, 0.0);
        }
        auto at = [&](int i) { return v[static_cast<std::size_t>(i)] + d; };
        if (r.eutra >= 0)
        {
            EXPECT_NEAR(at(r.eutra), adjLow, kScatter);
            EXPECT_NEAR(at(r.eutra + 1), adjUp, kScatter);
        }
        EXPECT_NEAR(at(r.utra1), r.utraNextToEutra ? utraLow : adjLow, kScatter);
        EXPECT_NEAR(at(r.utra1 + 1), r.utraNextToEutra ? utraUp : adjUp, kScatter);
        EXPECT_LT(at(r.utra2), at(r.utra1) - 3.0);
        EXPECT_LT(at(r.utra2 + 1), at(r.utra1 + 1) - 3.0);
    }
}

TEST_F(SimModel, HarmonicMarkerSeesTheCarrierMultiplesWhereTheChannelIsCentred)
{
    ASSERT_EQ(client_.Query("FREQ:CENT 1000 MHz;*OPC?"), "1");
    ASSERT_EQ(client_.Query("INST:CRE SAN,'Harmonics'; *OPC?;:FREQ:SPAN 20e6; *OPC?;"
                            ":BAND:RES 1MHz;*OPC?"),
              "1;1;1");
    auto level = [&](double fMHz)
    {
        client_.Write("FREQ:CENT " + std::to_string(fMHz) + "MHz;*WAI; :FREQ:SPAN 20000000; *OPC?");
        client_.ReadLine();
        return Number("INIT:IMM;*WAI;:CALC:MARK:MAX;Y?");
    };
    const double carrier = level(1000), second = level(2000), third = level(3000),
                 between = level(2500);
    EXPECT_GT(carrier, second);
    EXPECT_GT(second, third);
    EXPECT_GT(third, between);
    EXPECT_EQ(between, -90) << "the noise of -150 dBm/Hz in 1 MHz";
}

TEST_F(SimModel, EvmGrowsWithTheDriveAndEveryDemodulatorMeasuresIt)
{
    const double hot = LteEvm();
    ASSERT_EQ(client_.Query("CONF:GEN:POW:LEV 0;*OPC?"), "1");
    const double cool = LteEvm();
    EXPECT_GT(hot, 2.0);
    EXPECT_LT(hot, 6.0);
    EXPECT_LT(cool, hot / 2);
    EXPECT_GT(cool, 0.2) << "the analyzer's own floor";
    for (const char* app : {"INST:SEL MDO; *OPC?", "INST:SEL MWCD; *OPC?", "INST:SEL MC2K; *OPC?"})
    {
        SCOPED_TRACE(app);
        ASSERT_EQ(client_.Query(app), "1");
        ASSERT_EQ(client_.Query("INIT:IMM;*OPC?"), "1");
        const std::string query = std::string(app).find("MWCD") != std::string::npos
                                      ? "CALC:MARK:FUNC:WCDP:RES? MACC"
                                      : "CALC:MARK:FUNC:CDP:RES? MACC";
        EXPECT_NEAR(Number(query), cool, cool / 2) << "the same signal, another acquisition";
    }
}

// Each update fits the predistortion to the last acquisition: ACLR and EVM
// improve, the first update most, and the traces show the linearised
// amplifier. Acquiring again without an update repeats the figures within
// the measurement's scatter.
TEST_F(SimModel, DpdUpdatesLinearisePerIterationAndConverge)
{
    const double phaseBare = Trace("TRAC6? TRACE1").back();
    std::vector<double> aclr{AmplifierAcp()[1]}, evm{LteEvm()};
    for (int i = 0; i < 3; ++i)
    {
        DpdUpdate();
        ASSERT_EQ(client_.Query("INIT:IMM;*OPC?"), "1");
        aclr.push_back(AmplifierAcp()[1]);
        evm.push_back(LteEvm());
    }
    EXPECT_LT(aclr[1], aclr[0] - 10.0);
    EXPECT_LT(aclr[2], aclr[1] + 1.0) << "later updates keep it, within the scatter";
    EXPECT_LT(aclr[3], aclr[2] + 1.0);
    EXPECT_LT(aclr[3], -45.0);
    EXPECT_LT(aclr[0] - aclr[1], aclr[0] - aclr[3] + 0.5) << "converging";
    EXPECT_LT(evm[3], evm[0] / 3);
    ASSERT_EQ(client_.Query("INIT:IMM;*OPC?"), "1");
    EXPECT_NEAR(AmplifierAcp()[1], aclr[3], 1.5) << "no update, the tables stay";
    EXPECT_LT(std::fabs(Trace("TRAC6? TRACE1").back()), phaseBare / 3);
}

TEST_F(SimModel, LinearModelOrdersOnlyBackOffAndLowOrdersCorrect)
{
    const double bare = AmplifierAcp()[1];
    ASSERT_EQ(client_.Query(":CONFigure:MODeling:AMAM:ORDer '1'; *OPC?;"
                            ":CONFigure:MODeling:AMPM:ORDer '0'; *OPC?"),
              "1;1");
    DpdUpdate();
    ASSERT_EQ(client_.Query("INIT:IMM;*OPC?"), "1");
    const double linear = AmplifierAcp()[1];
    EXPECT_GT(linear, bare - 6.0) << "a linear predistorter only backs the drive off";
    ASSERT_EQ(client_.Query(":CONFigure:MODeling:AMAM:ORDer '1-3'; *OPC?;"
                            ":CONFigure:MODeling:AMPM:ORDer '0-1'; *OPC?"),
              "1;1");
    for (int i = 0; i < 4; ++i)
        DpdUpdate();
    ASSERT_EQ(client_.Query("INIT:IMM;*OPC?"), "1");
    const double lowOrder = AmplifierAcp()[1];
    EXPECT_LT(lowOrder, linear - 10.0) << "a third-order model corrects the compression";
}
TEST_F(SimModel, AmAmTraceNeedsItsDisplay)
{
    client_.Write("LAY:REPL:WIND '4', RTAB");
    client_.Write("TRAC4? TRACE1");
    EXPECT_EQ(client_.Query("SYST:ERR?"),
              "-221,\"Settings conflict;no AM/AM or AM/PM display in window 4\"");
    client_.Write("TRAC6? TRACE2");
    EXPECT_EQ(client_.Query("SYST:ERR?"),
              "-224,\"Illegal parameter value;TRACE2 (TRACE1 holds the data)\"");
}
