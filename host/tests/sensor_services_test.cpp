// Host services a contained sub-model relies on: links renamed by the
// holding array's externals map, links that find nothing when the model is
// driven on its own, internal index sets filled once per assignment sweep,
// and the logical and integer parameters models read.
#include <gtest/gtest.h>

#include "host/drive/drive.h"
#include "host/ruvuvu/containers.h"
#include "host/ruvuvu/record.h"
#include "host/tests/toy/toy_models.h"

namespace {

// A sub-model reading its holder through four links, one of which the
// holder does not have.
class KZ_LINKED : public KZ_Generated<KZ_LINKED, KZ_GENERICMODEL> {
public:
    KZ_LINKED(bool construct, KZ_Container* container) : KZ_Generated(construct, container) {
        Finish(construct, container);
    }
    static const char* TypeNameText() { return "Model LINKED\tV12"; }
    template <class V>
    void VisitMembers(V&& v) {
        v(TSTREAM, "TSTREAM");
        v(Z, "Z");
        v(P, "P");
        v(Q, "Q");
    }
    toy::External TSTREAM, Z, P, Q;
};

// A holder whose sub-model array renames TSTREAM to T and Z to ZN.
class KZ_HOLDER : public KZ_Generated<KZ_HOLDER, KZ_GENERICMODEL> {
public:
    KZ_HOLDER(bool construct, KZ_Container* container) : KZ_Generated(construct, container) {
        Finish(construct, container);
    }
    static const char* TypeNameText() { return "Model HOLDER\tV12"; }
    template <class V>
    void VisitMembers(V&& v) {
        v(T, "T");
        v(ZN, "ZN");
        v(P, "P");
        v(Z, "Z");
        v(KZ_SUB_SET1, "KZ_SUB_SET1");
        v(SUB, "SUB");
        SUB.ExternalsMap(kMap);
    }
    void SizeArrays() {
        ZN.SetDim(ComponentList());
        SUB.SetDim(KZ_SUB_SET1);
    }
    void Assignments(frame::Assign& a) { a.IndexSet(1, *this, KZ_SUB_SET1, KZ_IntSetValue(1, 1), 0); }

    static constexpr char kMap[] = "TSTREAM\0T\0Z\0ZN\0";  // the literal's own NUL ends the map
    KZ_REALVARIABLE T{true}, P{true};
    toy::VarArray ZN;
    KZ_REALVARIABLE Z{true};  // same name as the renamed link: must not be the one found
    KZ_INTEGERSET KZ_SUB_SET1;
    toy::ModelArray<KZ_LINKED> SUB;
};

class SensorServices : public ::testing::Test {
protected:
    void TearDown() override {
        host::resetGlobals();
        host::clearLogs();
    }
};

TEST_F(SensorServices, ExternalsMapRenamesOnlyTheLinksItPairs) {
    auto* holder = new KZ_HOLDER(true, nullptr);
    holder->AddRef();
    driver::DriveOptions options;
    options.setComponents = true;
    options.components = {"A", "B"};
    driver::DriveReport report;
    driver::RunAssignments(*holder, options, report);
    ASSERT_TRUE(report.settled);
    KZ_LINKED* sub = holder->SUB(1);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->TSTREAM.ptr(), &holder->T);  // renamed
    EXPECT_EQ(sub->Z.ExternalLink(), &holder->ZN);  // renamed, not the holder's own Z
    EXPECT_EQ(sub->P.ptr(), &holder->P);        // same name
    EXPECT_EQ(sub->Q.ExternalLink(), nullptr);  // nothing of that name: an unresolved link reads as missing
    holder->Release();
}

