// The Orvalen stream: a material stream for polymer processes. It carries
// ordinary components with polymer and catalyst attributes, holds its two
// ports, a phase-property sub-model chosen by its phase option, an optional
// sensor, and one assay or blend sub-model per name the user gives.
//
// Its members come from stream/orvalen_members.inc. Its assignment body runs
// in this order (one function per block, stream/orvalen_assign.cpp):
//   1. the flowsheet globals' defaults (statements 1-157)
//   2. the internal index sets, evaluated twice per run (158-165)
//   3. option defaults, component sets, first guesses, flash basis (166-215)
//   4. the feed's fixed and free values: total flow, state, composition, inlet pressure (216-258)
//   5. the sensor's phase option and the polymer sets from the component list (259-278)
//   6. attribute scales (279-319)
//   7. derived attributes' starting values and bounds (320-359)
//   8. the distribution grid (360-362)
//   9. the ports' polymer sets, feed attribute specs, polymer hand-over (363-456)
#pragma once
#include "frame/skeleton.h"
#include "ports/ports.h"
#include "props/arrays.h"
#include "sensor/sensor.h"
#include "stream/blend.h"
#include "stream/values.h"
#include "types/containers.h"
#include "types/types.h"

namespace frame {
class Ex;
}  // namespace frame
namespace stream {
class PolymerTerms;
}  // namespace stream

class KZ_ORVALEN : public KZ_Generated<KZ_ORVALEN, KZ_GENERICSTREAM> {
public:
    KZ_ORVALEN(bool construct, KZ_Container* container) : KZ_Generated(construct, container) {
        Finish(construct, container);
    }
    static const char* TypeNameText() { return "Model ORVALEN\tV12"; }

    // The members, in the table's order.
#define ORVALEN_GLOBAL(STATEMENT, NAME, TYPE, DESCRIPTION, DEFAULT, SPEC) KZ_Global<TYPE> NAME;
#define ORVALEN_GLOBAL_NAMED(STATEMENT, FIELD, NAME, TYPE, DESCRIPTION, DEFAULT, SPEC) KZ_Global<TYPE> FIELD;
#define ORVALEN_PORT(NAME, TYPE, DESCRIPTION, DIRECTION) TYPE NAME = types::Built<TYPE>();
#define ORVALEN_MEMBER(NAME, TYPE, DESCRIPTION) TYPE NAME = types::Built<TYPE>();
#define ORVALEN_ARRAY(NAME, TYPE, DESCRIPTION, ...) TYPE NAME;
#define ORVALEN_INDEXED(SET, NAME, TYPE, DESCRIPTION) \
    TYPE NAME;                                        \
    KZ_INTEGERSET SET;
#include "stream/orvalen_members.inc"

