// The three-phase flash sub-model: members, assignments (the two sweeps of
// the key-component index set), the equation counts of its option roads,
// the token streams of its explicit equations and the calls that carry a
// mode or flag of their own.
#include <gtest/gtest.h>

#include <functional>

#include "props/flash3.h"
#include "tests/props/props_driver.h"

using propstest::Driven;
using propstest::Stream;
using propstest::UserSet;

// Each test builds a Driven model, names its components, sets options through UserSet and calls
// Drive, after which the default values and the assignment log can be read. Tests of equations
// then call Walk and look up what it registered with Find or Call, or the counted entries with
// Structure. Options go in before Drive because they steer both the defaults and the choice of
// equations. Loops that build several models call host::resetGlobals before each one, so that no
// model starts from globals left by its predecessor.
extern "C" KZ_ModelType* PROPS_FLASH3Factory();

namespace {

class Flash3 : public propstest::PropsTest {};

// Each named equation's first instance has that token stream.
void ExpectStreams(const Driven<KZ_PROPS_FLASH3>& m,
                   std::initializer_list<std::pair<const char*, const char*>> streams) {
    // ASSERT_NE leaves only this helper, so a missing name ends the remaining stream checks while
    // the calling test goes on. It also keeps a null result of Find from being dereferenced.
    for (const auto& [name, stream] : streams) {
        const KZ_EquationType* e = m.Find(name);
        ASSERT_NE(e, nullptr) << name;
        EXPECT_EQ(Stream(*e), stream) << name;
    }
}


TEST_F(Flash3, DeclaresItsMembersInOrder) {
    Driven<KZ_PROPS_FLASH3> m;
    // The model is neither given components nor driven, so these lists depend on construction
    // alone. They are compared as whole vectors: a member that moves, appears or vanishes fails
    // the test just as a renamed one does.
    const auto [names, described, globals] = propstest::DeclaredBy(&m.model());
    EXPECT_EQ(names,
              (std::vector<std::string>{
                  "GLOBALFLASHBASIS", "GLOBALFLASHSMOOTHTOL", "GLOBALLLSTABILITYCHECK", "GLOBALPROPDAMPING",
                  "GLOBALPROPMODE", "P_MAX", "P_MIN", "T_MAX", "T_MIN", "PROPMODE", "EFFTYPE", "FLASHBASIS", "RIGOR",
                  "PROPDAMPING", "FLASHSMOOTHTOL", "LLSTABILITYCHECK", "KEYCOMPS", "KZ_KEYCOMPSA_SET1", "KEYCOMPSA",
                  "LIQIDMETHOD", "VALIDPHASES", "T", "P", "X1", "X2", "Y", "Z", "LF1", "LF2", "VF", "VFR", "H", "HL1",
                  "HL2", "HV", "RHOL1", "RHOL2", "RHOV", "MWL1", "MWL2", "MWV", "EFF1", "EFF2", "YIN", "RESID", "K1",
                  "K2", "RHOML1", "RHOML2", "LOCK1", "LOCK2", "VFACTOR", "L1FACTOR", "L2FACTOR", "ZFACTOR", "DSID",
                  "POLYMERPROP", "SEGMENTS", "ZMOMC", "SFLOWC", "SMOMC"}));
    // The globals are the nine leading names, GLOBALFLASHBASIS to T_MIN.
    EXPECT_EQ(globals, 9);
    EXPECT_EQ(described,
              (std::vector<std::string>{"GLOBALFLASHBASIS", "GLOBALFLASHSMOOTHTOL", "GLOBALLLSTABILITYCHECK",
                                        "GLOBALPROPDAMPING", "GLOBALPROPMODE", "P_MAX", "P_MIN", "T_MAX", "T_MIN",
                                        "PROPMODE", "EFFTYPE", "FLASHBASIS", "PROPDAMPING", "FLASHSMOOTHTOL",
                                        "LLSTABILITYCHECK", "KEYCOMPS", "LIQIDMETHOD", "EFF1", "EFF2"}));
    KZ_ModelType* made = PROPS_FLASH3Factory();
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->KZ_DefaultDESCRIPTION(), "Model PROPS_FLASH3\tV12");
    // The match ignores case but needs the whole description, tab and version included; the bare
    // model name on the next line is refused.
    EXPECT_TRUE(made->ContainerDerivesFrom("model props_flash3\tv12"));
    EXPECT_FALSE(made->ContainerDerivesFrom("PROPS_FLASH3"));
    // The factory's object is not owned by a Driven, so the test has to release it itself.
    made->Release();
}

