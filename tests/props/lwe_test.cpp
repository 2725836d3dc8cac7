// The liquid and free-water sub-model: members, assignments, the token
// streams of its explicit equations, its equation blocks per option, the
// handling of a water component missing from the list, and the smoothed
// phase-factor equation evaluated.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "props/lwe.h"
#include "tests/props/props_driver.h"

using propstest::Driven;
using propstest::Stream;
using propstest::UserSet;

// Models are given components and options, driven to run their assignments and walked to register
// their equations, and the tests then compare names, counts, groups and token streams. Water is
// picked out by matching WATERID against the component list, so several tests vary where it
// stands, what it is called or whether it is there at all. SmoothedResidual goes one step further
// and evaluates an equation from its tokens at chosen values. Defaults can be read after Drive,
// but equations only after Walk.
extern "C" KZ_ModelType* PROPS_LWEFactory();

namespace {

class FreeWater : public propstest::PropsTest {};

TEST_F(FreeWater, DeclaresItsMembersInOrder) {
    Driven<KZ_PROPS_LWE> m;
    const auto [names, described, globals] = propstest::DeclaredBy(&m.model());
    // Order counts as well as content. The nine globals lead the list, and MWW is the one among
    // them that is absent from the described names below.
    EXPECT_EQ(names, (std::vector<std::string>{
                         "GLOBALFLASHBASIS", "GLOBALFLASHSMOOTHTOL", "GLOBALPROPMODE", "MWW", "P_MAX", "P_MIN",
                         "T_MAX", "T_MIN", "WATERID", "PROPMODE", "FLASHBASIS", "FLASHSMOOTHTOL", "T", "P", "X1",
                         "X2", "Z", "LF1", "LF2", "H", "HL1", "HL2", "RHOL1", "RHOL2", "MWL1", "MWL2", "EFF", "KLW",
                         "RHOML1", "RHOML2", "L1FACTOR", "L2FACTOR", "ZFACTOR", "DSID", "POLYMERPROP", "SEGMENTS",
                         "ZMOMC", "SFLOWC", "SMOMC"}));
    EXPECT_EQ(globals, 9);
    EXPECT_EQ(described, (std::vector<std::string>{"GLOBALFLASHBASIS", "GLOBALFLASHSMOOTHTOL", "GLOBALPROPMODE",
                                                   "P_MAX", "P_MIN", "T_MAX", "T_MIN", "WATERID", "PROPMODE",
                                                   "FLASHBASIS", "FLASHSMOOTHTOL", "EFF"}));
    KZ_ModelType* made = PROPS_LWEFactory();
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->KZ_DefaultDESCRIPTION(), "Model PROPS_LWE\tV12");
    EXPECT_TRUE(made->ContainerDerivesFrom("model props_lwe\tv12"));
    // Made by the factory and not held by a Driven, so it is released by hand.
    made->Release();
}

