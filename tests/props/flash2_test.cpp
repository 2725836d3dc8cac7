// The vapour-liquid flash sub-model: members, assignments, the equation
// counts of every option road, the shape of its balances and the order of
// the phase-existence statements.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "props/flash2.h"
#include "tests/props/props_driver.h"

using propstest::Driven;
using propstest::Stream;
using propstest::UserSet;

// Checks the flash model from outside: which members it declares, what its assignments give, and
// which equations each choice of options registers. Most tests build a Driven model, give it
// components and user options, then call Drive for the assignments and Walk for the equations.
// That order matters, because the assignments read the options and the walk picks its equations
// from the results. Walk returns the equation count, and Find, Names and RegisteredEquations show
// what was emitted, to be compared as names, counts and token text.
extern "C" KZ_ModelType* PROPS_FLASH2Factory();

namespace {

class Flash2 : public propstest::PropsTest {};

TEST_F(Flash2, DeclaresItsMembersInOrder) {
    Driven<KZ_PROPS_FLASH2> m;
    const auto [names, described, globals] = propstest::DeclaredBy(&m.model());
    EXPECT_EQ(names, (std::vector<std::string>{
                         "GLOBALFLASHBASIS", "GLOBALFLASHSMOOTHTOL", "GLOBALPROPDAMPING", "GLOBALPROPMODE", "P_MAX",
                         "P_MIN", "T_MAX", "T_MIN", "PROPMODE", "EFFTYPE", "FLASHBASIS", "PROPDAMPING",
                         "FLASHSMOOTHTOL", "T", "P", "X", "Y", "Z", "LF", "VF", "VFR", "H", "HL", "HV", "RHOL", "RHOV",
                         "MWL", "MWV", "EFF", "YIN", "RESID", "K", "RHOML", "VFACTOR", "LFACTOR", "ZFACTOR", "DSID",
                         "POLYMERPROP", "SEGMENTS", "ZMOMC", "SFLOWC", "SMOMC", "VALIDPHASES"}));
    EXPECT_EQ(globals, 8);
    EXPECT_EQ(described, (std::vector<std::string>{"GLOBALFLASHBASIS", "GLOBALFLASHSMOOTHTOL", "GLOBALPROPDAMPING",
                                                   "GLOBALPROPMODE", "P_MAX", "P_MIN", "T_MAX", "T_MIN", "PROPMODE",
                                                   "EFFTYPE", "FLASHBASIS", "PROPDAMPING", "FLASHSMOOTHTOL", "EFF"}));
    // The factory hands out a reference that the test owns, so the Release at the end has to stay.
    // The lower-case type name below shows that the derivation check ignores case.
    KZ_ModelType* made = PROPS_FLASH2Factory();
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->KZ_DefaultDESCRIPTION(), "Model PROPS_FLASH2\tV12");
    EXPECT_TRUE(made->ContainerDerivesFrom("model props_flash2\tv12"));
    made->Release();
}

