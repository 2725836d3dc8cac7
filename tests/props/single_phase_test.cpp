// The vapour and liquid sub-models: members, default assignments, and the
// equations of each property road.
#include <gtest/gtest.h>

#include "props/liquid.h"
#include "props/vapor.h"
#include "tests/props/props_driver.h"

using propstest::Driven;
using propstest::UserSet;

// C linkage leaves the types out of the symbol name, so the linker won't notice if these
// hand-written declarations stop matching the definitions.
extern "C" KZ_ModelType* PROPS_VAPORFactory();
extern "C" KZ_ModelType* PROPS_LIQUIDFactory();

namespace {

// Gives the suite its name and inherits the reset of globals and logs around each test. The tests
// below read the log from its start, so they depend on that.
class SinglePhase : public propstest::PropsTest {};

// description serves only as a flag here: null when the member was declared without one, an empty
// string when it had one. The text itself is compared in ExpectMembers.
struct Declared {
    std::string name;
    std::string kind;
    const char* description;
};

std::vector<Declared> DeclarationsOf(const KZ_Containable* owner) {
    std::vector<Declared> out;
    for (const auto& r : host::declarationLog())
        if (r.owner == owner) out.push_back({r.name, r.kind, r.hasDescription ? "" : nullptr});
    return out;
}

// Names in declaration order; the five globals come first and only they,
// with PROPMODE, carry a description.
void ExpectMembers(const KZ_Containable* owner, const std::vector<std::string>& names) {
    const auto declared = DeclarationsOf(owner);
    // An ASSERT leaves only this helper, not the calling test. It is needed before the loop, which
    // indexes both lists by the same i.
    ASSERT_EQ(declared.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(declared[i].name, names[i]);
        EXPECT_EQ(declared[i].kind, i < 5 ? "global" : "ordinary") << names[i];
        // Indexes 0 to 4 are the globals and index 5 is PROPMODE, hence 5 in the kind test above
        // and 6 here. A member inserted before PROPMODE shifts both limits.
        EXPECT_EQ(declared[i].description != nullptr, i < 6) << names[i];
    }
    // The full records are read again because Declared keeps neither the direction nor the
    // description text.
    for (const auto& r : host::declarationLog()) {
        if (r.owner != owner) continue;
        EXPECT_EQ(r.direction, 0) << r.name;
        if (r.name == "PROPMODE") {
            EXPECT_EQ(r.description, "Property calculation method");
        }
        if (r.name == "T_MIN") {
            EXPECT_EQ(r.description, "Temperature lower limit (C)");
        }
    }
}

TEST_F(SinglePhase, VaporDeclaresItsEighteenMembersInOrder) {
    Driven<KZ_PROPS_VAPOR> m;
    ExpectMembers(&m.model(), {"GLOBALPROPMODE", "P_MAX", "P_MIN", "T_MAX", "T_MIN", "PROPMODE", "T", "P", "Y", "H",
                               "RHO", "MW", "DSID", "POLYMERPROP", "SEGMENTS", "ZMOMC", "SFLOWC", "SMOMC"});
}

// One more than the vapour: RHOM follows MW, and X stands where the vapour has Y.
TEST_F(SinglePhase, LiquidDeclaresItsNineteenMembersInOrder) {
    Driven<KZ_PROPS_LIQUID> m;
    ExpectMembers(&m.model(), {"GLOBALPROPMODE", "P_MAX", "P_MIN", "T_MAX", "T_MIN", "PROPMODE", "T", "P", "X", "H",
                               "RHO", "MW", "RHOM", "DSID", "POLYMERPROP", "SEGMENTS", "ZMOMC", "SFLOWC", "SMOMC"});
}

TEST_F(SinglePhase, IdentityAndFactories) {
    struct Case {
        KZ_ModelType* (*factory)();
        const char* signature;
    } cases[] = {{PROPS_VAPORFactory, "Model PROPS_VAPOR\tV12"}, {PROPS_LIQUIDFactory, "Model PROPS_LIQUID\tV12"}};
    for (const Case& c : cases) {
        KZ_ModelType* m = c.factory();
        ASSERT_NE(m, nullptr);
        // The factory hands over exactly one reference, which the Release below gives back. Driven
        // differs: it constructs the object itself and calls AddRef.
        EXPECT_EQ(m->RefCount(), 1);
        EXPECT_STREQ(m->KZ_DefaultDESCRIPTION(), c.signature);
        std::string lower = c.signature;
        // tolower is undefined for a negative char, hence the cast to unsigned char first.
        for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        // The lowered signature must still match, so the comparison has to ignore letter case, in
        // the version part too.
        EXPECT_TRUE(m->ContainerDerivesFrom(lower.c_str()));
        EXPECT_FALSE(m->ContainerDerivesFrom("Model PROPS_LWE\tV12"));
        EXPECT_TRUE(m->ContainerDerivesFrom("Model GENERICMODEL\tV12"));  // the base answers
        double r = 0;
        EXPECT_EQ(m->Residuals(&r, 0, 0), 0);
        EXPECT_EQ(m->Jacobian(&r, 0, 0), 0);
        m->Release();
        // SetUp runs once per test, not once per case, so without this the vapour's globals would
        // still exist when the liquid is built.
        host::resetGlobals();
    }
}

TEST_F(SinglePhase, FactoryWithoutMemoryReturnsNullAndTakesNothing) {
    host::injectAllocFailure(0, 1);
    EXPECT_EQ(PROPS_VAPORFactory(), nullptr);
    // Put back straight after the one call under test, before anything else in the process
    // allocates.
    host::injectAllocFailure(0, 0);
    EXPECT_EQ(host::allocStats().refused >= 1, true);
}

TEST_F(SinglePhase, DefaultAssignmentsInStatementOrder) {
    Driven<KZ_PROPS_LIQUID> m;
    // The segments and components must be given before Drive, which assigns and sizes from them:
    // two segments give SFLOWC its two elements.
    m.model().SetComponentListOption("SEGMENTS", propstest::SetOf({"SEG1", "SEG2"}));
    m.Components({"A", "B", "C"});
    m.Drive();
    EXPECT_DOUBLE_EQ(m->T.attr(KZ_Attr::LOWER).Real(), -253.15);
    EXPECT_DOUBLE_EQ(m->T.attr(KZ_Attr::UPPER).Real(), 9726.85);
    EXPECT_DOUBLE_EQ(m->P.attr(KZ_Attr::LOWER).Real(), 1e-5);
    EXPECT_DOUBLE_EQ(m->P.attr(KZ_Attr::UPPER).Real(), 500.0);
    EXPECT_STREQ(m->PROPMODE.String(), "Rigorous");
    EXPECT_STREQ(m->POLYMERPROP.String(), "No");
    EXPECT_EQ(m->SEGMENTS.fv().Members(), (std::vector<std::string>{"SEG1", "SEG2"}));
    EXPECT_EQ(m->SFLOWC.Size(), 2u);
    for (const char* c : {"A", "B", "C"}) {
        ASSERT_NE(m->X(c), nullptr);
        EXPECT_EQ(m->X(c)->Real(), 1.0 / 3.0) << c;
    }
    // The first round's statements, in order: no statement 14 (POLYMERPROP
    // reads "No") and no statement 11 before the elements exist.
    std::vector<int> statements;
    for (const auto& r : host::assignmentLog()) {
        // Twelve statements make up the first pass (1 to 10, 12 and 13). The thirteenth record is
        // the 1 that opens the next pass, which shows that nothing follows 13.
        if (statements.size() == 13) break;
        statements.push_back(r.statement);
        // The same two numbers that Drive passes to ExecuteAssignments.
        EXPECT_EQ(r.passA, 10u);
        EXPECT_EQ(r.passB, 0u);
    }
    EXPECT_EQ(statements, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13, 1}));
    // Numbers are assigned as reals, texts as texts.
    for (const auto& r : host::assignmentLog()) {
        // This loop covers the whole log, so it also meets statement 11, which appears only in a
        // later pass. The check is an implication: statements outside this group pass it untested.
        const bool real = (r.statement >= 2 && r.statement <= 5) || r.statement == 11;
        EXPECT_TRUE(!real || r.value.kind() == TWValue::Kind::Real) << r.target;
        if (r.statement == 6 || r.statement == 12) {
            EXPECT_EQ(r.value.kind(), TWValue::Kind::String);
        }
        if (r.statement == 13) {
            EXPECT_TRUE(r.value.IsSet());
        }
    }
}