    template <class Visitor>
    void VisitMembers(Visitor&& declare) {
#define ORVALEN_GLOBAL(STATEMENT, NAME, TYPE, DESCRIPTION, DEFAULT, SPEC) declare(NAME, #NAME, DESCRIPTION);
#define ORVALEN_GLOBAL_NAMED(STATEMENT, FIELD, NAME, TYPE, DESCRIPTION, DEFAULT, SPEC) \
    declare(FIELD, #NAME, DESCRIPTION);
#define ORVALEN_PORT(NAME, TYPE, DESCRIPTION, DIRECTION) declare(NAME, #NAME, DESCRIPTION, DIRECTION);
#define ORVALEN_MEMBER(NAME, TYPE, DESCRIPTION) declare(NAME, #NAME, DESCRIPTION);
#define ORVALEN_ARRAY(NAME, TYPE, DESCRIPTION, ...) declare(NAME, #NAME, DESCRIPTION);
#define ORVALEN_INDEXED(SET, NAME, TYPE, DESCRIPTION) \
    declare(SET, #SET, nullptr);                      \
    declare(NAME, #NAME, DESCRIPTION);
#include "stream/orvalen_members.inc"
    }

    // Declaration adds, after SSENSOR, the map that binds the sensor's
    // TSTREAM to T and its Z to ZN.
    void Construct() override;
    void SizeArrays();
    void Assignments(frame::Assign& assign);

    const unsigned short* Script(const unsigned short* name, int index) override;

    // The equations, walked for counting and for emitting alike
    // (stream/equations*.cpp).
    void Equations(frame::EquationWalk& walk);

private:
    // The blocks of the equation walk, in walk order.
    void PhaseModelLinks(frame::EquationWalk& walk);
    void PassThrough(frame::EquationWalk& walk);
    void OutletState(frame::EquationWalk& walk);
    void FeedEquations(frame::EquationWalk& walk);
    void ConnectedInletEquations(frame::EquationWalk& walk);
    void GridEquations(frame::EquationWalk& walk);
    void CatalystOnlyEquations(frame::EquationWalk& walk);
    // The stretches of the feed equations.
    void FeedTotalAndDensity(frame::EquationWalk& walk);
    void FeedConversions(frame::EquationWalk& walk);
    void FeedCompositionBasis(frame::EquationWalk& walk);
    void FeedVolumesAndSlip(frame::EquationWalk& walk);
    // The pieces the walk's tests share.
    bool InletConnected(frame::EquationWalk& walk);
    bool StandardVolumeBasis(frame::EquationWalk& walk);
    bool WithoutAssays(frame::EquationWalk& walk, const char* compBasis);
    void OutletSlip(frame::EquationWalk& walk, int matched, int unmatched, int offset);

    // The blocks of the assignment body, in statement order.
    void GlobalDefaults(const frame::Assign& assign);
    void IndexSets(const frame::Assign& assign, int pass);
    void OptionDefaults(const frame::Assign& assign);
    void PortCompositions(const frame::Assign& assign, const TWValue& components);
    void FeedComponentSets(const frame::Assign& assign, const TWValue& components);
    void FirstGuesses(const frame::Assign& assign, const TWValue& components);
    void FlashBasisHandOver(const frame::Assign& assign);
    void FeedFixedAndFree(const frame::Assign& assign);
    void PolymerSets(const frame::Assign& assign);
    void AttributeScales(const frame::Assign& assign);
    void DerivedAttributes(const frame::Assign& assign);
    void DistributionGrid(const frame::Assign& assign);
    void PortSetsAndHandOver(const frame::Assign& assign);
    void PhaseComponentSets(const frame::Assign& assign, const TWValue& components);
    void FeedState(const frame::Assign& assign);
    void FeedComposition(const frame::Assign& assign);
    void FeedFixes(const frame::Assign& assign, const std::vector<stream::FeedFix>& fixes);
    std::vector<stream::FeedFix> PolymerFeedWithoutSites();
    std::vector<stream::FeedFix> PolymerFeedWithSites();
    std::vector<stream::FeedFix> CatalystFeedFixes(int first);
    std::vector<std::pair<KZ_VarParam*, KZ_VarParam*>> PortSets(KZ_MATERIALPORTRP& port);
    void PolymerHandOver(const frame::Assign& assign);

    // Whether a port has a stream connected, as the host flags it.
    static bool Connected(KZ_GENERICPORT& port);
    bool InletUnconnected() { return !Connected(IN_F); }
    // A stream that is its own feed with the phases a sub-model array stands
    // for: the test that gives that array its element.
    bool FeedPhases(const char* phases) { return stream::Is(VALIDPHASES, phases) && InletUnconnected(); }

    // The polymer branch of the attributes block, and the moments handed on
    // to the property sub-model and the sensor (stream/polymer_equations.cpp).
    void PolymerAttributes(frame::EquationWalk& walk);
    void PolymerMoments(frame::EquationWalk& walk);
    // Their blocks, in walk order (the derived attributes in
    // stream/polymer_derived.cpp).
    void CarriedAttributes(frame::EquationWalk& walk, const stream::PolymerTerms& t);
    void UnmatchedInletAttributes(frame::EquationWalk& walk, const stream::PolymerTerms& t);
    void FeedAttributesWithoutSites(frame::EquationWalk& walk, const stream::PolymerTerms& t);
    void FeedAttributesWithSites(frame::EquationWalk& walk, const stream::PolymerTerms& t);
    void FeedLivePolymer(frame::EquationWalk& walk, const stream::PolymerTerms& t);
    void FeedAggregates(frame::EquationWalk& walk, const stream::PolymerTerms& t);
    void FeedInitiatorFlows(frame::EquationWalk& walk, const stream::PolymerTerms& t);
    void InletAverages(frame::EquationWalk& walk, const stream::PolymerTerms& t);
    void InletSiteAverages(frame::EquationWalk& walk, const stream::PolymerTerms& t, int site);
    void InletLiveSums(frame::EquationWalk& walk, const stream::PolymerTerms& t);
    void DerivedWithoutSites(frame::EquationWalk& walk, const stream::PolymerTerms& t);
    void DerivedBySite(frame::EquationWalk& walk, const stream::PolymerTerms& t);
    void DerivedSiteFamilies(frame::EquationWalk& walk, const stream::PolymerTerms& t);
    template <class Array>
    void HandMomentsTo(frame::EquationWalk& walk, const stream::PolymerTerms& t, Array& array, int first);
    // Residuals two blocks share.
    frame::Ex AverageSegmentWeight(frame::EquationWalk& walk);
    frame::Ex InitiatorFragments(const stream::PolymerTerms& t);
    frame::Ex CrossLinks(const stream::PolymerTerms& t, const char* segment);
    bool NoSites(frame::EquationWalk& walk);
    bool DistributionOn(frame::EquationWalk& walk);
};