TEST_F(FreeWater, DefaultAssignments) {
    Driven<KZ_PROPS_LWE> m;
    m.Components({"Water", "A", "B"});
    m.Drive();
    EXPECT_STREQ(m->FLASHBASIS.String(), "Equation");
    EXPECT_STREQ(m->PROPMODE.String(), "Rigorous");
    EXPECT_EQ(m->FLASHSMOOTHTOL.Real(), 1e-6);
    // The second liquid is the water phase, so its molar mass starts at that of water; KZ_Eqn1
    // later ties it to MWW.
    EXPECT_EQ(m->MWL2.Real(), 18.01528);
    // WATERID is a global reached through a pointer, unlike the model's own members.
    EXPECT_STREQ((*m->WATERID).String(), "Water");
    EXPECT_EQ(m->EFF.Real(), 1.0);
    EXPECT_EQ(m->EFF.attr(KZ_Attr::SPEC).Spec(), KZ_SPEC_FIXED);
    EXPECT_DOUBLE_EQ(m->T.attr(KZ_Attr::LOWER).Real(), -253.15);
    EXPECT_DOUBLE_EQ(m->P.attr(KZ_Attr::UPPER).Real(), 500.0);
    for (auto* array : {&m->X1, &m->X2, &m->Z})
        for (const char* c : {"Water", "A", "B"}) {
            ASSERT_NE((*array)(c), nullptr);
            // Each of the three components gets an equal share, computed by the same division and
            // therefore compared exactly.
            EXPECT_EQ((*array)(c)->Real(), 1.0 / 3.0);
        }
    // Every statement ran, in order, in the round after the arrays were sized.
    std::vector<int> last;
    // Starting afresh at every statement 1 keeps only the last round, and neighbouring repeats,
    // one per component, count once. Records 1, 2, 1, 2, 2, 3 leave 1, 2, 3.
    for (const auto& r : host::assignmentLog()) {
        if (r.statement == 1) last.clear();
        if (last.empty() || last.back() != r.statement) last.push_back(r.statement);
    }
    std::vector<int> all(23);
    std::iota(all.begin(), all.end(), 1);  // statement 24 only when POLYMERPROP reads "Yes"
    EXPECT_EQ(last, all);
    for (const auto& r : host::assignmentLog())
        if (r.statement == 21) {
            // The comparison above has already shown that statement 21 ran, so this loop cannot
            // pass merely by finding no record.
            EXPECT_EQ(r.attribute, "SPEC");
        }
}

TEST_F(FreeWater, PolymerYesForcesRigorous) {
    Driven<KZ_PROPS_LWE> m;
    // Only the global asks for "Local"; PROPMODE itself is left to its default, which the polymer
    // option must win.
    UserSet(*m->GLOBALPROPMODE, "Local");
    UserSet(m->POLYMERPROP, "YES");
    m.Drive();
    EXPECT_STREQ(m->PROPMODE.String(), "Rigorous");
}

// Water and one other component: every explicit shape once.
TEST_F(FreeWater, TokenStreamsOfTheExplicitEquations) {
    // Two components are the fewest that give FW_constraint an instance while water has its
    // equilibrium.
    Driven<KZ_PROPS_LWE> m;
    m.Components({"Water", "C2"});
    m.Drive();
    m.Walk();
    // The two density equations are not mirror images: the first reads MWL1, while the second
    // reads the global MWW instead of MWL2.
    const std::pair<const char*, const char*> streams[] = {
        {"KZ_Eqn1", "20 MWW MWL2"},
        {"Comp_constraint", "20 Z(Water) 19 21 LF1 X1(Water) 21 LF2 X2(Water)"},
        {"Enth_constraint", "20 H 19 21 LF1 HL1 21 LF2 HL2"},
        {"Phase_fractions", "20 1.0 19 LF1 LF2"},
        {"Equilibrium1", "20 X2(Water) 21 21 KLW EFF X1(Water)"},
        {"Equilibrium2", "20 19 L1FACTOR 44 X1(Water) X1(C2) 0 19 L2FACTOR 44 X2(Water) X2(C2) 0"},
        {"Equilibrium5", "19 -1.0 ZFACTOR"},
        {"FW_constraint", "1 X2(C2)"},
        {"Rig_mole_dens_liq1", "20 22 21 0.05 RHOML1 MWL1 21 0.05 RHOL1"},
        {"Rig_mole_dens_liq2", "20 22 21 0.05 RHOML2 MWW 21 0.05 RHOL2"},
    };
    for (const auto& [name, stream] : streams) {
        const KZ_EquationType* e = m.Find(name);
        ASSERT_NE(e, nullptr) << name;
        EXPECT_EQ(Stream(*e), stream) << name;
        // The streams compare as text, so the stored constants are checked as doubles too; one
        // that only printed like 0.05 would fail here.
        for (const KZ_Token& t : e->tokens)
            if (t.kind == KZ_Token::Kind::Real) {
                EXPECT_TRUE(t.real == 1.0 || t.real == 0.05 || t.real == -1.0);
            }
    }
    ASSERT_NE(m.Find("Comp_constraint", 1), nullptr);
    EXPECT_EQ(Stream(*m.Find("Comp_constraint", 1)), "20 Z(C2) 19 21 LF1 X1(C2) 21 LF2 X2(C2)");
    // The equations of a block differ only in their index.
    EXPECT_EQ(m.Find("Comp_constraint", 1)->index, m.Find("Comp_constraint")->index + 1);
}