TEST_F(SinglePhase, OneComponentStartsPureAndEmptyListAssignsNothing) {
    Driven<KZ_PROPS_VAPOR> one;
    one.Components({"A"});
    one.Drive();
    ASSERT_NE(one->Y("A"), nullptr);
    EXPECT_EQ(one->Y("A")->Real(), 1.0);

    // The first model's run logged its own statement 11, and the loop below doesn't filter by
    // owner, so the log has to be emptied first.
    host::clearLogs();
    Driven<KZ_PROPS_VAPOR> none;
    none.Drive();
    for (const auto& r : host::assignmentLog()) EXPECT_NE(r.statement, 11);
    EXPECT_EQ(none->Y.Size(), 0u);
}

TEST_F(SinglePhase, PolymerYesForcesRigorousOverTheGlobalMode) {
    Driven<KZ_PROPS_VAPOR> m;
    m.Components({"A"});
    // Only the global is set by the user, not PROPMODE. A user value on PROPMODE would stand over
    // statement 14, and the override could not show.
    UserSet(*m->GLOBALPROPMODE, "Local");
    UserSet(m->POLYMERPROP, "yes");
    m.Drive();
    EXPECT_STREQ(m->PROPMODE.String(), "Rigorous");
    int statement14 = 0;
    for (const auto& r : host::assignmentLog()) statement14 += r.statement == 14 ? 1 : 0;
    // A lower bound, because Drive repeats the assignments until the sizes settle.
    EXPECT_GE(statement14, 1);
}