TEST_F(Flash2, DefaultAssignments) {
    Driven<KZ_PROPS_FLASH2> m;
    m.Components({"A", "B", "C", "D"});
    m.Drive();
    EXPECT_STREQ(m->PROPMODE.String(), "Rigorous");
    EXPECT_STREQ(m->FLASHBASIS.String(), "Equation");
    EXPECT_STREQ(m->PROPDAMPING.String(), "Off");
    EXPECT_STREQ(m->EFFTYPE.String(), "Vaporization");
    EXPECT_STREQ(m->VALIDPHASES.String(), "Vapor-Liquid");
    EXPECT_STREQ(m->POLYMERPROP.String(), "No");
    EXPECT_EQ(m->FLASHSMOOTHTOL.Real(), 1e-6);
    EXPECT_DOUBLE_EQ(m->T.attr(KZ_Attr::LOWER).Real(), -253.15);
    EXPECT_DOUBLE_EQ(m->T.attr(KZ_Attr::UPPER).Real(), 9726.85);
    EXPECT_DOUBLE_EQ(m->P.attr(KZ_Attr::LOWER).Real(), 1e-5);
    EXPECT_DOUBLE_EQ(m->P.attr(KZ_Attr::UPPER).Real(), 500.0);
    // The wide vapour fraction's bounds are integers, narrower than its type's.
    EXPECT_EQ(m->VFR.attr(KZ_Attr::LOWER).kind(), TWValue::Kind::Integer);
    EXPECT_EQ(m->VFR.attr(KZ_Attr::LOWER).Integer(), -1);
    EXPECT_EQ(m->VFR.attr(KZ_Attr::UPPER).Integer(), 2);
    for (const char* c : {"A", "B", "C", "D"}) {
        // These compositions start as an even split over the list: four components give 1/4 =
        // 0.25, which a double holds exactly, so plain equality works. Another list length needs
        // another expected value.
        for (auto* array : {&m->X, &m->Y, &m->Z, &m->YIN}) EXPECT_EQ((*array)(c)->Real(), 0.25) << c;
        EXPECT_EQ(m->EFF(c)->Real(), 1.0);
        EXPECT_EQ(m->EFF(c)->attr(KZ_Attr::SPEC).Spec(), KZ_SPEC_FIXED);
        EXPECT_EQ(m->RESID(c)->Real(), 0.0);
        EXPECT_EQ(m->RESID(c)->attr(KZ_Attr::SPEC).Spec(), KZ_SPEC_FIXED);
    }
}

// PROPMODE is left to its own assignment and just the global is set to Local, which tells the two
// roads apart: with polymer yes Rigorous overrides the global, with No the global passes through.
TEST_F(Flash2, PolymerYesForcesRigorousAndNoKeepsTheGlobal) {
    for (const char* polymer : {"yes", "No"}) {
        Driven<KZ_PROPS_FLASH2> m;
        UserSet(*m->GLOBALPROPMODE, "Local");
        UserSet(m->POLYMERPROP, polymer);
        m.Drive();
        EXPECT_STREQ(m->PROPMODE.String(), polymer[0] == 'y' ? "Rigorous" : "Local") << polymer;
    }
}

// The number of equations each road emits with n components, as the blocks
// add up: A 2; B 2n... ; C 7 + n (7 + 2n with polymer); D 8 + 2n; E 3n + 12,
// n + 8 for a basis that names no flash.
struct Road {
    const char* flashBasis;
    const char* propMode;
    const char* polymer;
    const char* effType;
    // The expected count is base + perComponent * n. The sums in the table keep the blocks apart:
    // Equation with Local has 2 + 5 + 8 fixed and 1 + 2 per component, so three components give 15
    // + 9 = 24.
    int base, perComponent;
};
// Spellings vary in case because the options are compared without regard to it. Vaporization and
// Murphree exchange one form of the equilibrium for another, so they share a count.
const Road kRoads[] = {
    {"Equation", "Rigorous", "No", "Vaporization", 2 + 5 + 7, 1 + 1},
    {"EQUATION", "Rigorous", "No", "Murphree", 2 + 5 + 7, 1 + 1},
    {"Equation", "Rigorous", "Yes", "Vaporization", 2 + 5 + 7, 1 + 2},
    {"Equation", "Rigorous", "Yes", "Murphree", 2 + 5 + 7, 1 + 2},
    {"Equation", "Local", "No", "Vaporization", 2 + 5 + 8, 1 + 2},
    {"Equation", "Other", "No", "Murphree", 2 + 5 + 8, 1 + 2},
    {"SmoothEquation", "Rigorous", "No", "Vaporization", 2 + 4 + 7, 1 + 1},
    {"smoothequation", "Local", "No", "Vaporization", 2 + 4 + 8, 1 + 2},
    {"ProcedurePH", "Rigorous", "No", "Vaporization", 2 + 12, 3},
    {"procedurepv", "Local", "Yes", "Murphree", 2 + 12, 3},
    {"ProcedureTV", "Rigorous", "Other", "Vaporization", 2 + 12, 3},
    {"Procedure", "Rigorous", "No", "Vaporization", 2 + 12, 3},
    {"Other", "Rigorous", "No", "Vaporization", 2 + 8, 1},
};