TEST_F(SensorServices, ExternalsMapReadsPairsUpToTheEmptyName) {
    KZ_INTEGERSET holder;
    EXPECT_EQ(holder.ExternalsMap("A\0B\0C\0D\0\0E\0F\0"), 2);  // the empty name ends it
    EXPECT_STREQ(holder.MappedExternal("a"), "B");              // names compare ignoring case
    EXPECT_STREQ(holder.MappedExternal("C"), "D");
    EXPECT_STREQ(holder.MappedExternal("E"), "E");
    EXPECT_EQ(holder.ExternalsMap("LONELY\0"), 0);  // a name without its partner pairs nothing
    EXPECT_STREQ(holder.MappedExternal("LONELY"), "LONELY");
    EXPECT_EQ(holder.ExternalsMap(nullptr), 0);
}

TEST_F(SensorServices, AnUnheldModelsLinksResolveToNothing) {
    auto* alone = new KZ_LINKED(true, nullptr);
    alone->AddRef();
    for (toy::External* link : {&alone->TSTREAM, &alone->Z, &alone->P, &alone->Q}) EXPECT_EQ(link->ExternalLink(), nullptr);
    alone->Release();
}

TEST_F(SensorServices, TheLastSweepsIndexSetStands) {
    auto* holder = new KZ_HOLDER(true, nullptr);
    holder->AddRef();
    KZ_INTEGERSET& set = holder->KZ_SUB_SET1;
    const unsigned own = driver::PassArgument(0);
    // A value of higher rank (a user's) does not keep the model from its own set.
    set.AssignAttr(KZ_Attr::VALUE, KZ_IntSetValue(1, 3), kRankUser, nullptr);
    struct Sweep {
        int last;  // 1..last
        int pass;
        int members;
    } sweeps[] = {{1, 0, 1}, {0, 1, 0}, {1, 1, 1}};
    for (const Sweep& s : sweeps) {
        const KZ_Value value(KZ_IntSetValue(1, s.last), 0, own, 7);
        EXPECT_EQ(holder->InitialiseInternalIndexSet(set, value, s.pass), 0);
        EXPECT_EQ(set.fv().SetSize(), s.members);
        EXPECT_TRUE(set.fv().IsIntegerSet());
    }
    ASSERT_FALSE(host::assignmentLog().empty());
    EXPECT_EQ(host::assignmentLog().back().statement, 7);
    EXPECT_TRUE(host::assignmentLog().back().accepted);
    holder->Release();
}

TEST_F(SensorServices, LogicalAndIntegerParametersReadWhatWasAssigned) {
    KZ_LOGICALPARAMETER flag(true);
    KZ_INTEGERPARAMETER units(true);
    EXPECT_FALSE(flag.fv().Logical());
    const KZ_Value yes(true, 0, 5, 53), one(1, 0, 5, 13);
    flag.Assign(&yes);
    units.Assign(&one);
    EXPECT_TRUE(flag.fv().Logical());
    EXPECT_EQ(units.Integer(), 1);
    EXPECT_EQ(units.fv().kind(), TWValue::Kind::Integer);
    EXPECT_FALSE(flag.IsSolverVariable());  // parameters are bound as constants of the call
    EXPECT_FALSE(units.IsSolverVariable());
}

}  // namespace

namespace {

// A time derivative is named after its variable, an array element's too.
TEST_F(SensorServices, TimeDerivativesAreNamedAfterTheirVariable) {
    auto* holder = new KZ_HOLDER(true, nullptr);
    holder->AddRef();
    driver::DriveOptions options;
    options.setComponents = true;
    options.components = {"A"};
    driver::DriveReport report;
    driver::RunAssignments(*holder, options, report);
    ASSERT_NE(holder->ZN("A"), nullptr);
    KZ_Variable& element = holder->ZN("A")->DERIVATIVE();
    EXPECT_EQ(element.FullName(), "$ZN(A)");
    EXPECT_TRUE(element.IsTimeDerivative());
    EXPECT_EQ(holder->T.DERIVATIVE().FullName(), "$T");
    EXPECT_FALSE(holder->T.IsTimeDerivative());
    EXPECT_EQ(element.Real(), 0.0);
    holder->Release();
}

}  // namespace