TEST_F(Flash3, DefaultAssignmentsInStatementOrder) {
    Driven<KZ_PROPS_FLASH3> m;
    // The component list must be in place before Drive, which sizes the per-component arrays from
    // it.
    m.Components({"A", "B", "C"});
    m.Drive();
    EXPECT_STREQ(m->FLASHBASIS.String(), "Equation");
    EXPECT_STREQ(m->PROPMODE.String(), "Rigorous");
    EXPECT_STREQ(m->LLSTABILITYCHECK.String(), "On");  // the global's "On", not the type's "Off"
    EXPECT_STREQ(m->PROPDAMPING.String(), "Off");
    EXPECT_STREQ(m->EFFTYPE.String(), "Vaporization");
    EXPECT_STREQ(m->RIGOR.String(), "FULL");
    EXPECT_STREQ(m->VALIDPHASES.String(), "Vapor-Liquid-Liquid");
    EXPECT_EQ(m->FLASHSMOOTHTOL.Real(), 1e-6);
    // VFR carries integer bounds, read with Integer(), while the bounds of T and P are reals and
    // are compared with the few-ulp tolerance of EXPECT_DOUBLE_EQ.
    EXPECT_EQ(m->VFR.attr(KZ_Attr::LOWER).Integer(), -1);
    EXPECT_EQ(m->VFR.attr(KZ_Attr::UPPER).Integer(), 1001);
    EXPECT_DOUBLE_EQ(m->T.attr(KZ_Attr::UPPER).Real(), 9726.85);
    EXPECT_DOUBLE_EQ(m->P.attr(KZ_Attr::LOWER).Real(), 1e-5);
    for (auto* array : {&m->X1, &m->X2, &m->Y, &m->Z})
        for (const char* c : {"A", "B", "C"}) {
            ASSERT_NE((*array)(c), nullptr);
            // Equal shares of three components: the literal rounds to the same double as 1.0 /
            // 3.0, so exact comparison holds.
            EXPECT_EQ((*array)(c)->Real(), 0.3333333333333333);
        }
    for (auto* array : {&m->EFF1, &m->EFF2})
        for (const char* c : {"A", "B", "C"}) {
            EXPECT_EQ((*array)(c)->Real(), 1.0);
            // The efficiencies default to fixed at 1, so they are given values and not unknowns
            // unless a user frees them.
            EXPECT_EQ((*array)(c)->attr(KZ_Attr::SPEC).Spec(), KZ_SPEC_FIXED);
        }
    EXPECT_EQ(m->RESID("B")->Real(), 0.0);
    EXPECT_EQ(m->RESID("B")->attr(KZ_Attr::SPEC).Spec(), KZ_SPEC_FIXED);
    // With no key components the set still holds its leading "0".
    EXPECT_EQ(m->KZ_KEYCOMPSA_SET1.fv().Members(), (std::vector<std::string>{"0"}));
    // The last round: 1 to 9, the index set (10), 11 to 37 but 19 (no key
    // components), the index set again; 38 only with polymer.
    std::vector<int> last;
    // The log spans several rounds of assignments. Each record of statement 1 clears the list, so
    // only the final round survives: 1, 2, 1, 2, 3 ends as 1, 2, 3.
    for (const auto& r : host::assignmentLog()) {
        if (r.statement == 1) last.clear();
        // A statement that assigns one value per component logs several records in a row, which
        // collapse into one here. Only neighbours collapse, so a statement that runs again later
        // in the round still shows up twice.
        if (last.empty() || last.back() != r.statement) last.push_back(r.statement);
    }
    std::vector<int> expected;
    for (int n = 1; n <= 37; ++n)
        if (n != 19) expected.push_back(n);
    // The second sweep of statement 10 closes the round, giving 37 entries: 36 from the loop,
    // which leaves out 19, and this one.
    expected.push_back(10);
    EXPECT_EQ(last, expected);
}