TEST_F(Flash2, EquationCountsOfEveryRoad) {
    for (const Road& r : kRoads)
        for (const std::vector<std::string>& components :
             {std::vector<std::string>{}, {"A"}, {"A", "B", "C"}}) {
            Driven<KZ_PROPS_FLASH2> m;
            m.Components(components);
            UserSet(m->FLASHBASIS, r.flashBasis);
            UserSet(m->PROPMODE, r.propMode);
            UserSet(m->POLYMERPROP, r.polymer);
            UserSet(m->EFFTYPE, r.effType);
            m.Drive();
            const int n = static_cast<int>(components.size());
            // Walk has to run before the checks below, which read the counts it leaves behind.
            // Equal totals could still hide a mismatch inside one equation, so WalkDifferences
            // also compares the entries themselves.
            EXPECT_EQ(m.Walk(), r.base + r.perComponent * n)
                << r.flashBasis << " " << r.propMode << " " << r.polymer << " " << r.effType << " n=" << n;
            EXPECT_EQ(m.emitted, m.counted);
            EXPECT_EQ(m->m_localEqnCount, m.counted);
            EXPECT_TRUE(propstest::WalkDifferences(m.model(), m.counted).empty());
        }
}

TEST_F(Flash2, BalancesAndPhaseExistenceOfTheEquationBasis) {
    Driven<KZ_PROPS_FLASH2> m;
    m.Components({"A", "B"});
    m.Drive();
    m.Walk();
    // Streams are compared as text in emission order, so swapping the two sides of a balance fails
    // although the mathematics is unchanged. For an equation repeated over the list, the text is
    // that of component A.
    const std::pair<const char*, const char*> streams[] = {
        {"Phase_fractions", "20 1.0 19 VF LF"},
        {"Required_VF", "20 VFR 19 20 VF VFACTOR LFACTOR"},
        {"Enth_constraint", "20 H 19 21 VF HV 21 LF HL"},
        {"Comp_constraint", "20 Z(A) 19 21 VF Y(A) 21 LF X(A)"},
        {"Equilibrium2", "20 19 VFACTOR 44 Y(A) Y(B) 0 19 LFACTOR 44 X(A) X(B) 0"},
        {"Equilibrium5", "19 -1.0 ZFACTOR"},
        {"Rig_mole_dens_liq", "20 22 21 0.05 RHOML MWL 21 0.05 RHOL"},
    };
    for (const auto& [name, stream] : streams) {
        const KZ_EquationType* e = m.Find(name);
        ASSERT_NE(e, nullptr) << name;
        EXPECT_EQ(Stream(*e), stream) << name;
    }
    // Groups are offsets from the model's own base, so the test holds for any base. The two
    // equations on phase fractions have a group each, and the rest share the third.
    const int group = m->m_groupBase;
    EXPECT_EQ(m.Find("Phase_fractions")->group, group + 13);
    EXPECT_EQ(m.Find("Required_VF")->group, group + 14);
    for (const KZ_EquationType* e : m.RegisteredEquations())
        if (e->name != "Phase_fractions" && e->name != "Required_VF") {
            EXPECT_EQ(e->group, group + 15) << e->name;
        }
    // The liquid's phase factor first, then the vapour's, then ZFACTOR held at 1.
    const std::vector<std::string> names = m.Names();
    // With two components six equations come before the factors: two on the fractions, the
    // enthalpy balance, one composition balance per component and Equilibrium2. The range from 6
    // to 9 therefore shifts if the list changes length.
    const std::vector<std::string> head(names.begin() + 6, names.begin() + 9);
    EXPECT_EQ(head, (std::vector<std::string>{"Equilibrium3[1]", "Equilibrium4[1]", "Equilibrium5"}));
}

