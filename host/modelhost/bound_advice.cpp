// A fixed value beyond the bound of a free variable that an equation sets
// equal to it: the narrowest such bound, with the common unit the value
// may have been meant in.
#include "host/modelhost/fix_advice_parts.h"

#include <algorithm>
#include "host/drive/expression.h"
#include "host/solver/bound_slack.h"

namespace driver::fixes {

using solver::BoundSlack;

// Common units a value may have been given in instead of its variable's:
// read in `other`, the value is value / scale + offset in `unit`.
struct OtherUnit {
    const char* unit;
    const char* other;
    double scale, offset;
};
const OtherUnit kOtherUnits[] = {{"bar", "Pa", 1e5, 0.0}, {"bar", "kPa", 100.0, 0.0}, {"C", "K", 1.0, -273.15}};

// A fixed value beyond the bound of a free variable that an equation
// `OTHER - GIVEN` sets equal to it: the narrowest such bound.
struct Beyond {
    const KZ_VarParam* other = nullptr;
    double bound = 0.0;
    bool above = false;
    std::string equation;
};

bool IsLink(const KZ_EquationType& eq) {
    return !eq.IsProcedureEquation() && eq.tokens.size() == 3 && eq.tokens[0].kind == KZ_Token::Kind::Op &&
           eq.tokens[0].op == EOp_Minus && eq.tokens[1].kind == KZ_Token::Kind::Variable &&
           eq.tokens[2].kind == KZ_Token::Kind::Variable && eq.tokens[1].var && eq.tokens[2].var &&
           eq.tokens[1].var != eq.tokens[2].var;
}

// Only a bound narrower than the given variable's own: beyond its own, the
// solve warns of that.
void Narrower(const KZ_VarParam& given, const KZ_VarParam& other, const std::string& equation, Beyond& beyond) {
    if (IsFixed(other)) return;
    const double value = given.Real(), lower = other.KZ_LOWERValue(), upper = other.KZ_UPPERValue();
    const bool above = value > upper + BoundSlack(upper) && upper < given.KZ_UPPERValue();
    if (!above && !(value < lower - BoundSlack(lower) && lower > given.KZ_LOWERValue())) return;
    const double bound = above ? upper : lower;
    if (beyond.other && (above ? bound >= beyond.bound : bound <= beyond.bound)) return;
    beyond = {&other, bound, above, equation};
}

// The value read in the common units a user may have meant, where that
// reading lies within the bounds: "1e6 Pa is 10.0 bar".
std::string OtherUnitReadings(const UserSetting& s, const KZ_VarParam& given, const KZ_VarParam& other) {
    std::vector<std::string> readings;
    for (const OtherUnit& u : kOtherUnits) {
        if (given.Unit() != u.unit) continue;
        const double reading = given.Real() / u.scale + u.offset;
        if (reading >= std::max(given.KZ_LOWERValue(), other.KZ_LOWERValue()) &&
            reading <= std::min(given.KZ_UPPERValue(), other.KZ_UPPERValue()))
            readings.push_back(s.value + " " + u.other + " is " + InUnit(RoundedReal(reading, 6), given));
    }
    return readings.empty() ? "" : "; " + given.FullName() + " is in " + given.Unit() + ": " + Joined(readings, ", ");
}

void PassedBeyondBound(KZ_ModelType& top, const DriveReport& report, const DriveOptions& options,
                       std::vector<std::string>& out) {
    std::vector<std::pair<const UserSetting*, const KZ_VarParam*>> given;
    for (const UserSetting& s : options.settings) {
        const SettingTarget target = ResolvePath(top, s.path);
        if (target.member && target.attr == KZ_Attr::VALUE && dynamic_cast<const KZ_Variable*>(target.member) &&
            IsFixed(*target.member))
            given.emplace_back(&s, target.member);
    }
    if (given.empty()) return;
    std::vector<Beyond> beyond(given.size());
    for (const ModelRecord& r : report.models)
        for (const KZ_EquationType* eq : r.model->RegisteredEquations()) {
            if (!IsLink(*eq)) continue;
            const std::string label = "'" + EquationName(*eq) + "'" + (r.path.empty() ? "" : " of " + r.path);
            for (std::size_t i = 0; i < given.size(); ++i)
                for (int side : {1, 2})
                    if (eq->tokens[side].var == given[i].second)
                        Narrower(*given[i].second, *eq->tokens[3 - side].var, label, beyond[i]);
        }
    for (std::size_t i = 0; i < given.size(); ++i) {
        const Beyond& b = beyond[i];
        if (!b.other) continue;
        const UserSetting& s = *given[i].first;
        const KZ_VarParam& v = *given[i].second;
        out.push_back(std::string(s.Option()) + " " + s.Text() + ": " + v.FullName() + " = " + InUnit(s.value, v) +
                      " is " + (b.above ? "above " : "below ") + b.other->FullName() + "'s " +
                      (b.above ? "upper" : "lower") + " bound " + InUnit(FormatReal(b.bound), *b.other) +
                      ", and equation " + b.equation + " sets " + b.other->FullName() + " equal to " + v.FullName() +
                      ": no solution lies within the bounds" + OtherUnitReadings(s, v, *b.other));
    }
}

}  // namespace driver::fixes