TEST_F(Flash3, KeyComponentsIndexTheirArrayAfterZero) {
    Driven<KZ_PROPS_FLASH3> m;
    m.Components({"A", "B", "C"});
    // The keys are given against component order on purpose: the set must keep C before A, as the
    // user wrote them.
    UserSet(m->KEYCOMPS, propstest::SetOf({"C", "A"}));
    m.Drive();
    EXPECT_EQ(m->KZ_KEYCOMPSA_SET1.fv().Members(), (std::vector<std::string>{"0", "C", "A"}));
    // A fatal check, since the lines below dereference the element; an index outside the set would
    // give them nothing to read.
    ASSERT_NE(m->KEYCOMPSA("C"), nullptr);
    EXPECT_STREQ(m->KEYCOMPSA("C")->String(), "C");
    EXPECT_STREQ(m->KEYCOMPSA("A")->String(), "A");
    ASSERT_NE(m->KEYCOMPSA("0"), nullptr);
    EXPECT_STREQ(m->KEYCOMPSA("0")->String(), "");
}

TEST_F(Flash3, PolymerForcesRigorousWhateverTheGlobalSays) {
    Driven<KZ_PROPS_FLASH3> m;
    // The global is reached through a pointer held by the model, hence the dereference. It would
    // hand "Local" down to PROPMODE if the polymer option did not take precedence.
    UserSet(*m->GLOBALPROPMODE, "Local");
    UserSet(m->POLYMERPROP, "yes");
    m.Drive();
    EXPECT_STREQ(m->PROPMODE.String(), "Rigorous");
}

// The equation count of one road for n components.
struct Road {
    const char* what;
    // Member name and value pairs, applied in order as user settings before Drive; an empty list
    // leaves every default in place.
    std::vector<std::pair<const char*, const char*>> options;
    // Maps the number of components to the expected number of equations.
    std::function<int(int)> count;
};