TEST_F(FreeWater, SmoothedFactorsTokensAndNonZeros) {
    Driven<KZ_PROPS_LWE> m;
    m.Components({"Water", "C2"});
    // Under this basis Equilibrium3 and Equilibrium4 become explicit equations with tokens; under
    // the default they are procedure calls.
    UserSet(m->FLASHBASIS, "smoothequation");
    m.Drive();
    m.Walk();
    ASSERT_NE(m.Find("Equilibrium3"), nullptr);
    ASSERT_NE(m.Find("Equilibrium4"), nullptr);
    EXPECT_EQ(Stream(*m.Find("Equilibrium3")),
              "20 L1FACTOR 21 0.5 19 20 L1FACTOR LF1 35 19 40 20 L1FACTOR LF1 FLASHSMOOTHTOL");
    EXPECT_EQ(Stream(*m.Find("Equilibrium4")),
              "20 L2FACTOR 21 0.5 19 20 L2FACTOR LF2 35 19 40 20 L2FACTOR LF2 FLASHSMOOTHTOL");
    EXPECT_EQ(m.Find("Equilibrium5"), nullptr);
    for (const KZ_EquationType* e : m.RegisteredEquations()) EXPECT_NE(e->name, "Equilibrium5");
    // The counted entry of "Equilibrium3": the eighth explicit equation.
    std::vector<const KZ_StructureEntry*> explicitEntries;
    // Only explicit equations list non-zero names here, so filtering on them drops the procedure
    // entries and keeps the emission order.
    for (const auto& s : m->Structure())
        if (!s.nonZeroNames.empty()) explicitEntries.push_back(&s);
    // Seven equations come first with two components: KZ_Eqn1, two Comp_constraint,
    // Enth_constraint, Phase_fractions, Equilibrium1 and Equilibrium2. The size check must be
    // fatal because index 7 is read next.
    ASSERT_GE(explicitEntries.size(), 8u);
    // One name for each time the equation reads a variable, so L1FACTOR occurs three times and LF1
    // twice; the constant 0.5 adds none.
    EXPECT_EQ(explicitEntries[7]->nonZeroNames,
              (std::vector<std::string>{"L1FACTOR", "L1FACTOR", "LF1", "L1FACTOR", "LF1", "FLASHSMOOTHTOL"}));
}

// The residual of the smoothed "Equilibrium3" at given values, evaluated from its tokens.
double SmoothedResidual(double factor, double fraction, double tol) {
    // A fresh model for each call keeps the values of one point from leaking into the next.
    Driven<KZ_PROPS_LWE> m;
    m.Components({"Water"});
    UserSet(m->FLASHBASIS, "SmoothEquation");
    m.Drive();
    // The point is set after Drive, so the default assignments cannot overwrite it.
    m->L1FACTOR.SetCurrent(factor);
    m->LF1.SetCurrent(fraction);
    UserSet(m->FLASHSMOOTHTOL, tol);
    m.Walk();
    const KZ_EquationType* e = m.Find("Equilibrium3");
    // ASSERT macros need a void function, so the failure is recorded by hand. The NAN then fails
    // whatever comparison the caller makes.
    if (!e) {
        ADD_FAILURE() << "no Equilibrium3";
        return NAN;
    }
    return propstest::Evaluator(e->tokens).Value();
}