struct Call {
    std::string name;
    int group;
    int callSite;
    int flag;
    int mode;
};

// name[qualifier], group offset, call-site identifier, call flag and mode of
// every procedure equation; explicit equations carry no call site.
template <class M>
std::vector<Call> Calls(const Driven<M>& m, const M& model) {
    std::vector<Call> out;
    for (const KZ_EquationType* e : m.RegisteredEquations()) {
        // The group is stored relative to the model's base, so the expected tables don't depend on
        // where the host starts numbering.
        Call c{e->name + e->qualifier, e->group - model.m_groupBase, 0, 0, 0};
        if (const auto* p = dynamic_cast<const KZ_ProcedureEquationType*>(e)) {
            c.callSite = p->callSite;
            c.flag = p->flag;
            // -1 marks a call without a procedure object. The tables expect 0 or 5, so such a call
            // fails the comparison.
            c.mode = p->procedure ? p->procedure->Mode() : -1;
        }
        out.push_back(c);
    }
    return out;
}

// Compares position by position, so the order of registration counts as well as the content.
void ExpectCalls(const std::vector<Call>& got, const std::vector<Call>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].name, want[i].name);
        EXPECT_EQ(got[i].group, want[i].group) << want[i].name;
        EXPECT_EQ(got[i].callSite, want[i].callSite) << want[i].name;
        EXPECT_EQ(got[i].flag, want[i].flag) << want[i].name;
        EXPECT_EQ(got[i].mode, want[i].mode) << want[i].name;
    }
}

// The equations of one road, reached by each of several option settings.
struct Road {
    // Each pair must lead to the same calls. The pairs vary letter case and include values outside
    // the option lists.
    std::vector<std::pair<const char*, const char*>> settings;  // PROPMODE, POLYMERPROP
    std::vector<Call> calls;
    int procNonZeros;  // with 3 components and 2 segments
};

template <class M>
void CheckRoads(const std::vector<Road>& roads) {
    for (const Road& road : roads)
        for (const auto& [propMode, polymerProp] : road.settings) {
            SCOPED_TRACE(std::string(propMode) + "/" + polymerProp);
            {
                Driven<M> m;
                m.model().SetComponentListOption("SEGMENTS", propstest::SetOf({"S1", "S2"}));
                m.Components({"A", "B", "C"});
                // Set at user rank, so statement 14 can't replace it. That is how Local with Yes
                // still reaches the local road.
                UserSet(m->PROPMODE, propMode);
                UserSet(m->POLYMERPROP, polymerProp);
                m.Drive();
                // Has to follow Drive, since the walks run over the sized arrays. It fills
                // counted, emitted and the structure entries that the checks below read.
                m.Walk();
                EXPECT_EQ(m.counted, static_cast<int>(road.calls.size()));
                EXPECT_EQ(m.emitted, m.counted);
                ExpectCalls(Calls(m, m.model()), road.calls);
                EXPECT_EQ(m->m_nonZeroCount, road.procNonZeros);
                EXPECT_TRUE(propstest::WalkDifferences(m.model(), m.counted).empty());
            }
            // Runs after the inner block has released the model, so each setting starts with fresh
            // globals.
            host::resetGlobals();
        }
}

