// The amplifier application measured on a simulated signal, in process:
// properties an RF engineer expects of a real amplifier with a predistorter,
// each a table of cases.

#include "sim/app/SimOptions.h"
#include "sim/model/Instrument.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Tollmark::Varnock::Sim;

namespace
{
std::vector<double> Numbers(const std::string& text)
{
    std::vector<double> out;
    for (std::size_t start = 0; start < text.size();)
    {
        const auto comma = std::min(text.find_first_of(",;\n", start), text.size());
        out.push_back(std::stod(text.substr(start, comma - start)));
        start = comma + 1;
    }
    return out;
}

struct Figures
{
    double power, aclrLow, aclrUp, utraLow, utraUp, evm, gain, p1db;
};

// One instrument with the amplifier application set up as the block sets it
// up for LTE 10 MHz: the E-UTRA adjacent pair and the two UTRA pairs.
class AmplifierBench
{
public:
    explicit AmplifierBench(PaModelParams params = {}, std::uint64_t seed = 1,
                            unsigned dpdPending = 0,
                            const std::string& waveform = "LTE_FDD_10M50RB")
        : instrument_(Config(dir_, std::move(params), seed, dpdPending)),
          session_(instrument_.NewSession())
    {
        Run("INST:SEL Amplifier;:CONF:REFS:CWF:FPAT 'c:/T_M/Instr/user/Waveforms/" + waveform +
            ".wv';:CONF:REFS:CWF:WRIT;:CONF:DPD:FNAM '/var/user/DpdFile1'");
        Run("POW:ACH:ACP 3;:POW:ACH:BAND:CHAN1 9MHz;:POW:ACH:BAND:ACH 9MHz;"
            ":POW:ACH:BAND:ALT1 3.84MHz;:POW:ACH:BAND:ALT2 3.84MHz;:POW:ACH:SPAC:ACH 10MHz;"
            ":POW:ACH:SPAC:ALT1 7.5MHz;:POW:ACH:SPAC:ALT2 12.5MHz;:POW:ACH:FILT:ALT1 ON;"
            ":POW:ACH:FILT:ALT2 ON");
    }
    ~AmplifierBench() { std::filesystem::remove_all(dir_); }

    std::string Run(const std::string& message)
    {
        std::string answer = session_->Execute(message).bytes;
        const std::string error = session_->Execute("SYST:ERR?").bytes;
        if (error != "0,\"No error\"\n")
            throw std::runtime_error(message + ": " + error);
        return answer;
    }
    void Set(const std::string& settings) { Run(settings); }
    Figures Measure(double levelDbm, double frequencyMHz = 1950)
    {
        char command[128];
        std::snprintf(command, sizeof command,
                      "CONF:GEN:POW:LEV %.2f;:FREQ:CENT %.1f MHz;:INIT:IMM", levelDbm,
                      frequencyMHz);
        Run(command);
        const auto acp = Numbers(Run("CALC:MARK:FUNC:POW:RES? ACP"));
        const auto evm = Numbers(Run("FETC:SUMM:EVM:ALL:AVER?"));
        const std::string gain = Run("FETC:POW:GAIN:CURR:RES?;:FETC:POW:P1DB:CURR:RES?");
        const auto g = Numbers(gain);
        return {acp.at(0), acp.at(1), acp.at(2), acp.at(4), acp.at(5), evm.at(0), g.at(0), g.at(1)};
    }
    // One DPD iteration as the block runs it: acquire, then update.
    void Update(double levelDbm, double frequencyMHz = 1950)
    {
        Measure(levelDbm, frequencyMHz);
        EXPECT_EQ(Run("CONF:DPD:UPD;:CONF:DPD:UPD:LEDS?"), "GRE\n");
    }
    Figures Linearised(double levelDbm, int updates = 3, double frequencyMHz = 1950)
    {
        for (int i = 0; i < updates; ++i)
            Update(levelDbm, frequencyMHz);
        return Measure(levelDbm, frequencyMHz);
    }

private:
    static InstrumentConfig Config(const std::string& dir, PaModelParams params, std::uint64_t seed,
                                   unsigned dpdPending)
    {
        InstrumentConfig c;
        c.storage = dir;
        c.model = std::move(params);
        c.seed = seed;
        c.dpdPendingPolls = dpdPending;
        return c;
    }
    std::string dir_ = []
    {
        std::string dir = (std::filesystem::temp_directory_path() / "sim-signal-XXXXXX").string();
        if (::mkdtemp(dir.data()) == nullptr)
            throw std::runtime_error("no temporary folder");
        return dir;
    }();
    Instrument instrument_;
    std::unique_ptr<ScpiSession> session_;
};

PaModelParams Memoryless()
{
    PaModelParams p;
    p.memoryTaps.clear();
    p.outputTaps.clear();
    p.envelopeMemory.clear();
    return p;
}
} // namespace