TEST_F(FreeWater, SmoothedEquationEvaluates) {
    // Its zero lies where factor * fraction = tol / 4.
    EXPECT_NEAR(SmoothedResidual(5e-7, 0.5, 1e-6), 0.0, 1e-15);
    // Doubling the factor doubles the product to 5e-7, away from the zero at 2.5e-7; the residual
    // is then about 5e-7, well above the limit.
    EXPECT_GT(std::fabs(SmoothedResidual(1e-6, 0.5, 1e-6)), 1e-7);
    // Without smoothing it is factor - max(factor - fraction, 0).
    EXPECT_DOUBLE_EQ(SmoothedResidual(0.3, 0.5, 0.0), 0.3);
    // The difference 0.7 - 0.5 = 0.2 is now positive and is taken off, leaving the fraction, 0.5.
    // Without smoothing the residual is thus the smaller of factor and fraction.
    EXPECT_DOUBLE_EQ(SmoothedResidual(0.7, 0.5, 0.0), 0.5);
    // Closed form at an arbitrary point.
    const double a = 0.2, b = 0.05, tol = 1e-3;
    // Here a - b is 0.15, the root of 0.0225 + 0.001 is about 0.1533, and the residual comes to
    // about 0.0484.
    EXPECT_DOUBLE_EQ(SmoothedResidual(a, b, tol), a - 0.5 * ((a - b) + std::sqrt((a - b) * (a - b) + tol)));
}

std::vector<std::string> ExplicitNames(const Driven<KZ_PROPS_LWE>& m) {
    std::vector<std::string> out;
    // Procedure equations are listed too and can be told apart by their qualifier, such as "[1]";
    // explicit ones add nothing to their name. The order is that of registration.
    for (const KZ_EquationType* e : m.RegisteredEquations()) out.push_back(e->name + e->qualifier);
    return out;
}

TEST_F(FreeWater, DefaultBlocksWithThreeComponents) {
    Driven<KZ_PROPS_LWE> m;
    // Water stands in the middle and in capitals, so it must be found by a match that ignores case
    // and not by its position.
    m.Components({"A", "WATER", "B"});
    m.Drive();
    m.Walk();
    EXPECT_EQ(ExplicitNames(m),
              (std::vector<std::string>{"KZ_Eqn1", "Comp_constraint", "Comp_constraint", "Comp_constraint",
                                        "Enth_constraint", "Phase_fractions", "Equilibrium1", "Equilibrium2",
                                        "Equilibrium3[1]", "Equilibrium4[1]", "Equilibrium5", "FW_constraint",
                                        "FW_constraint", "Rig_enth_mol_liq2[1]", "Rig_dens_mol_liq2[1]",
                                        "Rig_molweight1[1]", "Rig_mole_dens_liq1", "Rig_mole_dens_liq2",
                                        "Rig_enth_mol_liq1[1]", "Rig_dens_mol_liq1[1]", "Rig_klwvalues[1]"}));
    // The 21 are 16 that do not depend on the list, three Comp_constraint and two FW_constraint.
    EXPECT_EQ(m.counted, 21);
    // The other eight are the procedure equations, those listed with "[1]".
    EXPECT_EQ(m.ExplicitCount(), 13);
    std::size_t explicitNonZeros = 0;
    for (const auto& s : m->Structure()) explicitNonZeros += s.nonZeros.size();
    // By equation: KZ_Eqn1 2, Comp_constraint 3 x 5, Enth_constraint 5, Phase_fractions 2,
    // Equilibrium1 4, Equilibrium2 8, Equilibrium5 1, FW_constraint 2 x 1 and the two densities 2
    // x 3, together 45.
    EXPECT_EQ(explicitNonZeros, 45u);
    // FW_constraint for the two components other than water, in list order.
    EXPECT_EQ(Stream(*m.Find("FW_constraint")), "1 X2(A)");
    EXPECT_EQ(Stream(*m.Find("FW_constraint", 1)), "1 X2(B)");
    // Groups: base + 4 .. base + 12.
    const int base = m->m_groupBase;
    // Groups are numbered from the model's own base, so the checks use offsets and hold wherever
    // that base lies.
    EXPECT_EQ(m.Find("KZ_Eqn1")->group, base + 4);
    EXPECT_EQ(m.Find("Equilibrium5")->group, base + 10);
    EXPECT_EQ(m.Find("FW_constraint")->group, base + 11);
    EXPECT_EQ(m.Find("Rig_mole_dens_liq2")->group, base + 12);
    EXPECT_TRUE(propstest::WalkDifferences(m.model(), m.counted).empty());
}

