// A forward-mode dual number: a value and its derivative along one direction.
// The closed forms are templates over their scalar type; evaluating them on
// Dual with one input seeded gives that input's column of exact derivatives.
#pragma once
#include <cmath>

namespace routines {

struct Dual {
    double v = 0.0;  // value
    double d = 0.0;  // derivative along the seeded input

    Dual() = default;
    Dual(double value, double derivative = 0.0) : v(value), d(derivative) {}  // NOLINT: implicit from double

    friend Dual operator+(Dual a, Dual b) { return {a.v + b.v, a.d + b.d}; }
    friend Dual operator-(Dual a, Dual b) { return {a.v - b.v, a.d - b.d}; }
    friend Dual operator-(Dual a) { return {-a.v, -a.d}; }
    friend Dual operator*(Dual a, Dual b) { return {a.v * b.v, a.d * b.v + a.v * b.d}; }
    // The quotient rule as (a' - q b') / b: over b squared it overflows or
    // underflows where b does not (a phase's fractions summing to 4.7e-208
    // squared to 0, and a mixture property's derivative came out infinite).
    friend Dual operator/(Dual a, Dual b) {
        const double q = a.v / b.v;
        return {q, (a.d - q * b.d) / b.v};
    }
    Dual& operator+=(Dual b) { return *this = *this + b; }

    friend Dual exp(Dual a) {
        const double e = std::exp(a.v);
        return {e, e * a.d};
    }
    friend Dual log(Dual a) { return {std::log(a.v), a.d / a.v}; }
    friend Dual sqrt(Dual a) {
        const double r = std::sqrt(a.v);
        return {r, a.d / (2.0 * r)};
    }
    friend Dual tanh(Dual a) {
        const double t = std::tanh(a.v);
        return {t, (1.0 - t * t) * a.d};
    }
};

// The value of a scalar of either kind.
inline double ValueOf(double x) { return x; }
inline double ValueOf(const Dual& x) { return x.v; }

}  // namespace routines
