// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

// The views describe their springs as designers do: a response (the period, in seconds, of
// the undamped oscillation) and a damping fraction (1 settles without overshoot, less
// overshoots). Qt Quick's SpringAnimation speaks another language, and not a continuous one:
// every 16 ms it does
//     velocity += spring * (to - value) - damping * velocity
//     value    += velocity * 0.016
// (mass 1). That step is a linear map of (value - to, velocity) with determinant 1 - damping
// and trace 2 - 0.016 * spring - damping. A continuous spring with angular frequency
// w = 2 pi / response and damping fraction z, sampled every h = 0.016 s, moves by a map whose
// eigenvalues are exp(h * (-z w +- i w sqrt(1 - z^2))). Choosing spring and damping so that
// both maps have the same eigenvalues gives, at every frame, the period and the decay of the
// spring the view asked for:
//     damping = 1 - exp(-2 z w h)
//     spring  = (2 - damping - 2 exp(-z w h) cos(w sqrt(1 - z^2) h)) / h
// (for z >= 1 the cosine becomes a hyperbolic cosine).
namespace springmotion {

constexpr double frameSeconds = 0.016;

struct Parameters {
    double spring = 0;
    double damping = 0;
};

Parameters forResponse(double response, double dampingFraction);

} // namespace springmotion

// The same conversion for QML (see Spring.qml).
class SpringMotion : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    Q_INVOKABLE double spring(double response, double dampingFraction) const
    {
        return springmotion::forResponse(response, dampingFraction).spring;
    }
    Q_INVOKABLE double damping(double response, double dampingFraction) const
    {
        return springmotion::forResponse(response, dampingFraction).damping;
    }
};
