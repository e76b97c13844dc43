#pragma once
// The generator's digital predistortion as the amplifier application fits it.
//
// An update ("CONF:DPD:UPD") fits the amplifier's inverse from the last
// acquisition of the amplifier channel (indirect learning) and hands the
// tables to the generator. Each fit shrinks the residual non-linearity r the
// acquisition was made with towards the floor the model allows:
//
//   r' = floor + (r - floor) * K,  K = 0.35 per update
//
// separately for AM/AM and AM/PM. The floor is set by the model's highest
// polynomial order N (from "CONF:MOD:AMAM:ORD", "CONF:MOD:AMPM:ORD"), the
// modelling range R ("CONF:MOD:LRAN", dB) and the trade-off T between
// linearity and efficiency ("CONF:DPD:TRAD", %):
//
//   AM/AM: f = 0.6^((N - 1) / 2),  AM/PM: f = 0.6^(N / 2)
//   floor  = min(1, f * sqrt(R / 30)) + (1 - min(1, f * sqrt(R / 30))) * T / 200
//
// so the default orders "1-9" and "0-7" over 30 dB leave 13 % and 17 %, a
// linear AM/AM model ("1") or a phase model of order 0 corrects nothing, and
// a fit from the same acquisition gives the same tables again. With the
// defaults, ACLR improves by about 7, 12, 15 and 16 dB after one to four
// updates (EVM by a factor of up to 6), and then stops improving.

#include "sim/model/PaModel.h"

#include <optional>
#include <string>
#include <utility>

namespace analyzer_sim
{

struct DpdFit
{
    std::string amamOrder = "1-9";
    std::string ampmOrder = "0-7";
    double rangeDb = 30.0;
    double tradeoffPct = 0.0;
};

class DpdModel
{
public:
    static constexpr double kConvergence = 0.35;

    static constexpr int kMaxOrder = 19;

    // The lowest and highest order of an order text "N" or "A-B" (A <= B <=
    // 19); nullopt when it is none.
    static std::optional<std::pair<int, int>> parseOrder(const std::string& order);
    static Linearisation floor(const DpdFit& fit);
    static Linearisation update(const Linearisation& measuredWith, const DpdFit& fit);
};

} // namespace analyzer_sim
