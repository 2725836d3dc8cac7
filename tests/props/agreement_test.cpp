// For every combination of the sub-models' options, with 0, 1 and 3
// components, water present and absent, with and without segments: the
// counting walk and the emitting walk agree, and the number of equations is
// the one each model's road gives.
#include <gtest/gtest.h>

#include "props/liquid.h"
#include "props/lwe.h"
#include "props/vapor.h"
#include "tests/props/props_driver.h"

using propstest::Driven;
using propstest::UserSet;

namespace {

class WalkAgreement : public propstest::PropsTest {};

const std::vector<std::vector<std::string>> kComponentLists = {
    {}, {"Water"}, {"A"}, {"Water", "A", "B"}, {"A", "B", "C"}, {"A", "water", "B"}};
const std::vector<std::vector<std::string>> kSegmentSets = {{}, {"S1", "S2"}};
const char* const kPropModes[] = {"Rigorous", "rigorous", "Local", "Other"};
const char* const kPolymerProps[] = {"No", "no", "Yes", "yes", "Other"};
const char* const kFlashBases[] = {"Equation",    "Procedure",   "ProcedurePH",    "ProcedurePV",
                                   "ProcedureTV", "SmoothEquation", "smoothequation", "Other"};

bool Is(const char* value, const char* literal) { return TWValue::CompareCI(literal, value) == 0; }

struct Options {
    const char* propMode;
    const char* polymerProp;
    const char* flashBasis;  // the free-water model only
    const std::vector<std::string>* components;
    const std::vector<std::string>* segments;