TEST_F(Flash3, EquationCountsOfTheRoads) {
    // With three components the default road has 23 + 15 = 38 equations. Turning the stability
    // check off takes one away in rigorous mode, giving 37, but none in local mode. A basis
    // outside the list leaves 14 + 6 = 20.
    const Road roads[] = {
        {"defaults: coefficient call, rigorous, vaporization", {}, [](int n) { return 23 + 5 * n; }},
        {"stability check off: lock equations", {{"LLSTABILITYCHECK", "Off"}}, [](int n) { return 22 + 5 * n; }},
        {"damped coefficients", {{"PROPDAMPING", "On"}}, [](int n) { return 23 + 5 * n; }},
        {"Murphree", {{"EFFTYPE", "Murphree"}}, [](int n) { return 23 + 5 * n; }},
        {"smoothed", {{"FLASHBASIS", "SmoothEquation"}}, [](int n) { return 22 + 5 * n; }},
        {"polymer, vaporization", {{"POLYMERPROP", "Yes"}}, [](int n) { return 22 + 5 * n; }},
        {"polymer, Murphree equations", {{"POLYMERPROP", "Yes"}, {"EFFTYPE", "Murphree"}},
         [](int n) { return 22 + 5 * n; }},
        {"local", {{"PROPMODE", "Local"}}, [](int n) { return 23 + 5 * n; }},
        {"local, stability check off", {{"PROPMODE", "local"}, {"LLSTABILITYCHECK", "Off"}},
         [](int n) { return 23 + 5 * n; }},
        {"procedure", {{"FLASHBASIS", "Procedure"}}, [](int n) { return 20 + 5 * n; }},
        {"procedure PH", {{"FLASHBASIS", "procedureph"}}, [](int n) { return 20 + 5 * n; }},
        {"procedure PV, polymer", {{"FLASHBASIS", "ProcedurePV"}, {"POLYMERPROP", "Yes"}},
         [](int n) { return 20 + 5 * n; }},
        {"procedure TV", {{"FLASHBASIS", "ProcedureTV"}}, [](int n) { return 20 + 5 * n; }},
        {"a basis outside the list: no flash call", {{"FLASHBASIS", "Other"}}, [](int n) { return 14 + 2 * n; }},
    };
    // The empty list tests the constant of each formula, and one and three components test its
    // slope. The first list spells out its type because the element type cannot be deduced from
    // bare braces.
    for (const Road& road : roads)
        for (const std::vector<std::string>& components :
             {std::vector<std::string>{}, {"A"}, {"A", "B", "C"}}) {
            host::resetGlobals();
            Driven<KZ_PROPS_FLASH3> m;
            m.Components(components);
            for (const auto& [name, value] : road.options) {
                KZ_Containable* member = m->FindProperty(name);
                // The cast yields null both for an unknown name and for a member that is not a
                // VarParam, so a misspelt option stops the test instead of silently counting the
                // default road.
                ASSERT_NE(dynamic_cast<KZ_VarParam*>(member), nullptr) << name;
                UserSet(*dynamic_cast<KZ_VarParam*>(member), value);
            }
            m.Drive();
            const int n = static_cast<int>(components.size());
            // What remains of the walk's result after taking off the model's own count is the
            // starting offset; it is taken off emitted below, so that the counted and the emitted
            // equations meet the same formula.
            const int base = m.Walk() - m.model().m_localEqnCount;
            EXPECT_EQ(m.model().m_localEqnCount, road.count(n)) << road.what << ", n = " << n;
            EXPECT_EQ(m.emitted - base, road.count(n)) << road.what << ", n = " << n;
            // Equal totals could hide a mismatch between single equations, so the walk is also
            // compared in detail.
            EXPECT_TRUE(propstest::WalkDifferences(m.model(), m.counted).empty()) << road.what;
        }
}

TEST_F(Flash3, TokenStreamsOfTheExplicitEquations) {
    Driven<KZ_PROPS_FLASH3> m;
    m.Components({"A", "B"});
    // The lock equations KZ_Eqn16 and KZ_Eqn17 need the check off, which is not the default. Two
    // components make the operand lists between 44 and 0 show more than one entry.
    UserSet(m->LLSTABILITYCHECK, "Off");
    m.Drive();
    m.Walk();
    ExpectStreams(m, {
        {"Phase_fractions", "20 1.0 19 19 VF LF1 LF2"},
        {"Required_VF", "20 VFR 19 20 VF VFACTOR 21 1000i 21 L1FACTOR L2FACTOR"},
        {"Enth_constraint", "20 H 19 19 21 VF HV 21 LF1 HL1 21 LF2 HL2"},
        {"Comp_constraint", "20 Z(A) 19 19 21 VF Y(A) 21 LF1 X1(A) 21 LF2 X2(A)"},
        {"Equilibrium3", "20 19 VFACTOR 44 Y(A) Y(B) 0 19 L1FACTOR 44 X1(A) X1(B) 0"},
        {"Equilibrium4", "20 19 VFACTOR 44 Y(A) Y(B) 0 19 L2FACTOR 44 X2(A) X2(B) 0"},
        {"Equilibrium8", "19 -1.0 ZFACTOR"},
        {"KZ_Eqn16", "1 LOCK1"},
        {"KZ_Eqn17", "1 LOCK2"},
        {"Rig_mole_dens_liq1", "20 22 21 0.05 RHOML1 MWL1 21 0.05 RHOL1"},
        {"Rig_mole_dens_liq2", "20 22 21 0.05 RHOML2 MWL2 21 0.05 RHOL2"},
    });
    // Instances count from zero, so 1 is the equation of the second component, B.
    ASSERT_NE(m.Find("Comp_constraint", 1), nullptr);
    EXPECT_EQ(Stream(*m.Find("Comp_constraint", 1)), "20 Z(B) 19 19 21 VF Y(B) 21 LF1 X1(B) 21 LF2 X2(B)");
}

