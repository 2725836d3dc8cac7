/*
 * Turns an equation's prefix token stream into a tree, then prints, evaluates, sizes or
 * differentiates that tree. Decode comes first: it gives each operator node the number of children
 * its arity calls for, and the tree walkers index children without checking again. Variable values
 * come from a callback, so the same walk serves a map, the current values or a solver's own
 * vector. Failures travel as error text in the result, not as exceptions. Procedure equations are
 * the exception: their tokens are a plain list of variables and are never decoded.
 */
#include "host/drive/expression.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "host/drive/notation.h"

namespace driver {
namespace {

// Deeper nesting than this is treated as a malformed stream, so that a
// hostile stream cannot exhaust the stack of the recursive readers.
constexpr int kMaxDepth = 2000;

// Gives -1 for an unknown code, and also for the sum and end of list, which have no fixed count
// and which ReadOperator handles before it asks.
int Arity(int code) {
    switch (code) {
    case EOp_Negate:
    case EOp_Sqrt:
    case EOp_Abs:
    case EOp_Sqr: return 1;
    case EOp_Compare:
    case EOp_Plus:
    case EOp_Minus:
    case EOp_Times:
    case EOp_Divide: return 2;
    default: return -1;
    }
}

// UnaryInfix prints these names as function names, so changing "sqrt", "abs" or "sqr" changes the
// printed equations as well as the error messages.
const char* OpName(int code) {
    switch (code) {
    case EOp_EndList: return "end of list";
    case EOp_Negate: return "negate";
    case EOp_Compare: return "compare";
    case EOp_Plus: return "+";
    case EOp_Minus: return "-";
    case EOp_Times: return "*";
    case EOp_Divide: return "/";
    case EOp_Sqrt: return "sqrt";
    case EOp_Abs: return "abs";
    case EOp_Sqr: return "sqr";
    case EOp_Sigma: return "sum";
    default: return "?";
    }
}

std::string OpLabel(int code, std::size_t at) {
    return std::string("'") + OpName(code) + "' (code " + std::to_string(code) + ") at token " + std::to_string(at);
}

// Recursive reader in which m_pos is the next unread token and a successful Read consumes exactly
// one complete expression. The tokens +, X, *, 2, Y become the tree for X + 2 * Y. It keeps only a
// reference to the tokens, so they must outlive it.
class Decoder {
public:
    explicit Decoder(const std::vector<KZ_Token>& tokens) : m_tokens(tokens) {}

    Decoded Run() {
        Decoded d;
        if (m_tokens.empty()) {
            d.error = "empty expression";
            return d;
        }
        if (!Read(d.root, 0, "the expression")) {
            d.error = m_error;
            return d;
        }
        // A complete expression must use up the stream. For the tokens X, Y the root ends with
        // m_pos at 1, so the message says it ends at token 0 and one more follows.
        if (m_pos < m_tokens.size())
            d.error = "trailing tokens: the expression ends at token " + std::to_string(m_pos - 1) + " but " +
                      std::to_string(m_tokens.size() - m_pos) + " more token(s) follow";
        return d;
    }

private:
    bool Fail(std::string message) {
        m_error = std::move(message);
        return false;
    }

    // Reads one expression; `wanted` names what needs it, for the message.
    bool Read(ExprNode& out, int depth, const std::string& wanted) {
        // The root is at depth 0, so depth 2000 is still read and 2001 is refused. The limit also
        // bounds the recursion of the functions that later walk a decoded tree.
        if (depth > kMaxDepth) return Fail("expression nested deeper than " + std::to_string(kMaxDepth) + " levels");
        if (m_pos >= m_tokens.size())
            return Fail("too few operands: " + wanted + " needs an operand but the stream ends after " +
                        std::to_string(m_tokens.size()) + " token(s)");
        // The position is saved before advancing, because messages name the operator's own token
        // while its operands move m_pos on.
        const std::size_t at = m_pos++;
        const KZ_Token& t = m_tokens[at];
        switch (t.kind) {
        case KZ_Token::Kind::Real: out.kind = ExprNode::Kind::Real; out.real = t.real; return true;
        case KZ_Token::Kind::Integer: out.kind = ExprNode::Kind::Integer; out.integer = t.integer; return true;
        case KZ_Token::Kind::LoopIndex: out.kind = ExprNode::Kind::LoopIndex; out.integer = t.integer; return true;
        case KZ_Token::Kind::Text: out.kind = ExprNode::Kind::Text; out.text = t.text; return true;
        case KZ_Token::Kind::Variable:
            out.kind = ExprNode::Kind::Variable;
            out.var = t.var;
            out.text = t.text;
            return true;
        case KZ_Token::Kind::Op: return ReadOperator(out, t.op, at, depth);
        }
        return Fail("unknown token kind at token " + std::to_string(at));
    }