// The demo's operating point (LTE 10 MHz at 6.5 dBm) at each of its
// frequencies, from fresh tables: near compression before, linearised after
// three updates.
TEST(SimSignalModel, DemoOperatingPointBeforeAndAfterThreeUpdates)
{
    for (double frequency : {1920.0, 1950.0, 1980.0})
    {
        SCOPED_TRACE(frequency);
        AmplifierBench bench;
        const Figures before = bench.Measure(6.5, frequency);
        const Figures after = bench.Linearised(6.5, 3, frequency);
        for (double aclr : {before.aclrLow, before.aclrUp})
        {
            EXPECT_GE(aclr, -36.0);
            EXPECT_LE(aclr, -28.0);
        }
        for (double aclr : {after.aclrLow, after.aclrUp})
        {
            EXPECT_GE(aclr, -55.0);
            EXPECT_LE(aclr, -45.0);
        }
        EXPECT_GE(before.evm, 2.0);
        EXPECT_LE(before.evm, 6.0);
        EXPECT_LT(after.evm, 1.5);
    }
}

TEST(SimSignalModel, IndirectAndDirectLearningBothConverge)
{
    for (DpdLearning learning : {DpdLearning::Indirect, DpdLearning::Direct})
    {
        SCOPED_TRACE(learning == DpdLearning::Direct ? "direct" : "indirect");
        PaModelParams p;
        p.dpdLearning = learning;
        AmplifierBench bench(p);
        const double bare = bench.Measure(6.5).aclrLow;
        EXPECT_LT(bench.Linearised(6.5, 4).aclrLow, bare - 15.0);
    }
}

// Third-order products grow 3 dB per dB of output below compression, so
// the leakage ratio worsens about 2 dB per dB of drive.
TEST(SimSignalModel, AclrWorsensAboutTwoDbPerDbOfDriveBelowCompression)
{
    struct Case
    {
        double low, high;
    };
    for (const Case& c : {Case{-3, 0}, Case{0, 3}})
    {
        SCOPED_TRACE(c.low);
        AmplifierBench bench;
        const Figures low = bench.Measure(c.low), high = bench.Measure(c.high);
        const double slope = (high.aclrLow - low.aclrLow) / (c.high - c.low);
        EXPECT_GT(slope, 1.5);
        EXPECT_LT(slope, 2.8);
    }
}

// The predistorter linearises to the gain its peaks reach: the closer the
// average output comes to saturation, the lower that gain, and the less
// ACLR it gains, down to a few dB with the peaks at saturation.
TEST(SimSignalModel, ConvergedGainAndImprovementFallTowardsSaturation)
{
    struct Case
    {
        double level, leastImprovement, mostImprovement;
    };
    const Case cases[] = {{0, 12, 30}, {4, 12, 30}, {6.5, 12, 30}, {8.5, 10, 25}, {12, 0, 8}};
    double lastGain = 100;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.level);
        AmplifierBench bench;
        const Figures bare = bench.Measure(c.level);
        const Figures lin = bench.Linearised(c.level);
        EXPECT_LT(lin.gain, lastGain);
        lastGain = lin.gain;
        EXPECT_GT(bare.aclrLow - lin.aclrLow, c.leastImprovement);
        EXPECT_LT(bare.aclrLow - lin.aclrLow, c.mostImprovement);
    }
}