TEST_F(Flash3, SmoothedAndPolymerMurphreeStreams) {
    Driven<KZ_PROPS_FLASH3> m;
    m.Components({"A"});
    // Lower case is deliberate: option values match whatever their case.
    UserSet(m->FLASHBASIS, "smoothequation");
    UserSet(m->POLYMERPROP, "Yes");
    UserSet(m->EFFTYPE, "Murphree");
    m.Drive();
    m.Walk();
    ExpectStreams(m, {
        {"Equilibrium5", "20 L1FACTOR 21 0.5 19 20 L1FACTOR LF1 35 19 40 20 L1FACTOR LF1 FLASHSMOOTHTOL"},
        {"Equilibrium6", "20 L2FACTOR 21 0.5 19 20 L2FACTOR LF2 35 19 40 20 L2FACTOR LF2 FLASHSMOOTHTOL"},
        {"Equilibrium7", "20 VFACTOR 21 0.5 19 20 VFACTOR VF 35 19 40 20 VFACTOR VF FLASHSMOOTHTOL"},
        {"KZ_Eqn43", "20 Y(A) 19 YIN(A) 21 EFF1(A) 20 21 21 19 1i LOCK1 K1(A) X1(A) YIN(A)"},
        {"KZ_Eqn44", "20 Y(A) 19 YIN(A) 21 EFF2(A) 20 21 21 19 1i LOCK2 K2(A) X2(A) YIN(A)"},
    });
    // Smoothing replaces the equation on ZFACTOR, which the default basis does emit.
    EXPECT_EQ(m.Find("Equilibrium8"), nullptr);
    std::vector<std::string> eqn43NonZeros;
    // The entry is found by its shape, as structure entries are not looked up by name here. The
    // size test comes first so that index 2 exists; if nothing matches, the list stays empty and
    // the comparison fails.
    for (const auto& s : m->Structure())
        if (s.nonZeroNames.size() == 7 && s.nonZeroNames[2] == "EFF1(A)") eqn43NonZeros = s.nonZeroNames;
    // Non-zeros follow the operands one by one, constants left out, so YIN(A) appears twice
    // because the equation reads it twice.
    EXPECT_EQ(eqn43NonZeros,
              (std::vector<std::string>{"Y(A)", "YIN(A)", "EFF1(A)", "LOCK1", "K1(A)", "X1(A)", "YIN(A)"}));
}

// The procedure equations of a call, as (qualifier, call site, mode, flag).
struct CallSeen {
    std::vector<std::string> qualifiers;
    // Mode and flag start at -1 because 0 is a value a real call can have; a call that is not
    // found thus fails the comparison.
    int callSite = 0, mode = -1, flag = -1;
    std::string entry;
};

CallSeen Call(const Driven<KZ_PROPS_FLASH3>& m, const std::string& name) {
    CallSeen c;
    for (const KZ_EquationType* e : m.RegisteredEquations()) {
        // Explicit equations can share a name with a call, as Equilibrium5 does, and the
        // static_cast below is valid only for procedure equations. Qualifiers gather over every
        // match, while the other fields keep the last one's values.
        if (e->name != name || !e->IsProcedureEquation()) continue;
        const auto* p = static_cast<const KZ_ProcedureEquationType*>(e);
        c.qualifiers.push_back(p->qualifier);
        c.callSite = p->callSite;
        c.flag = p->flag;
        c.mode = p->procedure->Mode();
        c.entry = p->procedure->EntryPointName();
    }
    return c;
}