    bool ReadOperator(ExprNode& out, int code, std::size_t at, int depth) {
        // ReadSum consumes its own end of list before calling Read, so one that arrives here
        // stands where an operand is due.
        if (code == EOp_EndList) return Fail("unmatched end of list (code 0) at token " + std::to_string(at) +
                                             ": no open sum (code 44)");
        if (code == EOp_Sigma) return ReadSum(out, at, depth);
        const int arity = Arity(code);
        if (arity < 0) return Fail("unknown operator code " + std::to_string(code) + " at token " + std::to_string(at));
        out.kind = arity == 1 ? ExprNode::Kind::Unary : ExprNode::Kind::Binary;
        out.op = static_cast<EOp>(code);
        // All children are made before any is read, so the reference handed to Read stays valid
        // while the operands fill in.
        out.children.resize(static_cast<std::size_t>(arity));
        for (int i = 0; i < arity; ++i) {
            const std::string wanted = "operand " + std::to_string(i + 1) + " of " + OpLabel(code, at);
            if (!Read(out.children[static_cast<std::size_t>(i)], depth + 1, wanted)) return false;
        }
        return true;
    }

    bool ReadSum(ExprNode& out, std::size_t at, int depth) {
        out.kind = ExprNode::Kind::Sum;
        out.op = EOp_Sigma;
        // A sum carries no term count; it reads terms until the end of list. A sum closed at once
        // has no children, prints as sum() and evaluates to 0.
        for (;;) {
            if (m_pos >= m_tokens.size())
                return Fail("sum (code 44) at token " + std::to_string(at) + " is not closed by an end of list (code 0)");
            const KZ_Token& t = m_tokens[m_pos];
            if (t.kind == KZ_Token::Kind::Op && t.op == EOp_EndList) {
                ++m_pos;
                return true;
            }
            out.children.emplace_back();
            if (!Read(out.children.back(), depth + 1, "term " + std::to_string(out.children.size()) + " of " +
                                                           OpLabel(EOp_Sigma, at)))
                return false;
        }
    }

