// The vapour-liquid-free-water flash sub-model: members, assignments, the
// equation counts of its option roads, and its two water rules: the
// free-water constraint runs over the list less the water set, while the
// water equations run over a one-name set from WATERID and are skipped, in
// both walks, when the list lacks that component.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "props/flash2w.h"
#include "tests/props/props_driver.h"

using propstest::Driven;
using propstest::Stream;
using propstest::UserSet;

// Checks a flash model with two liquids, the second of them free water, through its declarations,
// assignments and registered equations. Options and globals are set first, then Drive runs the
// assignments and Walk the equations. Totals are compared just for lists that contain water, since
// its absence changes several counts at once; a separate test varies the list and WATERID and
// counts instances by name. The last test fixes the operands and their order for the forms that
// the property mode, polymer option and efficiency type select.
extern "C" KZ_ModelType* PROPS_FLASH2WFactory();

namespace {

class Flash2W : public propstest::PropsTest {};

using Names = std::vector<std::string>;

TEST_F(Flash2W, DeclaresItsMembersInOrder) {
    Driven<KZ_PROPS_FLASH2W> m;
    const auto [names, described, globals] = propstest::DeclaredBy(&m.model());
    EXPECT_EQ(names, (Names{"GLOBALFLASHBASIS", "GLOBALFLASHSMOOTHTOL", "GLOBALPROPDAMPING", "GLOBALPROPMODE", "MWW",
                            "P_MAX", "P_MIN", "T_MAX", "T_MIN", "WATERID", "PROPMODE", "EFFTYPE", "FLASHBASIS",
                            "RIGOR", "PROPDAMPING", "FLASHSMOOTHTOL", "T", "P", "X1", "X2", "Y", "Z", "LF1", "LF2",
                            "VF", "VFR", "H", "HL1", "HL2", "HV", "RHOL1", "RHOL2", "RHOV", "MWL1", "MWL2", "MWV",
                            "EFF1", "EFF2", "YIN", "RESID", "K1", "K1W", "K2W", "RHOML1", "RHOML2", "VFACTOR",
                            "L1FACTOR", "L2FACTOR", "ZFACTOR", "DSID", "POLYMERPROP", "SEGMENTS", "ZMOMC", "SFLOWC",
                            "SMOMC"}));
    // Ten, because MWW and WATERID are globals here besides the flash basis, damping, mode and
    // limit globals.
    EXPECT_EQ(globals, 10);
    EXPECT_EQ(described, (Names{"GLOBALFLASHBASIS", "GLOBALFLASHSMOOTHTOL", "GLOBALPROPDAMPING", "GLOBALPROPMODE",
                                "P_MAX", "P_MIN", "T_MAX", "T_MIN", "WATERID", "PROPMODE", "EFFTYPE", "FLASHBASIS",
                                "PROPDAMPING", "FLASHSMOOTHTOL", "EFF1", "EFF2"}));
    KZ_ModelType* made = PROPS_FLASH2WFactory();
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->KZ_DefaultDESCRIPTION(), "Model PROPS_FLASH2W\tV12");
    EXPECT_TRUE(made->ContainerDerivesFrom("MODEL PROPS_FLASH2W\tV12"));
    // The plain flash's name differs by one letter, so this rules out both a loose name match and
    // a derivation from that model.
    EXPECT_FALSE(made->ContainerDerivesFrom("Model PROPS_FLASH2\tV12"));
    made->Release();
}

