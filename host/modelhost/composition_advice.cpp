/*
 * Finds compositions the user fixed as mass or standard-volume fractions while the model still
 * fixes the ZN behind them, and words the command-line settings that resolve it. GivenOnOtherBasis
 * answers yes or no for one model; CompositionOnOtherBasis walks the report's models and appends
 * to the caller's FixAdvice. Both rest on Fixed, which splits an array's fixed elements by whether
 * the user or the model fixed them. Neither changes a model: the remedy is only text.
 */
#include "host/modelhost/composition_advice.h"

#include <algorithm>

#include "host/drive/expression.h"
#include "host/ruvuvu/containers.h"

namespace driver {
namespace {

// The model types whose own composition is ZN, and the fractions each
// computes from it.
const char* const kCompositionTypes[] = {"Model ASSAY\tV12", "Model BLEND\tV12"};
struct OtherBasis {
    const char* array;
    const char* words;
};
const OtherBasis kOtherBases[] = {{"ZMN", "mass fractions"}, {"ZVLSTDN", "standard-volume fractions"}};
const char* const kOwnComposition = "ZN";

bool IsComposition(KZ_ModelType& model) {
    return std::any_of(std::begin(kCompositionTypes), std::end(kCompositionTypes),
                       [&](const char* t) { return model.ContainerDerivesFrom(t); });
}

// The rank of SPEC tells who fixed the variable. A null or unfixed variable gives false whichever
// way `user` is set, so a false for one is no proof of the other.
bool FixedBy(const KZ_VarParam* v, bool user) {
    return v && v->attr(KZ_Attr::SPEC).Spec() == KZ_SPEC_FIXED && (v->rank(KZ_Attr::SPEC) == kRankUser) == user;
}

// The elements of `model`'s array `name` fixed by the user (or by the
// model), with their keys.
std::vector<std::pair<std::string, const KZ_VarParam*>> Fixed(const KZ_ModelType& model, const char* name, bool user) {
    std::vector<std::pair<std::string, const KZ_VarParam*>> fixed;
    // A model without this array, or with a property of that name that is no matrix, yields an
    // empty list rather than an error. The pointers returned still belong to the model.
    if (const auto* array = dynamic_cast<const KZ_Matrix*>(model.FindProperty(name)))
        for (const KZ_Matrix::Element& e : array->Elements())
            if (const auto* v = dynamic_cast<const KZ_VarParam*>(e.object); FixedBy(v, user) && !e.key.empty())
                fixed.emplace_back(e.key.front(), v);
    return fixed;
}

// A path as typed on a command line: quoted, for the shell's sake of its
// parentheses.
std::string Quoted(const std::string& text) { return "'" + text + "'"; }

}  // namespace

// Broader than the warning below: it asks neither whether the ZN are fixed nor whether an equation
// holds the fractions.
bool GivenOnOtherBasis(KZ_ModelType& model) {
    return IsComposition(model) && std::any_of(std::begin(kOtherBases), std::end(kOtherBases), [&](const auto& b) {
               return !Fixed(model, b.array, true).empty();
           });
}

void CompositionOnOtherBasis(KZ_ModelType& top, const DriveReport& report, const DriveOptions& options,
                             FixAdvice& advice) {
    const std::unordered_set<const KZ_VarParam*> held = InEquation(report);
    for (const ModelRecord& r : report.models) {
        if (!IsComposition(*r.model)) continue;
        const auto ownFixed = Fixed(*r.model, kOwnComposition, false);
        for (const OtherBasis& basis : kOtherBases) {
            const auto given = Fixed(*r.model, basis.array, true);
            // This also guarantees that ownFixed has a front element for the warning's "until
            // given" value.
            if (given.empty() || ownFixed.empty() ||
                std::none_of(given.begin(), given.end(), [&](const auto& g) { return held.count(g.second); }))
                continue;
            std::vector<std::string> settings, names;
            std::string frees;  // as typed, one command line
            for (const auto& [key, v] : given) {
                names.push_back(v->FullName());
                // Matched by the member resolved, not by the text, so differing spellings of one
                // path are all quoted back.
                for (const UserSetting& s : options.settings)
                    if (ResolvePath(top, s.path).member == v) settings.push_back(std::string(s.Option()) + " " + s.Text());
                // Freed only where the model fixes it: the user's own fix of
                // it is the user's to drop.
                const std::string own = r.path + "." + kOwnComposition + "(" + key + ")";
                if (std::none_of(ownFixed.begin(), ownFixed.end(), [&](const auto& o) { return o.first == key; }))
                    continue;
                // For key A fixed at 0.6 in ASSAYS(X) this adds --set 'ASSAYS(X).ZN(A)=0.6' --set
                // 'ASSAYS(X).ZN(A).SPEC=FREE'. The 0.6 is on the other basis, which serves because
                // it is only a starting value once ZN(A) is free.
                frees += (frees.empty() ? "--set " : " --set ") + Quoted(own + "=" + TypedReal(v->Real())) + " --set " +
                         Quoted(own + ".SPEC=FREE");
            }
            // None of the given keys has a ZN the model fixes, so there is nothing to free.
            if (frees.empty()) continue;
            const bool one = names.size() == 1;
            const std::string works = "to give " + r.path + " by its " + basis.words + ", free the " +
                                      kOwnComposition + " they are computed from, started at the fractions given: " + frees;
            const std::string lead = JoinedAll(names) + (one ? " is" : " are") + " computed from " + r.path + "." +
                                     kOwnComposition + ", which the model fixes";
            advice.warnings.push_back(Joined(settings, ", ") + ": " + lead + " (at " +
                                      TypedReal(ownFixed.front().second->Real()) + " until given), so " +
                                      (one ? "it is" : "they are") + " fixed one too many; " + works);
            // The first finding keeps the lead; later ones are still among the warnings.
            if (advice.failureLead.empty()) advice.failureLead = lead + " (warned above); " + works;
        }
    }
}

}  // namespace driver