    const std::vector<KZ_Token>& m_tokens;
    std::size_t m_pos = 0;
    std::string m_error;
};

// Precedence for printing: higher binds tighter.
int Precedence(const ExprNode& n) {
    // Constants, variables, sums and function calls rank 5 because they print as closed units;
    // only a negation, at 4, is an open unary form.
    switch (n.kind) {
    case ExprNode::Kind::Binary:
        switch (n.op) {
        case EOp_Compare: return 1;
        case EOp_Plus:
        case EOp_Minus: return 2;
        default: return 3;
        }
    case ExprNode::Kind::Unary: return n.op == EOp_Negate ? 4 : 5;
    default: return 5;
    }
}

bool IsNegativeConstant(const ExprNode& n) {
    // signbit also catches -0.0, which prints with a minus sign but is not less than zero.
    return (n.kind == ExprNode::Kind::Real && std::signbit(n.real)) ||
           (n.kind == ExprNode::Kind::Integer && n.integer < 0);
}

std::string Wrapped(const ExprNode& child, bool parens) {
    return parens ? "(" + Infix(child) + ")" : Infix(child);
}

// The left operand is wrapped only when it binds looser, so (A - B) - C prints as A - B - C. A
// negative constant on the right is wrapped to keep two signs apart, as in X - (-2.0).
std::string BinaryInfix(const ExprNode& n) {
    const int p = Precedence(n);
    const ExprNode& l = n.children[0];
    const ExprNode& r = n.children[1];
    const char* symbol = n.op == EOp_Compare ? " < " : n.op == EOp_Plus ? " + " : n.op == EOp_Minus ? " - "
                                                     : n.op == EOp_Times ? " * " : " / ";
    // The tree is printed as emitted: a right operand of equal precedence
    // keeps its parentheses, so "X + (B - A)" stays as written.
    return Wrapped(l, Precedence(l) < p) + symbol + Wrapped(r, Precedence(r) <= p || IsNegativeConstant(r));
}

std::string UnaryInfix(const ExprNode& n) {
    const ExprNode& c = n.children[0];
    // Anything below rank 5 is wrapped, including another negation, so a double negation prints as
    // -(-X) and not --X.
    if (n.op == EOp_Negate) return "-" + Wrapped(c, Precedence(c) < 5 || IsNegativeConstant(c));
    return std::string(OpName(n.op)) + "(" + Infix(c) + ")";
}

Evaluation Failed(std::string message) {
    Evaluation e;
    e.error = std::move(message);
    return e;
}

Evaluation Valued(double v) {
    Evaluation e;
    e.value = v;
    return e;
}

// The default case is division, so callers must pass only binary operators. A zero divisor is no
// error here: the result is an infinity or NaN.
double Apply(EOp op, double a, double b) {
    switch (op) {
    case EOp_Compare: return a < b ? 1.0 : 0.0;
    case EOp_Plus: return a + b;
    case EOp_Minus: return a - b;
    case EOp_Times: return a * b;
    default: return a / b;
    }
}

// The default case is the square. The root of a negative number gives NaN, not a failed
// evaluation.
double Apply(EOp op, double a) {
    switch (op) {
    case EOp_Negate: return -a;
    case EOp_Sqrt: return std::sqrt(a);
    case EOp_Abs: return std::fabs(a);
    default: return a * a;
    }
}

Differentiated DualFailed(std::string message) {
    Differentiated d;
    d.error = std::move(message);
    return d;
}

// d(op a) = factor * da
double UnaryFactor(EOp op, double a) {
    switch (op) {
    case EOp_Negate: return -1.0;
    case EOp_Sqrt: return 0.5 / std::sqrt(a);
    // The absolute value has no derivative at zero; 0 is used there.
    case EOp_Abs: return a > 0.0 ? 1.0 : a < 0.0 ? -1.0 : 0.0;
    default: return 2.0 * a;
    }
}

// Reverse-mode differentiation: one pass records every node's value (nodes
// numbered in prefix order, with the size of each one's subtree), a second
// pass carries each node's adjoint down to its operands. Both passes cost
// one visit per node, whatever the number of variables.
class Adjoints {
public:
    Adjoints(const VariableValue& value, const VariableColumn& column, std::size_t columns)
        : m_value(value), m_column(column), m_gradient(columns, 0.0) {}