TEST_F(Flash2W, DefaultAssignments) {
    Driven<KZ_PROPS_FLASH2W> m;
    m.Components({"A", "B", "C", "D", "E"});
    // MWW is a global reached through a pointer, and it is set before Drive because the assignment
    // of MWL2 reads it. A value unlike the default shows that MWL2 follows the global and is not
    // filled from a constant.
    UserSet(*m->MWW, 18.5);
    m.Drive();
    EXPECT_STREQ((*m->WATERID).String(), "Water");
    EXPECT_STREQ(m->RIGOR.String(), "DECANT");
    EXPECT_STREQ(m->PROPMODE.String(), "Rigorous");
    EXPECT_STREQ(m->FLASHBASIS.String(), "Equation");
    EXPECT_STREQ(m->PROPDAMPING.String(), "Off");
    EXPECT_STREQ(m->EFFTYPE.String(), "Vaporization");
    EXPECT_STREQ(m->POLYMERPROP.String(), "No");
    EXPECT_EQ(m->MWL2.Real(), 18.5);  // the user's MWW, not the default 18.01528
    // EFF2 is a single scalar, since the free-water equilibrium is written for the water component
    // alone, while EFF1 has an entry per component.
    EXPECT_EQ(m->EFF2.Real(), 1.0);
    EXPECT_EQ(m->EFF2.attr(KZ_Attr::SPEC).Spec(), KZ_SPEC_FIXED);
    EXPECT_EQ(m->VFR.attr(KZ_Attr::LOWER).Integer(), -1);
    EXPECT_EQ(m->VFR.attr(KZ_Attr::UPPER).Integer(), 1001);
    EXPECT_EQ(m->VFR.attr(KZ_Attr::UPPER).kind(), TWValue::Kind::Integer);
    for (const char* c : {"A", "B", "C", "D", "E"}) {
        for (auto* array : {&m->X1, &m->X2, &m->Y, &m->Z}) EXPECT_EQ((*array)(c)->Real(), 0.2) << c;
        EXPECT_EQ(m->YIN(c)->Real(), 0.5);  // not assigned: its type's default
        EXPECT_EQ(m->EFF1(c)->attr(KZ_Attr::SPEC).Spec(), KZ_SPEC_FIXED);
        EXPECT_EQ(m->RESID(c)->attr(KZ_Attr::SPEC).Spec(), KZ_SPEC_FIXED);
    }
}

struct Road {
    const char* flashBasis;
    const char* propMode;
    const char* polymer;
    const char* effType;
    // The expected count is base + perComponent * n, valid with water in the list. The -1 on the
    // equation roads is the FW_Constraint that water itself does not get. Equation with Rigorous
    // has base 22 and 4 per component, so water alone gives 26 and three components give 34.
    int base, perComponent;
};
// With n components and water in the list: A 3; B 6 + n + (n - 1), or 5 + ...
// smoothed; C 13 + 2n; D 14 + 2n; E 4 + 3n + 6 and 9 + n; 4 + 9 + n without a flash.
const Road kRoads[] = {
    {"Equation", "Rigorous", "No", "Vaporization", 3 + 7 - 1 + 13, 2 + 2},
    {"equation", "Rigorous", "Yes", "Murphree", 3 + 7 - 1 + 13, 2 + 2},
    {"Equation", "Local", "No", "Murphree", 3 + 7 - 1 + 14, 2 + 2},
    {"SmoothEquation", "Rigorous", "Other", "Vaporization", 3 + 6 - 1 + 13, 2 + 2},
    {"SMOOTHEQUATION", "Other", "No", "Vaporization", 3 + 6 - 1 + 14, 2 + 2},
    {"ProcedurePH", "Rigorous", "No", "Vaporization", 3 + 10 + 9, 3 + 1},
    {"ProcedurePV", "Local", "Yes", "Murphree", 3 + 10 + 9, 3 + 1},
    {"ProcedureTV", "Rigorous", "No", "Vaporization", 3 + 10 + 9, 3 + 1},
    {"Procedure", "Rigorous", "Other", "Vaporization", 3 + 10 + 9, 3 + 1},
    {"Other", "Rigorous", "No", "Vaporization", 3 + 4 + 9, 1},
};