// Smoothing turns Equilibrium3 and Equilibrium4 from procedure calls into explicit equations and
// drops Equilibrium5, which is why the smoothed roads count 4 in kRoads where the plain Equation
// basis counts 5.
TEST_F(Flash2, SmoothedFactorsReplaceThePhaseFactorCalls) {
    Driven<KZ_PROPS_FLASH2> m;
    m.Components({"A"});
    UserSet(m->FLASHBASIS, "SMOOTHEQUATION");
    m.Drive();
    m.Walk();
    ASSERT_NE(m.Find("Equilibrium3"), nullptr);
    EXPECT_EQ(Stream(*m.Find("Equilibrium3")),
              "20 LFACTOR 21 0.5 19 20 LFACTOR LF 35 19 40 20 LFACTOR LF FLASHSMOOTHTOL");
    EXPECT_EQ(Stream(*m.Find("Equilibrium4")), "20 VFACTOR 21 0.5 19 20 VFACTOR VF 35 19 40 20 VFACTOR VF FLASHSMOOTHTOL");
    for (const KZ_EquationType* e : m.RegisteredEquations()) {
        EXPECT_FALSE(e->IsProcedureEquation() && e->name.rfind("Equilibrium", 0) == 0) << e->name;
        EXPECT_NE(e->name, "Equilibrium5");
    }
}

TEST_F(Flash2, ProcedureBasesChooseTheirFlashAndEnergyBalance) {
    struct Case {
        const char* basis;
        const char* polymer;
        const char* flash;  // null: no flash call
        // False for the PH flash, which gives one more scalar instead, and for the basis that
        // calls no flash.
        bool energyBalance;
    } cases[] = {
        {"procedureph", "no", "Proc_flashPH", false},   {"ProcedurePH", "Yes", "Proc_flashPHPol", false},
        {"ProcedurePV", "No", "Proc_flashPV", true},    {"ProcedurePV", "Yes", "Proc_flashPVOL", true},
        {"ProcedureTV", "No", "Proc_flashTV", true},    {"PROCEDURETV", "Other", "Proc_flashTVOL", true},
        {"Procedure", "NO", "Proc_flash", true},        {"Procedure", "Yes", "Proc_flashPol", true},
        {"Other", "No", nullptr, false},
    };
    for (const Case& c : cases) {
        Driven<KZ_PROPS_FLASH2> m;
        m.Components({"A", "B"});
        UserSet(m->FLASHBASIS, c.basis);
        UserSet(m->POLYMERPROP, c.polymer);
        m.Drive();
        m.Walk();
        int flashEquations = 0, balances = 0;
        for (const KZ_EquationType* e : m.RegisteredEquations()) {
            // The null check comes first because comparing a string with a null pointer is
            // undefined. The result then adds 0 or 1.
            flashEquations += c.flash && e->name == c.flash;
            balances += e->name == "Enth_constraint";
            EXPECT_NE(e->name, "Comp_constraint");
        }
        EXPECT_EQ(balances, c.energyBalance ? 1 : 0) << c.basis;
        // Two compositions over two components and the basis's scalars.
        EXPECT_EQ(flashEquations, c.flash ? (c.energyBalance ? 7 : 8) : 0) << c.basis << " " << c.polymer;
        const bool plain = TWValue::CompareCI("No", c.polymer) == 0;
        EXPECT_NE(m.Find("Proc_mole_dens_liq"), nullptr);
        int plainKValues = 0;
        for (const KZ_EquationType* e : m.RegisteredEquations()) plainKValues += e->name == "Proc_kvalues";
        EXPECT_EQ(plainKValues, plain ? 2 : 0) << c.basis << " " << c.polymer;
    }
}

}  // namespace