    // Good for one run only: Record appends to the value and size lists, and the gradient is moved
    // out at the end. Carry reads both lists, so Record must have succeeded first.
    Differentiated Run(const ExprNode& root) {
        Differentiated d;
        if (!Record(root)) return DualFailed(m_error);
        std::size_t at = 0;
        // The seed 1.0 is the derivative of the root with respect to itself.
        Carry(root, at, 1.0);
        d.value = m_values[0];
        d.gradient = std::move(m_gradient);
        return d;
    }

private:
    // Values in prefix order; false with m_error set when one has none.
    bool Record(const ExprNode& n) {
        // The node takes its slot before its operands do, which gives prefix numbering. The slot
        // is kept as an index because the recursion may reallocate the vectors.
        const std::size_t at = m_values.size();
        m_values.push_back(0.0);
        m_sizes.push_back(1);
        double v = 0.0;
        switch (n.kind) {
        case ExprNode::Kind::Real: v = n.real; break;
        case ExprNode::Kind::Integer:
        case ExprNode::Kind::LoopIndex: v = n.integer; break;
        case ExprNode::Kind::Text: m_error = "text operand \"" + n.text + "\" has no numeric value"; return false;
        case ExprNode::Kind::Variable: {
            std::optional<double> value = n.var ? m_value(*n.var) : std::nullopt;
            if (!value) {
                m_error = "no value for variable " + Infix(n);
                return false;
            }
            v = *value;
            break;
        }
        case ExprNode::Kind::Unary:
        case ExprNode::Kind::Binary:
        case ExprNode::Kind::Sum: {
            std::vector<double> operands;
            for (const ExprNode& c : n.children) {
                const std::size_t child = m_values.size();
                if (!Record(c)) return false;
                operands.push_back(m_values[child]);
            }
            v = n.kind == ExprNode::Kind::Unary    ? Apply(n.op, operands[0])
                : n.kind == ExprNode::Kind::Binary ? Apply(n.op, operands[0], operands[1])
                                                   : Total(operands);
            break;
        }
        }
        m_values[at] = v;
        // Everything appended since the node's own slot is its subtree. For X * Y + 2 the sizes in
        // prefix order are 5, 3, 1, 1, 1.
        m_sizes[at] = m_values.size() - at;
        return true;
    }

    static double Total(const std::vector<double>& terms) {
        double total = 0.0;
        for (double t : terms) total += t;
        return total;
    }

    // Adds `adjoint` times the node's derivatives to the gradient; `at` is
    // the node's number and ends past its subtree.
    void Carry(const ExprNode& n, std::size_t& at, double adjoint) {
        const std::size_t self = at++;
        switch (n.kind) {
        case ExprNode::Kind::Variable: {
            // Contributions add up when a variable occurs more than once: X * X at X = 3 collects
            // 3 + 3 = 6. A column outside the gradient, such as a negative one, is skipped, so
            // that variable counts as a constant.
            const int c = m_column(*n.var);
            if (c >= 0 && static_cast<std::size_t>(c) < m_gradient.size()) m_gradient[static_cast<std::size_t>(c)] += adjoint;
            break;
        }
        case ExprNode::Kind::Unary: Carry(n.children[0], at, adjoint * UnaryFactor(n.op, m_values[self + 1])); break;
        case ExprNode::Kind::Binary: {
            // The first operand is numbered directly after the node and the second follows the
            // first one's whole subtree. For X * Y + 2 the root is 0, its operands are 1 and 1 + 3
            // = 4.
            const double x = m_values[self + 1], y = m_values[self + 1 + m_sizes[self + 1]];
            double dx = 0.0, dy = 0.0;
            switch (n.op) {
            // A comparison is a step, flat on either side, so it passes no derivative to its
            // operands.
            case EOp_Compare: break;
            case EOp_Plus: dx = 1.0, dy = 1.0; break;
            case EOp_Minus: dx = 1.0, dy = -1.0; break;
            case EOp_Times: dx = y, dy = x; break;
            // For x = 6 and y = 2 the factors are 0.5 and -6 / 4 = -1.5.
            default: dx = 1.0 / y, dy = -x / (y * y); break;
            }
            Carry(n.children[0], at, adjoint * dx);
            Carry(n.children[1], at, adjoint * dy);
            break;
        }
        case ExprNode::Kind::Sum:
            for (const ExprNode& c : n.children) Carry(c, at, adjoint);
            break;
        default: break;
        }
        // Sets the cursor past the whole subtree, where the next sibling starts.
        at = self + m_sizes[self];
    }