// Lists without water are kept out, as they would gain a constraint and lose the water equations.
// With water as the sole component the free-water constraint has no instance at all, which tries
// the lower end of the formula.
TEST_F(Flash2W, EquationCountsOfEveryRoadWithWaterInTheList) {
    for (const Road& r : kRoads)
        for (const Names& components : {Names{"Water"}, Names{"Water", "A", "B"}}) {
            Driven<KZ_PROPS_FLASH2W> m;
            m.Components(components);
            UserSet(m->FLASHBASIS, r.flashBasis);
            UserSet(m->PROPMODE, r.propMode);
            UserSet(m->POLYMERPROP, r.polymer);
            UserSet(m->EFFTYPE, r.effType);
            m.Drive();
            const int n = static_cast<int>(components.size());
            EXPECT_EQ(m.Walk(), r.base + r.perComponent * n) << r.flashBasis << " " << r.propMode << " n=" << n;
            EXPECT_TRUE(propstest::WalkDifferences(m.model(), m.counted).empty());
        }
}

// Counts the instances of an equation among those emitted, which Find cannot tell as it returns
// one entry. A skipped equation gives 0.
int CountNamed(const Driven<KZ_PROPS_FLASH2W>& m, const std::string& name) {
    int n = 0;
    for (const KZ_EquationType* e : m.RegisteredEquations()) n += e->name == name;
    return n;
}

// The two water rules, on the roads that carry the water equations.
TEST_F(Flash2W, FreeWaterConstraintAndWaterEquationsFollowTheList) {
    struct Case {
        Names components;
        const char* waterId;
        // The order and the spelling are those of the component list, not of WATERID.
        Names constrained;  // components held out of the free water, in order
        int waterEquations;  // instances of each water equation
    } cases[] = {
        {{"WATER", "A", "B"}, nullptr, {"A", "B"}, 1},  // WATERID "Water" names WATER: case ignored
        {{"A", "Water", "B"}, nullptr, {"A", "B"}, 1},
        {{"A", "B", "C"}, nullptr, {"A", "B", "C"}, 0},  // no water: every component constrained, no water equation
        {{"Water"}, nullptr, {}, 1},
        {{}, nullptr, {}, 0},
        {{"H2O", "A"}, "h2o", {"A"}, 1},
        {{"Water", "A"}, "", {"Water", "A"}, 0},
    };
    // Hides the Road above within this test. A row names the water equations its options select,
    // so they can be checked against one instance count. The Local rows have two, because K1W gets
    // an equation of its own there.
    struct Road {
        const char* propMode;
        const char* polymer;
        const char* effType;
        Names waterNames;
    } roads[] = {
        {"Rigorous", "No", "Vaporization", {"Rig_Equilibrium2a"}},
        {"Rigorous", "No", "Murphree", {"Rig_Equilibrium2b"}},
        {"Rigorous", "Yes", "Vaporization", {"KZ_Eqn37"}},
        {"Rigorous", "Yes", "Murphree", {"KZ_Eqn39"}},
        {"Local", "No", "Vaporization", {"Loc_Equilibrium2a", "Loc_K1W"}},
        {"Local", "No", "Murphree", {"Loc_Equilibrium2b", "Loc_K1W"}},
    };
    for (const Case& c : cases)
        for (const Road& r : roads) {
            Driven<KZ_PROPS_FLASH2W> m;
            m.Components(c.components);
            if (c.waterId) UserSet(*m->WATERID, c.waterId);
            UserSet(m->PROPMODE, r.propMode);
            UserSet(m->POLYMERPROP, r.polymer);
            UserSet(m->EFFTYPE, r.effType);
            m.Drive();
            m.Walk();
            // A skipped water equation has to be skipped in both walks. If just one of them left
            // it out, the counts or the entries would differ here.
            EXPECT_TRUE(propstest::WalkDifferences(m.model(), m.counted).empty());
            Names constrained;
            // Token 0 is the leading code and token 1 the variable, as in the stream "1 X2(A)", so
            // the full name tells which component is constrained.
            for (const KZ_EquationType* e : m.RegisteredEquations())
                if (e->name == "FW_Constraint") constrained.push_back(e->tokens.at(1).var->FullName());
            Names expected;
            for (const std::string& i : c.constrained) expected.push_back("X2(" + i + ")");
            // Vector equality checks the order too: the list WATER, A, B expects X2(A), X2(B), and
            // a list of water alone expects an empty vector.
            EXPECT_EQ(constrained, expected) << r.propMode << " " << r.effType;
            for (const std::string& name : r.waterNames)
                EXPECT_EQ(CountNamed(m, name), c.waterEquations) << name << " " << c.components.size();
        }
}

