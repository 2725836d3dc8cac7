// Phase equilibrium worked out from the component data alone, apart from
// the stand-in routines' closed forms: the tests hold the routines and the
// models that combine them against these. Raoult's law on each component's
// vapour pressure Psat = exp(B (1/Tb - 1/Tabs)) bar; the free water is pure
// water at its own vapour pressure 1.01325 exp(4900 (1/373.15 - 1/Tabs)) bar.
#pragma once
#include <cmath>
#include <cstddef>
#include <functional>
#include <span>
#include <vector>

#include "host/routines/closed_forms.h"

namespace reference {

using Data = std::span<const routines::closed::Component>;

inline double Kelvin(double celsius) { return celsius + 273.15; }

inline double SaturationPressure(const routines::closed::Component& c, double T) {
    return std::exp(c.b * (1.0 / c.tb - 1.0 / Kelvin(T)));
}

// Water between vapour and liquid 1 (WATER's own Raoult K-value) and between
// vapour and the free water.
inline double LiquidWaterK(double T, double P) {
    return SaturationPressure(routines::closed::ComponentNamed("WATER"), T) / P;
}
inline double FreeWaterK(double T, double P) { return 1.01325 * std::exp(4900.0 * (1.0 / 373.15 - 1.0 / Kelvin(T))) / P; }

// Liquid 1's water fraction beside pure free water: y = K1W x1 = K2W * 1.
inline double WaterInLiquid1(double T, double P) { return FreeWaterK(T, P) / LiquidWaterK(T, P); }

// The root of f, rising or falling, in [lo, hi] by halving.
inline double Root(double lo, double hi, const std::function<double(double)>& f) {
    const bool rising = f(hi) > f(lo);
    for (int i = 0; i < 200 && hi - lo > 1e-13 * (1.0 + std::fabs(lo)); ++i) {
        const double mid = 0.5 * (lo + hi);
        ((f(mid) < 0.0) == rising ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

// Dew point at P: sum z_i P / Psat_i(T) = 1; bubble point: sum z_i Psat_i(T) / P = 1.
inline double DewPoint(double P, std::span<const double> z, Data c) {
    return Root(-200.0, 1000.0, [&](double T) {
        double s = 0.0;
        for (std::size_t i = 0; i < z.size(); ++i) s += z[i] * P / SaturationPressure(c[i], T);
        return s - 1.0;
    });
}
inline double BubblePoint(double P, std::span<const double> z, Data c) {
    return Root(-200.0, 1000.0, [&](double T) {
        double s = 0.0;
        for (std::size_t i = 0; i < z.size(); ++i) s += z[i] * SaturationPressure(c[i], T) / P;
        return s - 1.0;
    });
}

// The vapour fraction of the feed at T, P (Rachford-Rice), 0 below the
// bubble point and 1 above the dew point.
inline double VapourFraction(double T, double P, std::span<const double> z, Data c) {
    const auto rr = [&](double v) {
        double s = 0.0;
        for (std::size_t i = 0; i < z.size(); ++i) {
            const double k = SaturationPressure(c[i], T) / P;
            s += z[i] * (k - 1.0) / (1.0 + v * (k - 1.0));
        }
        return s;
    };
    if (rr(0.0) <= 0.0) return 0.0;
    if (rr(1.0) >= 0.0) return 1.0;
    return Root(0.0, 1.0, rr);
}

}  // namespace reference