TEST(SimSignalModel, AclrAndEvmWorsenWithThePhaseExcursion)
{
    Figures last{};
    for (double phiMax : {0.0, 10.0, 30.0})
    {
        SCOPED_TRACE(phiMax);
        PaModelParams p;
        p.phaseMaxDeg = phiMax;
        AmplifierBench bench(p);
        const Figures f = bench.Measure(6.5);
        if (phiMax > 0)
        {
            EXPECT_GT(f.aclrLow, last.aclrLow + 0.3);
            EXPECT_GT(f.evm, last.evm * 1.05);
        }
        last = f;
    }
}

// The configured orders are the basis: more of them fit better, and a basis
// without the low orders is another basis. Shown on an amplifier without
// memory, where the static curve is all there is to fit.
TEST(SimSignalModel, ModelOrdersSelectTheBasis)
{
    struct Case
    {
        const char* amam;
        const char* ampm;
        double aclr = 0;
    };
    Case cases[] = {{"1-5", "0-3"}, {"1-9", "0-7"}, {"5-9", "0-7"}, {"1", "0"}};
    for (Case& c : cases)
    {
        AmplifierBench bench(Memoryless());
        bench.Set(std::string("CONF:MOD:AMAM:ORD '") + c.amam + "';:CONF:MOD:AMPM:ORD '" + c.ampm +
                  "'");
        c.aclr = bench.Linearised(8.5, 4).aclrLow;
    }
    EXPECT_LT(cases[1].aclr, cases[0].aclr - 1.0) << "1-9 beats 1-5";
    EXPECT_GT(std::fabs(cases[2].aclr - cases[1].aclr), 0.3) << "5-9 is not 1-9";
    EXPECT_GT(cases[3].aclr, cases[1].aclr + 10) << "a linear model corrects nothing";
}

TEST(SimSignalModel, MemoryDepthHelpsAgainstTheAmplifiersMemory)
{
    double aclr[2] = {};
    for (int depth : {1, 3})
    {
        PaModelParams p;
        p.dpdMemoryDepth = depth;
        AmplifierBench bench(p);
        aclr[depth == 3] = bench.Linearised(6.5).aclrLow;
    }
    EXPECT_LT(aclr[1], aclr[0] - 3.0);
}

TEST(SimSignalModel, AFitAtLowDriveCorrectsLessAtHighDriveThanAFitMadeThere)
{
    AmplifierBench lowFit, highFit;
    for (int i = 0; i < 3; ++i)
    {
        lowFit.Update(2.0);
        highFit.Update(8.5);
    }
    EXPECT_GT(lowFit.Measure(8.5).aclrLow, highFit.Measure(8.5).aclrLow + 3.0);
}

// The analyzer's noise and a capture at a new place each time: repeated
// measurements differ, by hundredths of a dB in level and tenths in ACLR.
TEST(SimSignalModel, RepeatsScatterWithinTheStatedNoise)
{
    for (int updates : {0, 3})
    {
        SCOPED_TRACE(updates);
        AmplifierBench bench;
        bench.Linearised(6.5, updates);
        std::vector<Figures> repeats;
        for (int i = 0; i < 6; ++i)
            repeats.push_back(bench.Measure(6.5));
        auto spread = [&](double Figures::*member)
        {
            double low = 1e9, high = -1e9;
            for (const Figures& f : repeats)
            {
                low = std::min(low, f.*member);
                high = std::max(high, f.*member);
            }
            return high - low;
        };
        EXPECT_GT(spread(&Figures::power), 0.0);
        EXPECT_LT(spread(&Figures::power), 0.1);
        EXPECT_GT(spread(&Figures::aclrLow), 0.0);
        EXPECT_LT(spread(&Figures::aclrLow), 1.5);
        EXPECT_LT(spread(&Figures::evm), 0.3);
    }
}