TEST_F(Flash2W, TokenStreamsOfTheWaterAndFrameEquations) {
    struct Case {
        const char* propMode;
        const char* polymer;
        const char* effType;
        // Pairs of equation name and token text. The Murphree forms take YIN as an operand and the
        // Vaporization forms do not, so the text shows which form was chosen.
        std::vector<std::pair<const char*, const char*>> streams;
    } cases[] = {
        {"Rigorous", "No", "Vaporization",
         {{"Phase_fractions", "20 1.0 19 19 VF LF1 LF2"},
          {"Required_VF", "20 VFR 19 20 VF VFACTOR 21 1000i 21 L1FACTOR L2FACTOR"},
          {"KZ_Eqn3", "20 MWW MWL2"},
          {"Enth_constraint", "20 H 19 19 21 VF HV 21 LF1 HL1 21 LF2 HL2"},
          {"Mole_fractions", "20 Z(Water) 19 19 21 VF Y(Water) 21 LF1 X1(Water) 21 LF2 X2(Water)"},
          {"Equilibrium3", "20 19 VFACTOR 44 Y(Water) Y(A) 0 19 L1FACTOR 44 X1(Water) X1(A) 0"},
          {"Equilibrium4", "20 19 VFACTOR 44 Y(Water) Y(A) 0 19 L2FACTOR 44 X2(Water) X2(A) 0"},
          {"Equilibrium8", "19 -1.0 ZFACTOR"},
          {"FW_Constraint", "1 X2(A)"},
          {"Rig_mole_dens_liq2", "20 22 21 0.05 RHOML2 MWW 21 0.05 RHOL2"},
          {"Rig_Equilibrium2a", "20 21 21 EFF2 K2W X2(Water) Y(Water)"}}},
        {"Rigorous", "No", "Murphree",
         {{"Rig_Equilibrium2b", "20 Y(Water) 19 YIN(Water) 21 EFF2 20 21 K2W X2(Water) YIN(Water)"}}},
        {"Rigorous", "Yes", "Vaporization",
         {{"KZ_Eqn36", "20 Y(Water) 21 21 EFF1(Water) K1(Water) X1(Water)"},
          {"KZ_Eqn37", "20 Y(Water) 21 21 EFF2 K2W X2(Water)"}}},
        {"Rigorous", "Yes", "Murphree",
         {{"KZ_Eqn38", "20 Y(Water) 19 YIN(Water) 21 EFF1(Water) 20 21 K1(Water) X1(Water) YIN(Water)"},
          {"KZ_Eqn39", "20 Y(Water) 19 YIN(Water) 21 EFF2 20 21 K2W X2(Water) YIN(Water)"}}},
        {"Local", "No", "Vaporization",
         {{"Loc_Equilibrium2a", "20 21 21 EFF2 K2W X2(Water) Y(Water)"},
          {"Loc_mole_dens_liq1", "20 22 21 0.05 RHOML1 MWL1 21 0.05 RHOL1"},
          {"Loc_K1W", "20 K1W K1(Water)"}}},
    };
    for (const Case& c : cases) {
        Driven<KZ_PROPS_FLASH2W> m;
        // Water comes first, so for an equation over the whole list Find gives the Water instance,
        // while FW_Constraint, which leaves water out, shows X2(A).
        m.Components({"Water", "A"});
        UserSet(m->PROPMODE, c.propMode);
        UserSet(m->POLYMERPROP, c.polymer);
        UserSet(m->EFFTYPE, c.effType);
        m.Drive();
        m.Walk();
        for (const auto& [name, stream] : c.streams) {
            const KZ_EquationType* e = m.Find(name);
            // Guards the dereference below. A failed ASSERT returns from the whole test, so the
            // remaining streams and option rows then go unchecked.
            ASSERT_NE(e, nullptr) << name;
            EXPECT_EQ(Stream(*e), stream) << name;
        }
    }
}

}  // namespace
