// Emitted equations as the host reads them: a token stream decoded into a
// tree, printed in infix form and evaluated at given variable values.
//
// Grammar of one stream (prefix order):
//   expr := operand | unary expr | binary expr expr | 44 expr* 0
//   unary: 1 (negate), 35 (sqrt), 39 (abs), 40 (sqr)
//   binary: 10 (compare), 19 (+), 20 (-), 21 (*), 22 (/)
// Code 10 is read as "left < right", 1 when it holds and 0 otherwise: its one
// use tests |SOLMODE - 1| against a tolerance, and its first branch is the
// one that holds when SOLMODE is 1.
#pragma once
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/ruvuvu/model.h"

namespace driver {

struct ExprNode {
    enum class Kind { Real, Integer, Variable, LoopIndex, Text, Unary, Binary, Sum };
    Kind kind = Kind::Real;
    EOp op = EOp_EndList;  // Unary, Binary
    double real = 0.0;
    int integer = 0;  // Integer, LoopIndex
    const KZ_VarParam* var = nullptr;
    std::string text;  // a variable's full name, a text operand
    std::vector<ExprNode> children;
};

// A decoded stream: the tree, or the reason the stream is malformed.
struct Decoded {
    ExprNode root;
    std::string error;
    bool ok() const { return error.empty(); }
};

Decoded Decode(const std::vector<KZ_Token>& tokens);

// Infix form, e.g. "RHOM - MW / RHO", "0.5 * (A + sqrt(sqr(A) + TOL))",
// "sum(X(A), X(B)) - 1". Real constants always show as reals (1000.0, 1e-05),
// integer constants as integers (1000); a loop index as #<element>.
std::string Infix(const ExprNode& node);
// The shortest text that reads back as the same double, marked as a real.
std::string FormatReal(double value);
// A value as printed, followed by the variable's unit when its type has one
// ("200000.0 bar"): a value in the wrong unit shows as such.
std::string InUnit(const std::string& value, const KZ_VarParam& v);

// A computed value to `digits` significant digits, marked as a real: the
// last digits of a converged value carry no meaning.
std::string RoundedReal(double value, int digits);

// A computed value offered to the user to type, or told as what values
// sum to: to 12 significant digits, as a solve prints its answers (a sum
// of 0.2, 0.3 and 0.2 is 0.7, not 0.7000000000000001).
std::string TypedReal(double value);

// A variable's value, or nothing when it has none.
using VariableValue = std::function<std::optional<double>(const KZ_VarParam&)>;

struct Evaluation {
    double value = 0.0;
    std::string error;
    bool ok() const { return error.empty(); }
};

Evaluation Evaluate(const ExprNode& node, const VariableValue& value);
Evaluation Evaluate(const ExprNode& node, const std::map<const KZ_VarParam*, double>& values);
// At the variables' current values.
Evaluation EvaluateAtCurrent(const ExprNode& node);
// The size of an expression's terms at `value`: what its rounding scales
// with. A sum or difference adds its terms' sizes (X - Y with X and Y near
// 1e5 is of size 2e5 however small its value), a product multiplies them,
// a quotient divides by the denominator's value; a function's size is that
// of its value (of its argument's size squared for sqr). 0 where the
// expression cannot be evaluated.
double TermSize(const ExprNode& node, const VariableValue& value);

// Value and first derivatives of an expression, by reverse-mode
// differentiation of the decoded tree (cost linear in its size, whatever
// the number of variables). `column` gives a variable's place
// among the derivatives, or -1 for one held constant. Derivatives follow the
// operators: the comparison is piecewise constant (derivative 0), abs has
// derivative 0 at 0; sqrt at 0 and division by 0 give what IEEE arithmetic
// gives, and the caller tests for finite results.
using VariableColumn = std::function<int(const KZ_VarParam&)>;

struct Differentiated {
    double value = 0.0;
    std::vector<double> gradient;  // `columns` entries
    std::string error;
    bool ok() const { return error.empty(); }
};

Differentiated Differentiate(const ExprNode& node, const VariableValue& value, const VariableColumn& column,
                             std::size_t columns);

// Equations as printed: "NAME: infix" for an explicit equation,
// "NAME[q]: proc CLASS(OUT, IN, ...)" for a procedure equation (the wrapper
// class, when the equation has its procedure), and the decode
// error in place of the form when a stream is malformed.
std::string EquationName(const KZ_EquationType& eq);
std::string EquationForm(const KZ_EquationType& eq);
// A procedure equation's operands must all be variables, at least the output.
std::string ProcedureOperandsError(const KZ_EquationType& eq);

}  // namespace driver