    std::string Text() const {
        std::string s = std::string(propMode) + "/" + polymerProp + "/" + (flashBasis ? flashBasis : "-") + " {";
        for (const auto& c : *components) s += c + " ";
        return s + "} segments " + std::to_string(segments->size());
    }
    int NC() const { return static_cast<int>(components->size()); }
    bool HasWater() const {
        for (const auto& c : *components)
            if (Is(c.c_str(), "Water")) return true;
        return false;
    }
};

// Equations each road gives (one per procedure call, one per explicit instance).
int ExpectedCount(const KZ_PROPS_VAPOR*, const Options& o) { return Is(o.propMode, "Rigorous") ? 3 : 4; }
int ExpectedCount(const KZ_PROPS_LIQUID*, const Options& o) { return Is(o.propMode, "Rigorous") ? 4 : 5; }
int ExpectedCount(const KZ_PROPS_LWE*, const Options& o) {
    const bool smooth = Is(o.flashBasis, "SmoothEquation");
    const bool rigorous = Is(o.propMode, "Rigorous");
    const int nf = o.NC() - (o.HasWater() ? 1 : 0);
    const int all = (smooth ? 15 : 16) + (rigorous ? 0 : 1) + o.NC() + nf;
    return all - (o.HasWater() ? 0 : 1);  // no water, no "Equilibrium1"
}

// Procedure non-zeros with every input a solver variable.
int ExpectedProcNonZeros(const KZ_PROPS_VAPOR*, const Options& o) {
    const int nc = o.NC(), ns = static_cast<int>(o.segments->size());
    if (!Is(o.propMode, "Rigorous")) return 3 * nc + 12;
    return Is(o.polymerProp, "No") ? 3 * nc + 7 : 3 * nc + 2 * ns + 11;
}
int ExpectedProcNonZeros(const KZ_PROPS_LIQUID*, const Options& o) {
    const int nc = o.NC(), ns = static_cast<int>(o.segments->size());
    if (!Is(o.propMode, "Rigorous")) return 3 * nc + 11;
    return Is(o.polymerProp, "No") ? 3 * nc + 7 : 3 * nc + 2 * ns + 11;
}
int ExpectedProcNonZeros(const KZ_PROPS_LWE*, const Options& o) {
    const int nc = o.NC(), ns = static_cast<int>(o.segments->size());
    const int phaseFactors = Is(o.flashBasis, "SmoothEquation") ? 0 : 2 * 3;
    if (!Is(o.propMode, "Rigorous")) return phaseFactors + 3 * nc + 30;
    return phaseFactors + (Is(o.polymerProp, "No") ? 4 * nc + 16 : 4 * nc + 3 * ns + 22);
}

// The free-water model takes its flash basis and its segments from a
// containing model (here the user); the single-phase models read their
// segments from the component list.
template <class M>
void SetModelOptions(Driven<M>& m, const Options& o) {
    if constexpr (std::is_same_v<M, KZ_PROPS_LWE>) {
        UserSet(m->FLASHBASIS, o.flashBasis);
        UserSet(m->SEGMENTS, propstest::SetOf(*o.segments));
    } else {
        m.model().SetComponentListOption("SEGMENTS", propstest::SetOf(*o.segments));
    }
}

// Both walks skip alike, so only the record shows a skip: none where every
// element exists; without water exactly the equilibrium that names it. No
// sum drops an operand either way.
template <class M>
void ExpectSkips(const M& model, const Options& o) {
    const std::vector<KZ_SkippedInstance>* skips = model.SkippedInstances();
    ASSERT_NE(skips, nullptr);
    ASSERT_NE(model.DroppedOperands(), nullptr);
    for (const KZ_DroppedOperands& d : *model.DroppedOperands())
        ADD_FAILURE() << "dropped from " << d.equation << ": " << d.missing;
    if (!std::is_same_v<M, KZ_PROPS_LWE> || o.HasWater()) {
        for (const KZ_SkippedInstance& s : *skips) ADD_FAILURE() << "skipped " << s.equation << ": no " << s.missing;
        return;
    }
    ASSERT_EQ(skips->size(), 1u);
    EXPECT_EQ(skips->front().equation, "Equilibrium1");
    EXPECT_EQ(skips->front().missing, "X2(Water), X1(Water)");
}

template <class M>
void CheckOne(const Options& o) {
    SCOPED_TRACE(o.Text());
    {
        Driven<M> m;
        m.Components(*o.components);
        UserSet(m->PROPMODE, o.propMode);
        UserSet(m->POLYMERPROP, o.polymerProp);
        SetModelOptions(m, o);
        m.Drive();
        m.Walk();
        EXPECT_EQ(m.counted, ExpectedCount(static_cast<M*>(nullptr), o));
        EXPECT_EQ(m.emitted, m.counted);
        const std::vector<std::string> diffs = propstest::WalkDifferences(m.model(), m.counted);
        for (const auto& d : diffs) ADD_FAILURE() << d;
        EXPECT_EQ(m->m_nonZeroCount, ExpectedProcNonZeros(static_cast<M*>(nullptr), o));
        ExpectSkips(m.model(), o);
        // A second pair of walks over unchanged options tells the same.
        const int again = m.Walk();
        EXPECT_EQ(again, m.counted);
        EXPECT_TRUE(propstest::WalkDifferences(m.model(), again).empty());
    }
    host::resetGlobals();
    host::clearLogs();
}

template <class M>
void CheckAll(const std::vector<const char*>& flashBases) {
    for (const auto& components : kComponentLists)
        for (const auto& segments : kSegmentSets)
            for (const char* propMode : kPropModes)
                for (const char* polymer : kPolymerProps)
                    for (const char* flash : flashBases)
                        CheckOne<M>({propMode, polymer, flash, &components, &segments});
}

// The check itself: a model whose two walks differ on purpose is caught.
class KZ_SKEWED : public KZ_Generated<KZ_SKEWED, KZ_GENERICMODEL> {
public:
    KZ_SKEWED(bool construct, KZ_Container* container) : KZ_Generated(construct, container) {
        Finish(construct, container);
    }
    static const char* TypeNameText() { return "Model SKEWED\tV12"; }
    template <class V>
    void VisitMembers(V&& v) {
        v(A, "A");
        v(B, "B");
    }
    void Equations(frame::EquationWalk& walk) {
        // Operands in another order, and one equation the counting walk never meets.
        if (walk.counting()) walk.Equation("Swapped", 1, {EOp_Minus, &A, &B});
        else walk.Equation("Swapped", 1, {EOp_Minus, &B, &A});
        if (!walk.counting() && extra) walk.Equation("Extra", 2, {EOp_Negate, &A});
    }
    KZ_TEMPERATURE A{true};
    KZ_TEMPERATURE B{true};
    bool extra = false;
};

TEST_F(WalkAgreement, CheckCatchesSkewedWalks) {
    Driven<KZ_SKEWED> m;
    m.Walk();
    EXPECT_EQ(propstest::WalkDifferences(m.model(), m.counted),
              (std::vector<std::string>{"Swapped: non-zeros differ from the emitted operands"}));
    m->extra = true;
    m.Walk();
    EXPECT_EQ(propstest::WalkDifferences(m.model(), m.counted),
              (std::vector<std::string>{"Swapped: non-zeros differ from the emitted operands",
                                        "Extra: no counted entry left", "counted 1 equations, emitted 2"}));
}

TEST_F(WalkAgreement, Vapor) { CheckAll<KZ_PROPS_VAPOR>({nullptr}); }
TEST_F(WalkAgreement, Liquid) { CheckAll<KZ_PROPS_LIQUID>({nullptr}); }
TEST_F(WalkAgreement, FreeWater) {
    CheckAll<KZ_PROPS_LWE>(std::vector<const char*>(std::begin(kFlashBases), std::end(kFlashBases)));
}

}  // namespace