TEST_F(FreeWater, ProcedureCallSitesOfEachRoad) {
    struct Case {
        const char* propMode;
        const char* polymer;
        const char* flashBasis;
        std::vector<std::pair<std::string, int>> calls;  // name, call-site identifier
    };
    // The last case shows that a PROPMODE set by the user survives the polymer option, which
    // overrides only the default: its calls are the local ones. The second has no Equilibrium
    // calls, since smoothing makes those equations explicit.
    const Case cases[] = {
        {"Rigorous", "No", "Equation",
         {{"Equilibrium3", 357798128}, {"Equilibrium4", 357798240}, {"Rig_enth_mol_liq2", 357792976},
          {"Rig_dens_mol_liq2", 357793648}, {"Rig_molweight1", 357795888}, {"Rig_enth_mol_liq1", 357796672},
          {"Rig_dens_mol_liq1", 357796784}, {"Rig_klwvalues", 357798464}}},
        {"Rigorous", "Yes", "SmoothEquation",
         {{"Rig_enth_mol_liq2", 357792976}, {"Rig_dens_mol_liq2", 357793648}, {"Rig_molweight1", 357795888},
          {"KZ_Eqn21", 357796000}, {"KZ_Eqn22", 357792192}, {"KZ_Eqn23", 357796224}}},
        {"Local", "Yes", "ProcedurePH",
         {{"Equilibrium3", 357798128}, {"Equilibrium4", 357798240}, {"Loc_lwe_par", 357793536},
          {"Loc_enth_mol_liq1", 357792304}, {"Loc_dens_mass_liq1", 357798912}, {"Loc_molewt_liq1", 357792528},
          {"Loc_enth_mol_liq2", 357792752}, {"Loc_dens_mass_liq2", 357793088}, {"Loc_klwvalues", 357793312}}},
    };
    for (const Case& c : cases) {
        // Names the road in every failure message of this iteration, as the checks below are the
        // same for all cases.
        SCOPED_TRACE(std::string(c.propMode) + "/" + c.polymer + "/" + c.flashBasis);
        {
            // The inner scope destroys the model before the globals it points to are reset at the
            // end of the iteration.
            Driven<KZ_PROPS_LWE> m;
            m.Components({"Water", "A"});
            UserSet(m->PROPMODE, c.propMode);
            UserSet(m->POLYMERPROP, c.polymer);
            UserSet(m->FLASHBASIS, c.flashBasis);
            m.Drive();
            m.Walk();
            std::vector<std::pair<std::string, int>> calls;
            for (const KZ_EquationType* e : m.RegisteredEquations())
                if (const auto* p = dynamic_cast<const KZ_ProcedureEquationType*>(e)) {
                    calls.emplace_back(p->name, p->callSite);
                    EXPECT_EQ(p->qualifier, "[1]");
                    // The rfind call with position 0 tests for a prefix: phase equilibrium calls
                    // belong to group offset 10, property calls to 12.
                    EXPECT_EQ(p->group, m->m_groupBase + (p->name.rfind("Equilibrium", 0) == 0 ? 10 : 12));
                    const bool parameterCall = p->name == "Loc_lwe_par";
                    EXPECT_EQ(p->flag, parameterCall ? 1 : 0) << p->name;
                    // The parameter call has mode 10, the equilibrium calls 20 and the remaining
                    // property calls 0.
                    const int mode = parameterCall ? 10 : p->name.rfind("Equilibrium", 0) == 0 ? 20 : 0;
                    ASSERT_NE(p->procedure, nullptr);
                    EXPECT_EQ(p->procedure->Mode(), mode) << p->name;
                }
            // Comparing the whole list also checks the order of the calls and that no further ones
            // were registered.
            EXPECT_EQ(calls, c.calls);
        }
        host::resetGlobals();
    }
}

