// The waveform families synthesised (OFDM, SC-FDMA, CDMA), their crest
// factor reduced, and the standard a file name belongs to.

#include "sim/signal/Stimulus.h"

#include "toolkit/text/TextHelpers.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <mutex>
#include <numbers>
#include <random>

namespace Tollmark::Varnock::Sim::Signal
{
namespace
{
// Builds the 10 ms baseband waveform of a standard and hands it out as a shared, read-only object.
// StandardOf turns a file name into a choice of kind, bandwidth and crest target, and StimulusFor
// turns that choice and a seed into samples. The samples pass through synthesis (OFDM and SC-FDMA,
// or CDMA), then ReduceCrestFactor, then Normalise, which measures the peaks and so has to come
// last. Finished stimuli stay in a map behind a mutex, the state that calls share.
constexpr double kSubcarrierHz = 15e3;
constexpr double kRollOff = 0.22;
constexpr double kWaveformSeconds = 10e-3;
constexpr int kSamplesPerChip = 16;
constexpr int kClipFilterRounds = 4;

// StandardOf tries the rows from the top, so their order matters: PUSCH stands before LTE so that
// a name holding both becomes SC-FDMA, and WCDMA before CDMA, which a WCDMA name also holds.
struct Family
{
    std::string_view nameHolds; // compared without regard to case, first match wins
    SignalKind kind;
    double chipRate;            // CDMA only
    double defaultBandwidthMHz; // when the name gives none
    double crestTargetDb;
};

// SC-FDMA uplink signals peak less than OFDM downlink ones; the code-domain
// standards less again.
constexpr Family kFamilies[] = {
    {"PUSCH", SignalKind::ScFdma, 0, 10, 7.0},
    {"LTE", SignalKind::Ofdm, 0, 10, 7.5},
    {"3GPP", SignalKind::Cdma, 3.84e6, 5, 6.5},
    {"WCDMA", SignalKind::Cdma, 3.84e6, 5, 6.5},
    {"EVDO", SignalKind::Cdma, 1.2288e6, 1.25, 5.5},
    {"CDMA", SignalKind::Cdma, 1.2288e6, 1.25, 5.0},
};

struct LteBandwidth
{
    double mhz;
    // Subcarriers without DC; it must be even, since SynthesiseOfdm puts half of them on each side
    // of DC.
    int used;
    int nativeFft;
    int oversampling;
};
constexpr LteBandwidth kLteBandwidths[] = {
    {1.4, 72, 128, 8},  {3, 180, 256, 8},   {5, 300, 512, 4},
    {10, 600, 1024, 4}, {15, 900, 1536, 4}, {20, 1200, 2048, 4},
};

bool HoldsNoCase(std::string_view text, std::string_view part)
{
    return std::search(text.begin(), text.end(), part.begin(), part.end(),
                       [](char a, char b)
                       {
                           return Tollmark::Varnock::Toolkit::Text::UpperChar(a) ==
                                  Tollmark::Varnock::Toolkit::Text::UpperChar(b);
                       }) != text.end();
}

// The bandwidth an LTE file name gives: "10M", "10MHz", "1_4M", "1.4M", "1p4M".
double BandwidthInName(std::string_view name)
{
    for (std::size_t i = 0; i < name.size(); ++i)
    {
        // A number is read from its first digit only. Without this, "110M" would fail as 110 and
        // then match as 10.
        if (!std::isdigit(static_cast<unsigned char>(name[i])) ||
            (i > 0 && std::isdigit(static_cast<unsigned char>(name[i - 1]))))
            continue;
        std::size_t j = i;
        double value = 0;
        while (j < name.size() && std::isdigit(static_cast<unsigned char>(name[j])))
            value = value * 10 + (name[j++] - '0');
        // One decimal digit is taken. "2_10M" first reads as 2.1 followed by 0, not M, so the
        // search goes on and finds 10.
        if (j + 1 < name.size() && (name[j] == '_' || name[j] == '.' || name[j] == 'p') &&
            std::isdigit(static_cast<unsigned char>(name[j + 1])))
        {
            value += (name[j + 1] - '0') / 10.0;
            j += 2;
        }
        // A number the table lacks, such as 50M, is passed over and the search continues.
        if (j < name.size() && (name[j] == 'M' || name[j] == 'm'))
            for (const LteBandwidth& b : kLteBandwidths)
                if (std::fabs(b.mhz - value) < 1e-9)
                    return value;
    }
    return 0;
}

const LteBandwidth& LteBandwidthOf(double mhz)
{
    for (const LteBandwidth& b : kLteBandwidths)
        if (std::fabs(b.mhz - mhz) < 1e-9)
            return b;
    // Index 3 is the 10 MHz row; reordering the table would change this fallback.
    return kLteBandwidths[3];
}

// Square root of a raised cosine: 1 up to 0.39 of the chip rate, exactly 0 from 0.61, and 0.707 at
// 0.5. ReduceCrestFactor relies on the exact zero to find the band edge.
double RrcResponse(double f, double chipRate)
{
    const double a = std::fabs(f) / chipRate;
    const double lo = (1 - kRollOff) / 2, hi = (1 + kRollOff) / 2;
    if (a <= lo)
        return 1;
    if (a >= hi)
        return 0;
    return std::sqrt(0.5 * (1 + std::cos(std::numbers::pi / kRollOff * (a - lo))));
}

// Signed frequency of transform bin k of n at sample rate fs.
double BinHz(std::size_t k, std::size_t n, double fs)
{
    // For even n the middle bin counts as negative: n = 4 gives 0, 1, -2, -1 times fs / 4.
    const auto signedK =
        k < (n + 1) / 2 ? static_cast<double>(k) : static_cast<double>(k) - static_cast<double>(n);
    return signedK * fs / static_cast<double>(n);
}

Complex Qpsk(std::mt19937_64& rng)
{
    const double a = std::numbers::sqrt2 / 2;
    const auto bits = rng();
    return {(bits & 1) ? a : -a, (bits & 2) ? a : -a};
}

void SynthesiseOfdm(Stimulus& s, const StandardChoice& c, std::mt19937_64& rng)
{
    const LteBandwidth& b = LteBandwidthOf(c.bandwidthMHz);
    const int n = b.nativeFft * b.oversampling;
    s.fftSize = n;
    s.sampleRateHz = n * kSubcarrierHz;
    s.channelBandwidthHz = b.mhz * 1e6;
    s.occupiedHz = b.used * kSubcarrierHz;
    for (int i = 1; i <= b.used / 2; ++i)
    {
        s.usedBins.push_back(i);
        s.usedBins.push_back(n - i);
    }
    std::sort(s.usedBins.begin(), s.usedBins.end());
    const int symbols = static_cast<int>(std::lround(kWaveformSeconds * 14000));
    Samples symbol(static_cast<std::size_t>(n));
    Samples data(static_cast<std::size_t>(b.used));
    for (int k = 0; k < symbols; ++k)
    {
        for (Complex& d : data)
            d = Qpsk(rng);
        // Fft gets lengths such as 600 here, which are no power of two. Any gain it adds drops out
        // later, as clipping and scaling work relative to the mean power.
        if (s.kind == SignalKind::ScFdma)
            Fft(data);
        // Ifft left time samples in this buffer in the previous round, so the unused bins must be
        // zeroed again.
        std::fill(symbol.begin(), symbol.end(), Complex{});
        // The sorted usedBins holds the positive frequencies first. Shifting by half the data puts
        // data[0] at the lowest frequency: for 10 MHz that is usedBins[300], bin 3796 of 4096 or
        // -4.5 MHz, and data[300] lands on bin 1.
        for (std::size_t i = 0; i < data.size(); ++i)
        {
            // DFT-spread data keeps its order over the band; OFDM's is random anyway.
            const int bin = s.usedBins[(i + data.size() / 2) % data.size()];
            symbol[static_cast<std::size_t>(bin)] = data[i];
        }
        Ifft(symbol);
        // The first of each seven symbols has the longer prefix: 320 samples against 288 for n =
        // 4096. Seven symbols then take 30720 samples, 0.5 ms at 61.44 MHz, so the 140 symbols
        // fill exactly 10 ms.
        const auto prefix = static_cast<std::size_t>((k % 7 == 0 ? 160 : 144) * n / 2048);
        s.symbolStart.push_back(s.samples.size());
        s.prefixLength.push_back(prefix);
        s.samples.insert(s.samples.end(), symbol.end() - static_cast<std::ptrdiff_t>(prefix),
                         symbol.end());
        s.samples.insert(s.samples.end(), symbol.begin(), symbol.end());
    }
}

// Works on the spectrum of the whole 10 ms, which makes the filter circular: the end of the
// waveform runs into its start without a seam when it repeats.
void SynthesiseCdma(Stimulus& s, double chipRate, std::mt19937_64& rng)
{
    s.samplesPerChip = kSamplesPerChip;
    s.sampleRateHz = chipRate * kSamplesPerChip;
    s.channelBandwidthHz = chipRate > 2e6 ? 5e6 : 1.25e6;
    s.occupiedHz = chipRate * (1 + kRollOff);
    const auto chips = static_cast<std::size_t>(std::lround(kWaveformSeconds * chipRate));
    constexpr double kCodePowersDb[] = {0, -3, -6, -6, -9, -10};
    Samples c(chips);
    for (double powerDb : kCodePowersDb)
    {
        const double a = std::pow(10.0, powerDb / 20);
        for (Complex& v : c)
            v += a * Qpsk(rng);
    }
    Fft(c);
    const std::size_t n = chips * kSamplesPerChip;
    s.samples.assign(n, Complex{});
    // Repeating the chip spectrum 16 times equals putting 15 zeros between chips. Since n is a
    // multiple of chips, k % chips is also right for the negative frequencies.
    for (std::size_t k = 0; k < n; ++k)
    {
        const double f = BinHz(k, n, s.sampleRateHz);
        const double h = RrcResponse(f, chipRate);
        if (h > 0)
            s.samples[k] = h * c[(k % chips)];
    }
    Ifft(s.samples);
}

// Clip the envelope at the target and filter the result back into the band
// the signal occupies, a few times: the usual crest-factor reduction.
void ReduceCrestFactor(Stimulus& s, double targetDb)
{
    const std::size_t n = s.samples.size();
    std::vector<double> mask(n, 0.0);
    // The mask passes the signal's own band. For 10 MHz LTE that is 7.5 kHz to 4.5075 MHz on
    // either side, half a spacing past the outermost subcarrier, with DC left out.
    for (std::size_t k = 0; k < n; ++k)
    {
        const double f = BinHz(k, n, s.sampleRateHz);
        mask[k] = s.kind == SignalKind::Cdma
                      ? (RrcResponse(f, s.occupiedHz / (1 + kRollOff)) > 0 ? 1.0 : 0.0)
                      : (std::fabs(f) <= s.occupiedHz / 2 + kSubcarrierHz / 2 &&
                                 std::fabs(f) > kSubcarrierHz / 2
                             ? 1.0
                             : 0.0);
    }
    for (int round = 0; round < kClipFilterRounds; ++round)
    {
        double power = 0;
        for (const Complex& v : s.samples)
            power += std::norm(v);
        // Measured afresh each round, because clipping and filtering change the power. A target of
        // 7.5 dB clips at 7.2 dB, 2.29 times the RMS value.
        const double limit =
            std::sqrt(power / static_cast<double>(n)) * std::pow(10.0, (targetDb - 0.3) / 20);
        for (Complex& v : s.samples)
            if (const double a = std::abs(v); a > limit)
                v *= limit / a;
        // Clipping spreads energy outside the band. Filtering removes it but lets peaks grow back,
        // so the final peaks may exceed the limit.
        Fft(s.samples);
        for (std::size_t k = 0; k < n; ++k)
            s.samples[k] *= mask[k];
        Ifft(s.samples);
    }
}

// Needs samples that are not all zero, since it divides by their mean power.
void Normalise(Stimulus& s)
{
    std::vector<double> power(s.samples.size());
    double sum = 0;
    for (std::size_t i = 0; i < power.size(); ++i)
        sum += power[i] = std::norm(s.samples[i]);
    const double mean = sum / static_cast<double>(power.size());
    const double scale = 1 / std::sqrt(mean);
    for (Complex& v : s.samples)
        v *= scale;
    // Of 614400 samples, index 614338 leaves 62 at or above it, about 0.01 %. nth_element puts no
    // smaller value behind that position, so the search for the highest peak can start there.
    auto at = power.begin() + static_cast<std::ptrdiff_t>(power.size() * 9999 / 10000);
    std::nth_element(power.begin(), at, power.end());
    s.crestDb = 10 * std::log10(*at / mean);
    s.peakDb = 10 * std::log10(*std::max_element(at, power.end()) / mean);
}
} // namespace

StandardChoice StandardOf(std::string_view path, double fallbackCrestDb)
{
    const auto cut = path.find_last_of("/\\");
    const std::string_view name = cut == std::string_view::npos ? path : path.substr(cut + 1);
    for (const Family& f : kFamilies)
        if (HoldsNoCase(name, f.nameHolds))
        {
            if (f.kind == SignalKind::Cdma)
                return {std::string(f.nameHolds), f.kind, f.defaultBandwidthMHz, f.crestTargetDb};
            const double bw = BandwidthInName(name);
            const double mhz = bw > 0 ? bw : f.defaultBandwidthMHz;
            return {std::string(f.nameHolds) + " " + std::to_string(mhz), f.kind, mhz,
                    f.crestTargetDb};
        }
    // The fallback target applies here alone; a known family brings its own.
    return {"LTE 10.0 default", SignalKind::Ofdm, 10, fallbackCrestDb};
}

// The lock is not held during synthesis, so two threads may build the same stimulus. emplace keeps
// the one stored first and returns it to both.
std::shared_ptr<const Stimulus> StimulusFor(const StandardChoice& c, std::uint64_t seed)
{
    static std::mutex mutex;
    static std::map<std::pair<std::string, std::uint64_t>, std::shared_ptr<const Stimulus>> built;
    // Kind and bandwidth are not compared separately, so c.key must already tell them apart, as in
    // "LTE 10.000000".
    const std::string key = c.key + "/" + std::to_string(c.crestTargetDb);
    {
        const std::lock_guard lock(mutex);
        if (auto it = built.find({key, seed}); it != built.end())
            return it->second;
    }
    auto s = std::make_shared<Stimulus>();
    s->kind = c.kind;
    s->standard = c.key;
    // Hashing the key in gives two standards different data for the same seed. std::hash differs
    // between standard libraries, and the waveform with it.
    std::seed_seq sequence{seed, static_cast<std::uint64_t>(std::hash<std::string>{}(key))};
    std::mt19937_64 rng(sequence);
    if (c.kind == SignalKind::Cdma)
        SynthesiseCdma(*s, c.bandwidthMHz > 2 ? 3.84e6 : 1.2288e6, rng);
    else
        SynthesiseOfdm(*s, c, rng);
    ReduceCrestFactor(*s, c.crestTargetDb);
    Normalise(*s);
    const std::lock_guard lock(mutex);
    return built.emplace(std::pair{key, seed}, std::move(s)).first->second;
}

} // namespace Tollmark::Varnock::Sim::Signal