    const VariableValue& m_value;
    const VariableColumn& m_column;
    std::vector<double> m_gradient;
    std::vector<double> m_values;
    std::vector<std::size_t> m_sizes;
    std::string m_error;
};

}  // namespace

Differentiated Differentiate(const ExprNode& n, const VariableValue& value, const VariableColumn& column,
                             std::size_t columns) {
    return Adjoints(value, column, columns).Run(n);
}

Decoded Decode(const std::vector<KZ_Token>& tokens) { return Decoder(tokens).Run(); }

std::string FormatReal(double value) {
    char buf[64];
    // Without a precision, to_chars writes the shortest text that reads back as the same double.
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    std::string s(buf, res.ptr);
    // A whole number such as 2 gets ".0" so that it cannot be taken for an integer. The letters n
    // and i keep the suffix off nan and inf.
    if (s.find_first_of(".eEni") == std::string::npos) s += ".0";
    return s;
}

std::string InUnit(const std::string& value, const KZ_VarParam& v) {
    const std::string unit = v.Unit();
    return unit.empty() ? value : value + " " + unit;
}

// Counts significant digits, not decimals: 0.1 + 0.2 at 12 digits gives 0.3, where FormatReal
// would show the rounding error.
std::string RoundedReal(double value, int digits) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*g", digits, value);
    std::string s(buf);
    if (s.find_first_of(".eEni") == std::string::npos) s += ".0";
    return s;
}

std::string TypedReal(double value) { return RoundedReal(value, 12); }

std::string Infix(const ExprNode& n) {
    switch (n.kind) {
    case ExprNode::Kind::Real: return FormatReal(n.real);
    case ExprNode::Kind::Integer: return std::to_string(n.integer);
    case ExprNode::Kind::LoopIndex: return "#" + std::to_string(n.integer);
    case ExprNode::Kind::Variable: return n.text.empty() ? "<unnamed>" : n.text;
    case ExprNode::Kind::Text: return "\"" + n.text + "\"";
    case ExprNode::Kind::Unary: return UnaryInfix(n);
    case ExprNode::Kind::Binary: return BinaryInfix(n);
    case ExprNode::Kind::Sum: {
        std::string s = "sum(";
        for (std::size_t i = 0; i < n.children.size(); ++i) s += (i ? ", " : "") + Infix(n.children[i]);
        return s + ")";
    }
    }
    return "?";
}

// Follows the same rules as Adjoints::Record, so a change to one belongs in the other. Operands
// are taken left to right and the first failure is returned unchanged.
Evaluation Evaluate(const ExprNode& n, const VariableValue& value) {
    switch (n.kind) {
    case ExprNode::Kind::Real: return Valued(n.real);
    case ExprNode::Kind::Integer:
    case ExprNode::Kind::LoopIndex: return Valued(n.integer);
    case ExprNode::Kind::Text: return Failed("text operand \"" + n.text + "\" has no numeric value");
    case ExprNode::Kind::Variable: {
        // A node without a variable object counts as having no value, and the callback is not
        // asked.
        std::optional<double> v = n.var ? value(*n.var) : std::nullopt;
        if (!v) return Failed("no value for variable " + Infix(n));
        return Valued(*v);
    }
    case ExprNode::Kind::Unary: {
        Evaluation a = Evaluate(n.children[0], value);
        return a.ok() ? Valued(Apply(n.op, a.value)) : a;
    }
    case ExprNode::Kind::Binary: {
        Evaluation a = Evaluate(n.children[0], value);
        if (!a.ok()) return a;
        Evaluation b = Evaluate(n.children[1], value);
        return b.ok() ? Valued(Apply(n.op, a.value, b.value)) : b;
    }
    case ExprNode::Kind::Sum: {
        double total = 0.0;
        for (const ExprNode& c : n.children) {
            Evaluation e = Evaluate(c, value);
            if (!e.ok()) return e;
            total += e.value;
        }
        return Valued(total);
    }
    }
    return Failed("unknown node");
}

