#pragma once

#include <vector>

// The length of the arm that carries each sector's label out of a pie (as a factor of its
// radius), from the sectors' shares of the pie (0 to 1) in drawing order around it. Two
// neighbouring sectors whose labels would sit less than 30° apart would have them drawn over
// each other: the second gets a longer arm, and so does the last against the first.
std::vector<double> PieLabelArms(const std::vector<double>& shares);
