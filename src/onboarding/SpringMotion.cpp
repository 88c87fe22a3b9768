// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "onboarding/SpringMotion.h"

#include <cmath>
#include <numbers>

namespace springmotion {

Parameters forResponse(double response, double dampingFraction)
{
    if (response <= 0)
        return {};
    const double h = frameSeconds;
    const double w = 2 * std::numbers::pi / response;
    const double z = std::max(0.0, dampingFraction);
    const double decay = std::exp(-z * w * h);
    const double q = 1 - z * z;
    // The sum of the two eigenvalues: 2 decay cos(wd h), or cosh past critical damping.
    const double sum = q >= 0 ? 2 * decay * std::cos(w * std::sqrt(q) * h)
                              : 2 * decay * std::cosh(w * std::sqrt(-q) * h);
    Parameters p;
    p.damping = 1 - decay * decay;
    p.spring = (2 - p.damping - sum) / h;
    return p;
}

} // namespace springmotion