TEST(SimSignalModel, TheSameSeedRepeatsExactlyAnotherDiffers)
{
    auto run = [](std::uint64_t seed)
    {
        AmplifierBench bench({}, seed);
        std::vector<double> out;
        for (const Figures& f : {bench.Measure(6.5), bench.Linearised(6.5, 2)})
            out.insert(out.end(), {f.power, f.aclrLow, f.aclrUp, f.evm, f.gain});
        return out;
    };
    const auto first = run(7);
    EXPECT_EQ(run(7), first);
    EXPECT_NE(run(8), first);
}

TEST(SimSignalModel, MemoryMakesTheLowerAndUpperChannelsDiffer)
{
    struct Case
    {
        const char* amplifier;
        PaModelParams params;
        double least, most;
    };
    const Case cases[] = {{"with memory", PaModelParams{}, 0.7, 10},
                          {"memoryless", Memoryless(), 0, 0.5}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.amplifier);
        AmplifierBench bench(c.params);
        const Figures f = bench.Measure(6.5);
        EXPECT_GE(std::fabs(f.aclrLow - f.aclrUp), c.least);
        EXPECT_LE(std::fabs(f.aclrLow - f.aclrUp), c.most);
    }
}

TEST(SimSignalModel, GainAndCompressionDriftOverTheBand)
{
    AmplifierBench bench(Memoryless());
    const Figures low = bench.Measure(6.5, 1920), high = bench.Measure(6.5, 1980);
    EXPECT_GT(std::fabs(low.gain - high.gain), 0.05);
    EXPECT_GT(std::fabs(low.aclrLow - high.aclrLow), 0.2);
}

// High orders over a narrow range make the least squares ill-conditioned:
// the regularised fit still gives finite tables and figures.
TEST(SimSignalModel, IllConditionedFitsStayFinite)
{
    struct Case
    {
        const char* amam;
        const char* ampm;
        double rangeDb;
    };
    for (const Case& c : {Case{"1-19", "0-19", 1}, Case{"1-19", "0-19", 100}, Case{"19", "19", 1}})
    {
        SCOPED_TRACE(c.amam);
        AmplifierBench bench;
        bench.Set(std::string("CONF:MOD:AMAM:ORD '") + c.amam + "';:CONF:MOD:AMPM:ORD '" + c.ampm +
                  "';:CONF:MOD:LRAN " + std::to_string(c.rangeDb));
        const Figures f = bench.Linearised(6.5, 2);
        EXPECT_TRUE(std::isfinite(f.aclrLow));
        EXPECT_TRUE(std::isfinite(f.evm));
        EXPECT_TRUE(std::isfinite(f.power));
    }
}

// Tables fitted to one waveform do not fit another: a new waveform clears
// them, as *RST does; an update while the reference signal is red fits
// nothing and keeps them.
TEST(SimSignalModel, TablesAreClearedByAWaveformChangeAndKeptByAFailedUpdate)
{
    AmplifierBench bench;
    const double bare = bench.Measure(6.5).aclrLow;
    const double linearised = bench.Linearised(6.5).aclrLow;
    ASSERT_LT(linearised, bare - 10);
    bench.Set("CONF:REFS:CWF:FPAT 'c:/LTE_FDD_10M12RB0S.wv';:CONF:REFS:CWF:FPAT "
              "'c:/T_M/Instr/user/Waveforms/LTE_FDD_10M50RB.wv'");
    EXPECT_NEAR(bench.Measure(6.5).aclrLow, bare, 1.5) << "waveform changed, tables cleared";
    bench.Set("CONF:REFS:CWF:WRIT");
    bench.Linearised(6.5);
    bench.Set("CONF:REFS:CWF:FPAT 'c:/T_M/Instr/user/Waveforms/LTE_FDD_10M50RB.wv'");
    EXPECT_THROW(bench.Run("CONF:GEN:POW:LEV 2;:INIT:IMM;:CONF:DPD:UPD"), std::runtime_error);
    EXPECT_NEAR(bench.Measure(6.5).aclrLow, linearised, 1.5) << "the same file: tables kept";
}