// With No the total is 6 + 6 + 4 = 16, and on the polymer road 10 + 10 + 4 = 24. Any PROPMODE but
// Rigorous takes the local road whatever POLYMERPROP says; under Rigorous, any POLYMERPROP but No
// takes the polymer road.
TEST_F(SinglePhase, VaporRoads) {
    // 3 components, 2 segments: NC + 3, NC + NS + 5, NC + 4, 4 and NC + 1 per call.
    CheckRoads<KZ_PROPS_VAPOR>({
        {{{"Rigorous", "No"}, {"rigorous", "no"}},
         {{"Rig_enth_mol_vap[1]", 1, 355507600, 0, 0},
          {"Rig_dens_mol_vap[1]", 1, 355503008, 0, 0},
          {"Rig_molweight[1]", 2, 355512080, 0, 0}},
         3 * 3 + 7},
        {{{"RIGOROUS", "Yes"}, {"Rigorous", "Other"}},
         {{"KZ_Eqn3[1]", 1, 355503232, 0, 0},
          {"KZ_Eqn4[1]", 1, 355504576, 0, 0},
          {"Rig_molweight[1]", 2, 355512080, 0, 0}},
         3 * 3 + 2 * 2 + 11},
        {{{"Local", "Yes"}, {"Anything", "No"}},
         {{"Loc_vapor_par[1]", 1, 355510400, 1, 5},
          {"Loc_enth_mol_vap[1]", 1, 355510848, 0, 0},
          {"Loc_dens_mol_vap[1]", 1, 355514432, 0, 0},
          {"Rig_molweight[1]", 2, 355512080, 0, 0}},
         3 * 3 + 12},
    });
}

// Every equation is in group 3. Each road ends with an explicit density equation, which has no
// call site and adds nothing to the procedure non-zeros, though it does count as an equation.
TEST_F(SinglePhase, LiquidRoads) {
    CheckRoads<KZ_PROPS_LIQUID>({
        {{{"Rigorous", "No"}},
         {{"Rig_enth_mol_liq[1]", 3, 355496960, 0, 0},
          {"Rig_dens_mol_liq[1]", 3, 355497184, 0, 0},
          {"Rig_molweight[1]", 3, 355498304, 0, 0},
          {"Rig_dens_mass_liq", 3, 0, 0, 0}},
         3 * 3 + 7},
        {{{"Rigorous", "maybe"}, {"Rigorous", "Yes"}},
         {{"KZ_Eqn3[1]", 3, 355497296, 0, 0},
          {"KZ_Eqn4[1]", 3, 355498192, 0, 0},
          {"Rig_molweight[1]", 3, 355498304, 0, 0},
          {"Rig_dens_mass_liq", 3, 0, 0, 0}},
         3 * 3 + 2 * 2 + 11},
        {{{"local", "No"}, {"Local", "Yes"}},
         {{"Loc_Params[1]", 3, 355497408, 1, 5},
          {"Loc_enth_mol_liq[1]", 3, 355497744, 0, 0},
          {"Loc_dens_mass_liq[1]", 3, 355497856, 0, 0},
          {"Loc_molweight[1]", 3, 355498976, 0, 0},
          {"Loc_dens_mol_liq", 3, 0, 0, 0}},
         3 * 3 + 11},
    });
}

TEST_F(SinglePhase, DensityEquationTokensAndNonZeros) {
    for (const char* mode : {"Rigorous", "Local"}) {
        {
            Driven<KZ_PROPS_LIQUID> m;
            m.Components({"A", "B"});
            UserSet(m->PROPMODE, mode);
            m.Drive();
            m.Walk();
            const char* name = std::string(mode) == "Rigorous" ? "Rig_dens_mass_liq" : "Loc_dens_mol_liq";
            const KZ_EquationType* e = m.Find(name);
            ASSERT_NE(e, nullptr) << name;
            // Operators come before their operands, the order Evaluator reads. Both roads must
            // emit the same tokens; only the equation's name differs.
            EXPECT_EQ(propstest::Stream(*e), "20 22 RHOM MW RHO");
            // The density equation is registered last on both roads, so its counted entry is the
            // last one.
            const KZ_StructureEntry& counted = m->Structure().back();
            EXPECT_EQ(counted.nonZeroNames, (std::vector<std::string>{"RHOM", "MW", "RHO"}));
        }
        host::resetGlobals();
    }
}

// The defaults Rigorous and No select the first liquid road: three procedure calls and the density
// equation make 4. With no components, 3 * 3 + 7 shrinks to 3 * 0 + 7 = 7 non-zeros.
TEST_F(SinglePhase, EmptyComponentListStillCountsEveryCall) {
    Driven<KZ_PROPS_LIQUID> m;
    m.Drive();
    m.Walk();
    EXPECT_EQ(m.counted, 4);
    // Each call's only operands besides the mole fractions: T and P (twice), none for MW.
    EXPECT_EQ(m->m_nonZeroCount, 7);
    EXPECT_TRUE(propstest::WalkDifferences(m.model(), m.counted).empty());
}

}  // namespace
