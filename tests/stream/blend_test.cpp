// The blend and assay sub-models inside a model that holds the members their
// links name (as the stream does): their equations' tokens and non-zeros,
// the standard-volume family and its condition, and both walks agreeing.
#include <gtest/gtest.h>

#include "host/drive/drive.h"
#include "host/modelhost/check.h"
#include "stream/blend.h"
#include "tests/props/props_driver.h"

namespace {

// The smallest holder of blends and assays: the four members their links
// name, and one array of each.
class Holder : public KZ_Generated<Holder, KZ_GENERICMODEL> {
public:
    // Finish is called from this body and not from the base constructor, because by then the
    // members declared below have been constructed.
    Holder(bool construct, KZ_Container* container) : KZ_Generated(construct, container) {
        Finish(construct, container);
    }
    static const char* TypeNameText() { return "Model HOLDER\tV12"; }
    // The strings are the names by which settings and links find the members, as in the FLOWBASIS
    // setting used below, so a renamed string breaks them even if the member keeps its name.
    template <class Visitor>
    void VisitMembers(Visitor&& declare) {
        declare(FLOWBASIS, "FLOWBASIS");
        declare(COMPBASIS, "COMPBASIS");
        declare(MWC, "MWC");
        declare(VLSTDC, "VLSTDC");
        declare(NAMES, "NAMES");
        declare(BLENDS, "BLENDS");
        declare(ASSAYS, "ASSAYS");
    }
    // Two arrays follow the component list and two follow NAMES. With NAMES holding X there is one
    // blend and one assay, however many components are set.
    void SizeArrays() {
        MWC.SetDim(ComponentList());
        VLSTDC.SetDim(ComponentList());
        BLENDS.SetDim(NAMES);
        ASSAYS.SetDim(NAMES);
    }
    KZ_FLOWBASISVAL_ORVALEN FLOWBASIS{true};
    KZ_COMPBASISVAL_ORVALEN COMPBASIS{true};
    KZ_ARRAY_S<KZ_MOLWEIGHT> MWC;
    KZ_ARRAY_S<KZ_VOL_MOL_LIQ> VLSTDC;
    KZ_STRINGSET NAMES{true};
    KZ_ARRAY_S<KZ_BLEND> BLENDS;
    KZ_ARRAY_S<KZ_ASSAY> ASSAYS;
};

class BlendTest : public propstest::PropsTest {
protected:
    void SetUp() override {
        PropsTest::SetUp();
        // The test keeps one counted reference, taken by AddRef and given back by Release in
        // TearDown, and does not delete the holder itself. The base fixture is set up before the
        // holder exists and torn down after its release.
        m_holder = new Holder(true, nullptr);
        m_holder->AddRef();
        propstest::UserSet(m_holder->NAMES, propstest::SetOf({"X"}));
    }
    void TearDown() override {
        m_holder->Release();
        PropsTest::TearDown();
    }
    // Drives the holder with components A and B plus the given settings. The component list is
    // fixed here, so a test needing another one must build its own DriveOptions.
    driver::DriveReport Drive(const std::vector<std::pair<const char*, const char*>>& settings = {}) {
        driver::DriveOptions options;
        options.setComponents = true;
        options.components = {"A", "B"};
        for (const auto& [path, value] : settings) options.settings.push_back({path, value});
        return driver::Drive(*m_holder, options);
    }
    // Renders each equation as name, group offset and tokens, such as "KZ_Eqn1 +25: ...".
    // Subtracting the model's group base keeps the expected text independent of where its groups
    // begin.
    template <class M>
    std::vector<std::string> Equations(M& model) {
        std::vector<std::string> out;
        for (const KZ_EquationType* e : model.RegisteredEquations())
            out.push_back(e->name + " +" + std::to_string(e->group - model.m_groupBase) + ": " +
                          propstest::Stream(*e));
        return out;
    }
    Holder* m_holder = nullptr;
};

TEST_F(BlendTest, MassFractionsPerComponentOnTheDefaultBases) {
    const driver::DriveReport report = Drive();
    ASSERT_TRUE(report.settled);
    EXPECT_TRUE(driver::CheckReport(report).empty());
    KZ_BLEND& blend = *m_holder->BLENDS("X");
    // The text names nine variables counting repeats: ZN(A) three times, MWC(A) and ZN(B) twice,
    // ZMN(A) and MWC(B) once. The non-zero count below is nine for that reason, not the five
    // distinct variables.
    const std::string a = "20 21 BLENDS(X).ZMN(A) 44 21 MWC(A) BLENDS(X).ZN(A) 21 MWC(B) BLENDS(X).ZN(B) 0 "
                          "21 21 44 BLENDS(X).ZN(A) BLENDS(X).ZN(B) 0 BLENDS(X).ZN(A) MWC(A)";
    ASSERT_EQ(Equations(blend).size(), 2u);
    EXPECT_EQ(Equations(blend)[0], "KZ_Eqn1 +25: " + a);
    // Its non-zeros in the same order: nine with two components.
    EXPECT_EQ(blend.Structure().front().nonZeros.size(), 9u);
    // The composition is an input, 0 until the user gives it.
    EXPECT_EQ(blend.ZN("B")->SPEC().fv().Spec(), KZ_SPEC_FIXED);
    EXPECT_EQ(blend.ZN("B")->fv().Real(), 0.0);
}

TEST_F(BlendTest, StandardVolumeFractionsFollowEitherBasis) {
    // Either basis is enough to bring in the second family, and the mixed spellings check that the
    // values are matched without regard to case.
    for (auto setting : std::vector<std::pair<const char*, const char*>>{
             {"FLOWBASIS", "stdvol"}, {"COMPBASIS", "StdVol-Frac"}, {"COMPBASIS", "stdvol-flow"}}) {
        SCOPED_TRACE(setting.second);
        const driver::DriveReport report = Drive({setting});
        EXPECT_TRUE(driver::CheckReport(report).empty());
        const std::vector<std::string> eqs = Equations(*m_holder->ASSAYS("X"));
        // Two families over two components make four. The size is asserted first because the
        // indexing below would otherwise run past the end.
        ASSERT_EQ(eqs.size(), 4u);
        // Twelve characters cover just the name and offset, leaving the tokens of this family
        // unchecked here.
        EXPECT_EQ(eqs[0].substr(0, 12), "KZ_Eqn1 +23:");
        // Index 2 is the second family's instance for A, since the first family's instances for A
        // and B take 0 and 1.
        EXPECT_EQ(eqs[2], "KZ_Eqn2 +24: 20 21 ASSAYS(X).ZVLSTDN(A) 44 21 ASSAYS(X).ZN(A) VLSTDC(A) 21 ASSAYS(X).ZN(B) "
                          "VLSTDC(B) 0 21 21 44 ASSAYS(X).ZN(A) ASSAYS(X).ZN(B) 0 ASSAYS(X).ZN(A) VLSTDC(A)");
    }
    // A mass basis asks for no standard-volume fractions.
    Drive({{"COMPBASIS", "Mass-Frac"}, {"FLOWBASIS", "Mass"}});
    // Just the mass-fraction equations for A and B remain.
    EXPECT_EQ(Equations(*m_holder->ASSAYS("X")).size(), 2u);
}

TEST_F(BlendTest, NoComponentNoEquation) {
    driver::DriveOptions options;
    // Asks for the component list to be set while leaving it empty. The blend X still exists, as
    // BLENDS is sized by NAMES, but it has nothing to write equations for.
    options.setComponents = true;
    const driver::DriveReport report = driver::Drive(*m_holder, options);
    EXPECT_TRUE(driver::CheckReport(report).empty());
    KZ_BLEND& blend = *m_holder->BLENDS("X");
    EXPECT_TRUE(blend.RegisteredEquations().empty());
    EXPECT_EQ(blend.m_localEqnCount, 0);
}

TEST_F(BlendTest, SignaturesAnswerInAnyCase) {
    // The comma operator runs Drive to completion, drops its report, and only then looks up X.
    KZ_BLEND& blend = *(Drive(), m_holder->BLENDS("X"));
    EXPECT_TRUE(blend.ContainerDerivesFrom("model blend\tv12"));
    // Ignoring case must not loosen the match: a different model name is still refused.
    EXPECT_FALSE(blend.ContainerDerivesFrom("Model ASSAY\tV12"));
    EXPECT_TRUE(m_holder->ASSAYS("X")->ContainerDerivesFrom("MODEL ASSAY\tV12"));
}

}  // namespace
