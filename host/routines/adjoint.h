// A reverse-mode scalar: every operation on Adjoint values records a node on
// the tape of the evaluation in progress (its operands and the partial
// derivatives with respect to them); one backward sweep from an output then
// gives that output's derivatives with respect to every input at once. A
// routine with few outputs and many inputs (a mixture property over the
// components) is differentiated in time proportional to one evaluation,
// where the forward mode (dual.h) needs one evaluation per input.
#pragma once
#include <cmath>
#include <cstddef>
#include <vector>

namespace routines {

class Tape {
public:
    static constexpr std::size_t kConstant = static_cast<std::size_t>(-1);
    struct Node {
        std::size_t a, b;  // operands' nodes, or kConstant
        double da, db;     // partial derivatives with respect to them
    };
    std::size_t Push(std::size_t a, double da, std::size_t b = kConstant, double db = 0.0) {
        m_nodes.push_back({a, b, da, db});
        return m_nodes.size() - 1;
    }
    std::size_t Size() const { return m_nodes.size(); }
    void Reserve(std::size_t nodes) { m_nodes.reserve(nodes); }
    // d node `output` / d node i for every node i (the inputs first).
    std::vector<double> Gradient(std::size_t output) const {
        std::vector<double> adjoint;
        Gradient(output, adjoint);
        return adjoint;
    }
    // The same into `adjoint`, whose storage serves again for each output.
    void Gradient(std::size_t output, std::vector<double>& adjoint) const {
        adjoint.assign(m_nodes.size(), 0.0);
        if (output == kConstant) return;
        adjoint[output] = 1.0;
        for (std::size_t i = output + 1; i-- > 0;) {
            const double w = adjoint[i];
            if (w == 0.0) continue;
            const Node& n = m_nodes[i];
            if (n.a != kConstant) adjoint[n.a] += n.da * w;
            if (n.b != kConstant) adjoint[n.b] += n.db * w;
        }
    }
    // The tape operations record on while an evaluation is differentiated.
    // Not thread_local: the routine libraries are unloaded again, and a
    // thread-local block of an unloaded library faults the leak checker's
    // scan at exit; the host calls one routine at a time.
    static Tape*& Current() {
        static Tape* tape = nullptr;
        return tape;
    }

private:
    std::vector<Node> m_nodes;
};

struct Adjoint {
    double v = 0.0;
    std::size_t node = Tape::kConstant;

    Adjoint() = default;
    Adjoint(double value) : v(value) {}  // NOLINT: implicit from double, a constant
    Adjoint(double value, std::size_t n) : v(value), node(n) {}

    // A variable of its own: an input.
    static Adjoint Input(double value) { return {value, Tape::Current()->Push(Tape::kConstant, 0.0)}; }

    friend Adjoint Unary(double value, const Adjoint& a, double da) {
        if (a.node == Tape::kConstant) return Adjoint(value);
        return {value, Tape::Current()->Push(a.node, da)};
    }
    friend Adjoint Binary(double value, const Adjoint& a, double da, const Adjoint& b, double db) {
        if (a.node == Tape::kConstant && b.node == Tape::kConstant) return Adjoint(value);
        return {value, Tape::Current()->Push(a.node, da, b.node, db)};
    }

    friend Adjoint operator+(const Adjoint& a, const Adjoint& b) { return Binary(a.v + b.v, a, 1.0, b, 1.0); }
    friend Adjoint operator-(const Adjoint& a, const Adjoint& b) { return Binary(a.v - b.v, a, 1.0, b, -1.0); }
    friend Adjoint operator-(const Adjoint& a) { return Unary(-a.v, a, -1.0); }
    friend Adjoint operator*(const Adjoint& a, const Adjoint& b) { return Binary(a.v * b.v, a, b.v, b, a.v); }
    // The quotient's slope in b as -q / b: over b squared it overflows or
    // underflows where b does not (Dual's operator/).
    friend Adjoint operator/(const Adjoint& a, const Adjoint& b) {
        const double q = a.v / b.v;
        return Binary(q, a, 1.0 / b.v, b, -q / b.v);
    }
    Adjoint& operator+=(const Adjoint& b) { return *this = *this + b; }

    friend Adjoint exp(const Adjoint& a) {
        const double e = std::exp(a.v);
        return Unary(e, a, e);
    }
    friend Adjoint log(const Adjoint& a) { return Unary(std::log(a.v), a, 1.0 / a.v); }
    friend Adjoint sqrt(const Adjoint& a) {
        const double r = std::sqrt(a.v);
        return Unary(r, a, 1.0 / (2.0 * r));
    }
    friend Adjoint tanh(const Adjoint& a) {
        const double t = std::tanh(a.v);
        return Unary(t, a, 1.0 - t * t);
    }
};

inline double ValueOf(const Adjoint& x) { return x.v; }

}  // namespace routines