// The generator plays new tables once their transfer is confirmed (the LED
// green); a transfer the block stops polling before that changes nothing.
TEST(SimSignalModel, TablesApplyWhenTheirTransferTurnsGreen)
{
    AmplifierBench bench({}, 1, 3);
    const double bare = bench.Measure(6.5).aclrLow;
    bench.Set("CONF:DPD:UPD");
    EXPECT_EQ(bench.Run("CONF:DPD:UPD:LEDS?;:CONF:DPD:UPD:LEDS?"), "YELL;YELL\n");
    EXPECT_NEAR(bench.Measure(6.5).aclrLow, bare, 1.5) << "still pending";
    EXPECT_EQ(bench.Run("CONF:DPD:UPD:LEDS?;:CONF:DPD:UPD:LEDS?"), "YELL;GRE\n");
    EXPECT_LT(bench.Measure(6.5).aclrLow, bare - 10);
}

// The extremes of the generator's range give finite figures, never NaN or
// infinities: a signal in the noise, and one deep in saturation.
TEST(SimSignalModel, ExtremeDrivesGiveFiniteFigures)
{
    for (double level : {-145.0, 30.0})
    {
        SCOPED_TRACE(level);
        AmplifierBench bench;
        const Figures f = bench.Measure(level);
        for (double v : {f.power, f.aclrLow, f.aclrUp, f.evm, f.gain})
            EXPECT_TRUE(std::isfinite(v)) << v;
    }
}

// Model parameters outside their physical range are refused at start with
// the key and the range allowed.
TEST(SimSignalModel, BadModelParametersAreRefusedWithKeyAndRange)
{
    struct Case
    {
        const char* model;
        const char* message;
    };
    const Case cases[] = {
        {"{ smoothness: -1 }", "model: smoothness -1 is outside its range 0.3 .. 20"},
        {"{ gain: -3 }", "model: gain -3 is outside its range 0 .. 60 dB"},
        {"{ memory-taps: [[0.4, 0.3], 0.1] }", "model: memory-taps 0.6 is outside its range"},
        {"{ envelope-memory: [0.2, [0, 0.4]] }", "model: envelope-memory 0.6 is outside"},
        {"{ capture-length: 0.1 }",
         "model: capture-length 0.1 is outside its range 0.5 .. 10 ms (the channel layout"},
        {"{ dpd-memory-depth: 0 }", "model: dpd-memory-depth 0 is outside its range 1 .. 8"},
        {"{ dpd-learning: sideways }", "dpd-learning 'sideways' is neither indirect nor direct"},
        {"{ memory-taps: 3 }", "memory-taps: a list of taps"},
    };
    const auto dir = std::filesystem::temp_directory_path() / "sim-model-config";
    std::filesystem::create_directories(dir);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.model);
        const auto file = dir / "model.yaml";
        std::ofstream(file) << "model: " << c.model << "\n";
        SimOptions options;
        try
        {
            LoadConfigFile(file.string(), options);
            ADD_FAILURE() << "accepted";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    std::filesystem::remove_all(dir);
}

// The trade-off moves linearity against back-off: at 100 % the linearised
// amplifier keeps more gain and output and leaks more. A narrow model range
// fits only the peaks and corrects the rest worse.
TEST(SimSignalModel, TradeOffAndModelRangeShapeTheFit)
{
    struct Case
    {
        const char* settings;
        Figures after{};
    };
    Case cases[] = {{"CONF:DPD:TRAD 0"}, {"CONF:DPD:TRAD 100"}, {"CONF:MOD:LRAN 3"}};
    for (Case& c : cases)
    {
        AmplifierBench bench;
        bench.Set(c.settings);
        c.after = bench.Linearised(6.5);
    }
    EXPECT_GT(cases[1].after.gain, cases[0].after.gain + 1.0);
    EXPECT_GT(cases[1].after.power, cases[0].after.power + 1.0);
    EXPECT_GT(cases[1].after.aclrLow, cases[0].after.aclrLow + 3.0);
    EXPECT_GT(cases[2].after.aclrLow, cases[0].after.aclrLow + 3.0);
}
