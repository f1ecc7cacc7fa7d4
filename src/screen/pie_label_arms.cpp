#include "screen/pie_label_arms.h"

#include <cstddef>

namespace {

constexpr double kShortArm = 0.08;
constexpr double kMiddleArm = 0.22;
constexpr double kLongArm = 0.36;
// Two labels sit at their sectors' middles, so they are less than 30° apart when the two
// sectors together span less than 60°.
constexpr double kCloseShares = 60.0 / 360.0;

} // namespace

std::vector<double> PieLabelArms(const std::vector<double>& shares)
{
    const std::size_t n = shares.size();
    const auto close = [&](std::size_t a, std::size_t b) { return shares[a] + shares[b] < kCloseShares; };
    std::vector<double> arms(n, kShortArm);
    for (std::size_t k = 1; k < n; ++k)
        if (close(k - 1, k) && arms[k - 1] == kShortArm)
            arms[k] = kLongArm;
    // The last sector also meets the first, across the top.
    if (n > 2 && close(n - 1, 0) && arms[n - 1] == arms[0])
        arms[n - 1] =
            arms[n - 1] == kShortArm && !(close(n - 2, n - 1) && arms[n - 2] == kLongArm) ? kLongArm : kMiddleArm;
    return arms;
}