TEST_F(Flash3, CoefficientCallByDamping) {
    // Damping changes the call site alone; qualifiers, mode, flag and entry point must stay the
    // same.
    for (const auto& [damping, site] : {std::pair{"off", 357724432}, std::pair{"On", 357722416}}) {
        host::resetGlobals();
        Driven<KZ_PROPS_FLASH3> m;
        m.Components({"A", "B"});
        UserSet(m->PROPDAMPING, damping);
        m.Drive();
        m.Walk();
        const CallSeen c = Call(m, "Loc_flash3_par");
        EXPECT_EQ(c.qualifiers, (std::vector<std::string>{"[1]", "[2]", "[3]"}));
        EXPECT_EQ(c.callSite, site) << damping;
        EXPECT_EQ(c.mode, 25);
        EXPECT_EQ(c.flag, 1);
        EXPECT_EQ(c.entry, "TW55IF_gpl3pfkc");
    }
}

TEST_F(Flash3, FlashCallOfEachProcedureBasis) {
    struct Case {
        const char *basis, *polymer, *call, *entry;
        int site;
        // PH has one call equation more than the others, which makes up for its missing enthalpy
        // balance: both roads total 20 + 5n.
        std::size_t equations;  // with three components
    } cases[] = {
        {"Procedure", "No", "Proc_flashKC", "TW55IF_gpi3fhkc", 357730368, 14},
        {"ProcedurePH", "no", "Proc_flashPHKC", "TW55IF_gpi3phkc", 357732272, 15},
        {"ProcedurePV", "No", "Proc_flashPVKC", "TW55IF_gpi3pvkc", 357730256, 14},
        {"ProcedureTV", "No", "Proc_flashTVKC", "TW55IF_gpi3tvkc", 357729248, 14},
        {"procedure", "Yes", "Proc_flashPol", "TW55IF_gpipfl3", 357729584, 14},
        {"ProcedurePH", "Other", "Proc_flashPHPol", "TW55IF_gpip3ph", 357732720, 15},
        {"ProcedurePV", "Yes", "Proc_flashPVPol", "TW55IF_gpip3pv", 357729472, 14},
        {"ProcedureTV", "Yes", "Proc_flashTVPol", "TW55IF_gpip3tv", 357731824, 14},
    };
    // "Other" in the table takes the polymer call too, so that road does not depend on the value
    // reading "Yes".
    for (const Case& k : cases) {
        host::resetGlobals();
        Driven<KZ_PROPS_FLASH3> m;
        m.Components({"A", "B", "C"});
        UserSet(m->FLASHBASIS, k.basis);
        UserSet(m->POLYMERPROP, k.polymer);
        m.Drive();
        m.Walk();
        const CallSeen c = Call(m, k.call);
        // A different call leaves the qualifiers empty, so a wrong choice of procedure fails here
        // first.
        EXPECT_EQ(c.qualifiers.size(), k.equations) << k.call;
        EXPECT_EQ(c.callSite, k.site) << k.call;
        EXPECT_EQ(c.mode, 100) << k.call;
        EXPECT_EQ(c.entry, k.entry) << k.call;
        // Only PH takes H as an input and so has no enthalpy balance.
        EXPECT_EQ(m.Find("Enth_constraint") == nullptr, std::string(k.call).find("PH") != std::string::npos);
        // Under these bases Equilibrium5 is a procedure call; the explicit equation of that name
        // under smoothing would leave call site 0 and mode -1.
        EXPECT_EQ(Call(m, "Equilibrium5").callSite, 357731488);
        EXPECT_EQ(Call(m, "Equilibrium5").mode, 20);
    }
}

}  // namespace