namespace {
// The value of an expression beside the magnitude of what went into it, before terms cancel: 1000
// - 999 has value 1 but size 1999.
struct Sized {
    double value, size;
};
Sized SizeOf(const ExprNode& n, const VariableValue& value) {
    switch (n.kind) {
    case ExprNode::Kind::Real: return {n.real, std::fabs(n.real)};
    case ExprNode::Kind::Integer:
    case ExprNode::Kind::LoopIndex: return {double(n.integer), std::fabs(double(n.integer))};
    // NaN stands for a missing value instead of an error text; arithmetic carries it upwards and
    // TermSize turns it into 0.
    case ExprNode::Kind::Text: return {NAN, NAN};
    case ExprNode::Kind::Variable: {
        const std::optional<double> v = n.var ? value(*n.var) : std::nullopt;
        return v ? Sized{*v, std::fabs(*v)} : Sized{NAN, NAN};
    }
    case ExprNode::Kind::Unary: {
        const Sized a = SizeOf(n.children[0], value);
        const double v = Apply(n.op, a.value);
        // Changing the sign leaves the magnitude alone, so abs(1000 - 999) keeps size 1999. A
        // square root instead takes the size of its result.
        if (n.op == EOp_Negate || n.op == EOp_Abs) return {v, a.size};
        return {v, n.op == EOp_Sqr ? a.size * a.size : std::fabs(v)};
    }
    case ExprNode::Kind::Binary: {
        const Sized a = SizeOf(n.children[0], value), b = SizeOf(n.children[1], value);
        const double v = Apply(n.op, a.value, b.value);
        switch (n.op) {
        case EOp_Plus:
        case EOp_Minus: return {v, a.size + b.size};
        case EOp_Times: return {v, a.size * b.size};
        // Divides by the denominator's value, not its size: (10 - 4) / 2 has size 14 / 2 = 7 and
        // value 3.
        case EOp_Divide: return {v, a.size / std::fabs(b.value)};
        default: return {v, std::fabs(v)};
        }
    }
    case ExprNode::Kind::Sum: {
        Sized total{0.0, 0.0};
        for (const ExprNode& c : n.children) {
            const Sized t = SizeOf(c, value);
            total.value += t.value;
            total.size += t.size;
        }
        return total;
    }
    }
    return {NAN, NAN};
}
}  // namespace

double TermSize(const ExprNode& node, const VariableValue& value) {
    const double size = SizeOf(node, value).size;
    // A result of 0 can therefore mean that the size could not be computed, not only that the
    // terms are zero.
    return std::isfinite(size) ? size : 0.0;
}

Evaluation Evaluate(const ExprNode& node, const std::map<const KZ_VarParam*, double>& values) {
    return Evaluate(node, [&](const KZ_VarParam& v) -> std::optional<double> {
        // Variables are matched by address, so the map must be keyed by the same objects that the
        // tree points to.
        auto it = values.find(&v);
        if (it == values.end()) return std::nullopt;
        return it->second;
    });
}

Evaluation EvaluateAtCurrent(const ExprNode& node) {
    // The callback supplies a number for whichever variable it is given, so only text operands and
    // nodes without a variable object fail here.
    return Evaluate(node, [](const KZ_VarParam& v) -> std::optional<double> { return v.Real(); });
}

std::string EquationName(const KZ_EquationType& eq) { return eq.name + eq.qualifier; }

// An empty result means the operands are usable. Operand numbers in the message count from 0.
std::string ProcedureOperandsError(const KZ_EquationType& eq) {
    if (eq.tokens.empty()) return "procedure equation without operands (its output variable is missing)";
    for (std::size_t i = 0; i < eq.tokens.size(); ++i)
        if (eq.tokens[i].kind != KZ_Token::Kind::Variable)
            return "procedure equation operand " + std::to_string(i) + " is not a variable";
    return {};
}

std::string EquationForm(const KZ_EquationType& eq) {
    // The operand list is not a prefix expression: decoding X, Y would stop after X and report
    // trailing tokens.
    if (eq.IsProcedureEquation()) {
        if (std::string err = ProcedureOperandsError(eq); !err.empty()) return "<malformed: " + err + ">";
        // The wrapper class names what the call computes.
        const auto* call = dynamic_cast<const KZ_ProcedureEquationType*>(&eq);
        // If the equation is of another class or has no procedure object, the form falls back to a
        // plain "proc(".
        std::string s = call && call->procedure ? "proc " + ProcedureClassName(*call->procedure) + "(" : "proc(";
        for (std::size_t i = 0; i < eq.tokens.size(); ++i) s += (i ? ", " : "") + eq.tokens[i].text;
        return s + ")";
    }
    Decoded d = Decode(eq.tokens);
    return d.ok() ? Infix(d.root) : "<malformed: " + d.error + ">";
}

}  // namespace driver