TEST_F(FreeWater, WaterMissingFromTheListSkipsItsEquilibrium) {
    Driven<KZ_PROPS_LWE> m;
    m.Components({"A", "B", "C"});
    m.Drive();
    m.Walk();
    EXPECT_EQ(m.Find("Equilibrium1"), nullptr);
    int freeWater = 0;
    for (const KZ_EquationType* e : m.RegisteredEquations()) freeWater += e->name == "FW_constraint" ? 1 : 0;
    EXPECT_EQ(freeWater, 3);  // every component is held out of the water phase
    // Three Comp_constraint and three FW_constraint join the fixed 16, less Equilibrium1, which
    // needs water: 21, the same total as with water among three components.
    EXPECT_EQ(m.counted, 16 + 3 + 3 - 1);
    EXPECT_TRUE(propstest::WalkDifferences(m.model(), m.counted).empty());
}

TEST_F(FreeWater, WaterAloneAndEmptyList) {
    {
        Driven<KZ_PROPS_LWE> m;
        m.Components({"Water"});
        m.Drive();
        m.Walk();
        // Water is the only component, so nothing has to be kept out of its phase.
        EXPECT_EQ(m.Find("FW_constraint"), nullptr);
        EXPECT_NE(m.Find("Comp_constraint"), nullptr);
        EXPECT_EQ(m.Find("Comp_constraint", 1), nullptr);
        EXPECT_EQ(Stream(*m.Find("Equilibrium2")), "20 19 L1FACTOR 44 X1(Water) 0 19 L2FACTOR 44 X2(Water) 0");
    }
    // The first model is gone by now, so the globals can be reset before the next one is built.
    host::resetGlobals();
    Driven<KZ_PROPS_LWE> m;
    // Components is never called, so the model is driven with an empty list.
    m.Drive();
    m.Walk();
    EXPECT_EQ(m.Find("Equilibrium1"), nullptr);
    ASSERT_NE(m.Find("Equilibrium2"), nullptr);
    // The summations are still emitted with no operands between 44 and 0, not dropped.
    EXPECT_EQ(Stream(*m.Find("Equilibrium2")), "20 19 L1FACTOR 44 0 19 L2FACTOR 44 0");
    // Neither per-component block contributes, and Equilibrium1 is skipped for want of water.
    EXPECT_EQ(m.counted, 16 - 1);
    EXPECT_TRUE(propstest::WalkDifferences(m.model(), m.counted).empty());
}

TEST_F(FreeWater, AnotherWaterIdNamesAnotherComponent) {
    Driven<KZ_PROPS_LWE> m;
    m.Components({"Water", "H2O"});
    // Set before Drive and in lower case, yet it has to find "H2O".
    UserSet(*m->WATERID, "h2o");
    m.Drive();
    m.Walk();
    ASSERT_NE(m.Find("Equilibrium1"), nullptr);
    EXPECT_EQ(Stream(*m.Find("Equilibrium1")), "20 X2(H2O) 21 21 KLW EFF X1(H2O)");
    // The component called Water is now an ordinary one and is held out of the water phase; the
    // next line makes sure that H2O is not.
    EXPECT_EQ(Stream(*m.Find("FW_constraint")), "1 X2(Water)");
    EXPECT_EQ(m.Find("FW_constraint", 1), nullptr);
}

}  // namespace
