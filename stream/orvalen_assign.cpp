// The stream's assignment body: defaults, bounds and fixed/free specs in
// statement order, each block a function (the list heads stream/orvalen.h).
#include <type_traits>

#include "stream/orvalen.h"
#include "stream/values.h"

using frame::EmptySet;
using stream::Is;
using stream::IsIn;
using stream::FeedFix;
using stream::One;
using stream::PerSegment;
using stream::PerSegmentSite;
using stream::PerSite;
using stream::Target;

namespace {

// A statement on the element 1 .. k of a sub-model array: the element's
// member takes the value when the element exists (it may appear only after
// the host's next sizing). An element type without that member (the
// single-phase sub-models have no flash basis) takes nothing.
template <class Array, class Member, class V>
void ToElements(const frame::Assign& assign, int statement, Array& array, bool present, Member member, const V& value) {
    using Element = std::remove_pointer_t<decltype(array(1))>;
    if constexpr (std::is_invocable_v<Member, Element&>) {
        for (int i = 1; i <= (present ? 1 : 0); ++i)
            if (auto* element = array(i)) assign.Value(statement, &member(*element), value);
    }
}

// An integer-range index set: 1 to 1 when `present`, else empty.
KZ_IntSetValue OneOrNone(bool present) { return KZ_IntSetValue(1, present ? 1 : 0); }

}  // namespace

void KZ_ORVALEN::Assignments(frame::Assign& assign) {
    GlobalDefaults(assign);
    // The index sets run first with pass 0, then again with pass 1 after
    // every other statement, so that they follow the options those assign.
    for (int pass = 0;; ++pass) {
        IndexSets(assign, pass);
        if (pass != 0) break;
        OptionDefaults(assign);
        FeedFixedAndFree(assign);
        PolymerSets(assign);
        AttributeScales(assign);
        DerivedAttributes(assign);
        DistributionGrid(assign);
        PortSetsAndHandOver(assign);
    }
}

// Statements 1-157.
void KZ_ORVALEN::GlobalDefaults(const frame::Assign& assign) {
#define ORVALEN_GLOBAL(STATEMENT, NAME, TYPE, DESCRIPTION, DEFAULT, SPEC) \
    assign.Value(STATEMENT, NAME.ptr(), DEFAULT);                         \
    if ((SPEC) != 0) assign.Spec(STATEMENT + 1, NAME.ptr(), static_cast<KZ_SpecType>(SPEC));
#define ORVALEN_GLOBAL_NAMED(STATEMENT, FIELD, NAME, TYPE, DESCRIPTION, DEFAULT, SPEC) \
    ORVALEN_GLOBAL(STATEMENT, FIELD, TYPE, DESCRIPTION, DEFAULT, SPEC)
#include "stream/orvalen_members.inc"
}

// Statements 158-165: which sub-model arrays get an element. A phase-property
// sub-model only for a stream that is its own feed.
void KZ_ORVALEN::IndexSets(const frame::Assign& assign, int pass) {
    const bool feed = InletUnconnected();
    int statement = 158;
#define PHASE_MODEL(ARRAY, ELEMENT, PHASES) \
    assign.IndexSet(statement++, *this, KZ_##ARRAY##_SET1, props::PhaseModelRange(VALIDPHASES.v(), PHASES, feed), pass);
    KZ_PHASE_MODELS(PHASE_MODEL)
#undef PHASE_MODEL
    assign.IndexSet(164, *this, KZ_SSENSOR_SET1, OneOrNone(Is(SENSORACTIVE, "Yes")), pass);
    const stream::Grid grid = stream::GridOf(DISTRIBUTION.ptr(), POLYMER_IN_STREAM, NPTSMWD.ptr(), UPPER.ptr());
    assign.IndexSet(165, *this, KZ_RARRAY_SET1, KZ_IntSetValue(1, grid.points), pass);
}

// Statements 166-215.
void KZ_ORVALEN::OptionDefaults(const frame::Assign& assign) {
    assign.Value(166, &VALIDPHASES, "Vapor-Liquid");
    assign.Value(167, &FLOWBASIS, "Mole");
    assign.Value(168, &COMPBASIS, "Mole-Flow");
    assign.Value(169, &TOTFLOWSPEC, true);
    assign.Value(170, &FEEDSPEC, " ");
    if (KZ_LOGICALPARAMETER* g = GLOBALPDRIVEN.ptr()) assign.Value(171, &PDRIVEN, g->v());
    const TWValue components = ComponentList().v();
    assign.Valid(172, &SOLVENT, components);
    assign.Value(173, &ASSAYBLEND, false);
    int statement = 174;
    for (KZ_STRINGSET* set : {&FEEDCOMPS, &FEEDINDEX, &FEEDINDEX1, &VCOMPS, &LCOMPS, &L1COMPS, &L2COMPS,
                              &ASSAYNAMES, &BLENDNAMES})
        assign.Value(statement++, set, EmptySet{});
    assign.Value(183, &SENSORACTIVE, "No");
    if (KZ_FLASHMODE* g = GLOBALFLASHBASIS.ptr()) assign.Value(184, &FLASHBASIS, g->v().String());
    PortCompositions(assign, components);
    if (InletUnconnected()) FeedComponentSets(assign, components);
    FirstGuesses(assign, components);
    FlashBasisHandOver(assign);
}

// Statements 185-186: an even split in both ports, over each port's own list.
void KZ_ORVALEN::PortCompositions(const frame::Assign& assign, const TWValue& components) {
    if (SetCardinality(components) < 1) return;
    int statement = 185;
    for (KZ_MATERIALPORTRP* port : {&IN_F, &OUT_P}) {
        for (KZ_StringSetIter i(port->ComponentList().v()); i.Next();)
            assign.Value(statement, port->Z(i.v()), 1.0 / SetCardinality(ComponentList().v()));
        ++statement;
    }
}

// Statements 187-201: the sets a feed's compositions run over.
void KZ_ORVALEN::FeedComponentSets(const frame::Assign& assign, const TWValue& components) {
    if (ASSAYBLEND.v().Logical())
        assign.Value(187, &FEEDINDEX, FEEDCOMPS.v());
    else
        assign.Value(188, &FEEDINDEX, components);
    if (Is(FLOWBASIS, "StdVol") || IsIn(COMPBASIS, "Mass-Conc\"Mole-Conc\"StdVol-Flow\"StdVol-Frac\""))
        assign.Value(189, &FEEDINDEX1, components);
    PhaseComponentSets(assign, components);
}

// Statements 202-211: what the host records, and the first guesses.
void KZ_ORVALEN::FirstGuesses(const frame::Assign& assign, const TWValue& components) {
    assign.Record(202, &F, true);
    assign.Record(203, &FM, true);
    // The first guesses split evenly over the component list; with no
    // component there is no even split (FEEDINDEX may still hold the user's
    // FEEDCOMPS), and nothing is assigned.
    const int n = SetCardinality(components);
    auto even = [&](int st, auto& array, const TWValue& over) {
        if (n == 0) return;
        for (KZ_StringSetIter i(over); i.Next();) assign.Value(st, array(i.v()), 1.0 / n);
    };
    even(204, ZR, FEEDINDEX.v());
    even(205, ZMR, FEEDINDEX.v());
    even(206, ZVLSTDR, FEEDINDEX.v());
    even(207, ZN, components);
    even(208, ZMN, components);
    even(209, ZVLSTDN, FEEDINDEX1.v());
    assign.Record(210, &T, true);
    assign.Record(211, &P, true);
}

// Statements 212-215: the flash basis of the chosen sub-model, for the four
// that take one, in the order of the arrays (the same test as their index
// sets).
void KZ_ORVALEN::FlashBasisHandOver(const frame::Assign& assign) {
    const char* basis = FLASHBASIS.v().String();
    auto flashBasis = [](auto& e) -> decltype((e.FLASHBASIS)) { return e.FLASHBASIS; };
    int statement = 212;
#define PHASE_MODEL(ARRAY, ELEMENT, PHASES)                                                    \
    if constexpr (std::is_invocable_v<decltype(flashBasis), ELEMENT&>)                         \
        ToElements(assign, statement++, ARRAY, FeedPhases(PHASES), flashBasis, basis);
    KZ_PHASE_MODELS(PHASE_MODEL)
#undef PHASE_MODEL
}

// Statements 190-201: the phase compositions run over the components of the
// phases VALIDPHASES names; the first matching text decides.
void KZ_ORVALEN::PhaseComponentSets(const frame::Assign& assign, const TWValue& components) {
    const struct {
        const char* phases;
        int first;
        KZ_STRINGSET* sets[3];  // in statement order; null past the last
    } rows[] = {{"Vapor-Only", 190, {&VCOMPS}},
                {"Liquid-Only", 191, {&LCOMPS}},
                {"Liquid-FreeWater", 192, {&L1COMPS, &L2COMPS}},
                {"Vapor-Liquid", 194, {&VCOMPS, &LCOMPS}},
                {"Vapor-Liquid-FreeWater", 196, {&VCOMPS, &L1COMPS, &L2COMPS}},
                {"Vapor-Liquid-Liquid", 199, {&VCOMPS, &L1COMPS, &L2COMPS}}};
    for (const auto& row : rows) {
        if (!Is(VALIDPHASES, row.phases)) continue;
        for (int k = 0; k < 3 && row.sets[k]; ++k) assign.Value(row.first + k, row.sets[k], components);
        return;
    }
}

// Statements 216-258: what is fixed and what is free, as a feed, as a
// pass-through of a connected inlet, and with the connection cut.
void KZ_ORVALEN::FeedFixedAndFree(const frame::Assign& assign) {
    // Block A: the specified total of the flow basis.
    const bool totalFree = Connected(IN_F) || PDRIVEN.v().Logical() ||
                           (!TOTFLOWSPEC.v().Logical() && IsIn(COMPBASIS, "Mass-Flow\"Mole-Flow\"StdVol-Flow\"")) ||
                           Is(PASSTHROUGH, "Cut");
    const struct {
        const char* basis;
        KZ_VarParam* total;
        int freeStatement;
    } totals[] = {{"Mole", &FR, 216}, {"Mass", &FMR, 217}, {"Volume", &FVR, 218}, {"StdVol", &FVLSTDR, 219}};
    for (const auto& row : totals) {
        if (!Is(FLOWBASIS, row.basis)) continue;
        if (totalFree)
            assign.Spec(row.freeStatement, row.total, KZ_SPEC_FREE);
        else
            assign.Spec(row.freeStatement + 4, row.total, KZ_SPEC_FIXED);
        break;
    }

    // Block B: the feed.
    if (!Connected(IN_F) || Is(PASSTHROUGH, "Cut")) {
        FeedState(assign);
        FeedComposition(assign);
    }

    // Block C: the pressure of a connected inlet.
    if (!Connected(IN_F)) return;
    const bool pressureDriven = PDRIVEN.v().Logical();
    if (!Is(PASSTHROUGH, "Cut")) {
        if (pressureDriven && !Connected(OUT_P))
            assign.Spec(255, &P, KZ_SPEC_FIXED);
        else
            assign.Spec(256, &P, KZ_SPEC_FREE);
    } else if (pressureDriven) {
        assign.Spec(257, &IN_F.P, KZ_SPEC_FIXED);
    } else {
        assign.Spec(258, &IN_F.P, KZ_SPEC_FREE);
    }
}

// Statements 224-245: T, P, VFR and VFMR by FEEDSPEC. The default fixes T
// and P unless a vapour fraction is fixed already.
void KZ_ORVALEN::FeedState(const frame::Assign& assign) {
    constexpr KZ_SpecType X = KZ_SPEC_FIXED, O = KZ_SPEC_FREE;
    const struct {
        const char* spec;
        int first;
        KZ_SpecType t, p, vfr, vfmr;
    } rows[] = {{"PV", 224, O, X, X, O},
                {"TP", 228, X, X, O, O},
                {"TV", 232, X, O, X, O},
                {"PVm", 236, O, X, O, X},
                {"TVm", 240, X, O, O, X}};
    for (const auto& row : rows) {
        if (!Is(FEEDSPEC, row.spec)) continue;
        assign.Spec(row.first, &T, row.t);
        assign.Spec(row.first + 1, &P, row.p);
        assign.Spec(row.first + 2, &VFR, row.vfr);
        assign.Spec(row.first + 3, &VFMR, row.vfmr);
        return;
    }
    auto fixed = [](KZ_VarParam& v) { return v.SPEC().fv().Spec() == KZ_SPEC_FIXED; };
    if (fixed(VFR) || fixed(VFMR)) return;
    assign.Spec(244, &T, KZ_SPEC_FIXED);
    assign.Spec(245, &P, KZ_SPEC_FIXED);
}

// Statements 246-254: the specified composition of COMPBASIS over FEEDINDEX,
// and the component standard liquid volumes on a standard-volume basis.
void KZ_ORVALEN::FeedComposition(const frame::Assign& assign) {
    const struct {
        const char* basis;
        int statement;
        KZ_BASE_S* array;
    } rows[] = {{"Mole-Frac", 246, &ZR},   {"Mass-Frac", 247, &ZMR},  {"StdVol-Frac", 248, &ZVLSTDR},
                {"Mole-Flow", 249, &FCR},  {"Mass-Flow", 250, &FMCR}, {"StdVol-Flow", 251, &FVLSTDCR},
                {"Mole-Conc", 252, &C},    {"Mass-Conc", 253, &CM}};
    for (const auto& row : rows) {
        if (!Is(COMPBASIS, row.basis)) continue;
        for (KZ_StringSetIter i(FEEDINDEX.v()); i.Next();)
            assign.Spec(row.statement, dynamic_cast<KZ_VarParam*>(row.array->Find(i.v())), KZ_SPEC_FIXED);
        break;
    }
    if (Is(FLOWBASIS, "StdVol") || IsIn(COMPBASIS, "StdVol-Flow\"StdVol-Frac\""))
        for (KZ_StringSetIter i(ComponentList().v()); i.Next();) assign.Spec(254, VLSTDC(i.v()), KZ_SPEC_FIXED);
}

// Statements 259-278.
void KZ_ORVALEN::PolymerSets(const frame::Assign& assign) {
    ToElements(assign, 259, SSENSOR, Is(SENSORACTIVE, "Yes"),
               [](auto& e) -> decltype((e.VALIDPHASES)) { return e.VALIDPHASES; }, VALIDPHASES.v().String());
    assign.Value(260, &EPS, 1e-10);
    assign.Value(261, &POLYMER_IN_STREAM, "No");
    assign.Value(262, &CATALYST_IN_STREAM, "No");
    if (KZ_YESNO* g = ORVALENATTS.ptr()) assign.Value(263, &DERIVEDATTRIBUTES, g->v().String());
    assign.Value(264, &POLYMER, ComponentListOption("Polymer"));
    assign.Value(265, &CATALYST, ComponentListOption("Catalyst"));
    assign.Value(266, &SEGMENTS, ComponentListOption("Segments"));
    for (KZ_StringSetIter s(SEGMENTS.v()); s.Next();) assign.Value(267, &ASEG, s.v());
    assign.Value(268, &NSITES, stream::ValueToInteger(ComponentListOption("SITES")));
    assign.Value(269, &SITES, KZ_IntSetValue(1, NSITES.v().Integer()));
    assign.Value(270, &POLYATTSEL, ComponentListOption("POLY-ATT"));
    assign.Value(271, &CATATTSEL, ComponentListOption("CATA-ATT"));
    // Each selection split over the global attribute families.
    const struct {
        int statement;
        KZ_STRINGSET& target;
        KZ_STRINGSET& selection;
        KZ_Global<KZ_STRINGSET>& family;
    } families[] = {{272, ATTS, POLYATTSEL, ATTSET},          {273, SEGATTS, POLYATTSEL, SEGATTSET},
                    {274, SITEATTS, POLYATTSEL, SITEATTSET},  {275, SITESEGATTS, POLYATTSEL, SITESEGATTSET},
                    {276, CATATTS, CATATTSEL, CATATTSET},     {277, CATSITEATTS, CATATTSEL, CATSITEATTSET}};
    for (const auto& f : families) {
        KZ_SetValue split(f.selection.v());
        if (KZ_STRINGSET* family = f.family.ptr()) split *= family->v();
        else split.Clear();
        assign.Value(f.statement, &f.target, split);
    }
    KZ_SetValue all(POLYATTSEL.v());
    all += CATATTSEL.v();
    assign.Value(278, &ALLATTS, all);
}

// Statements 279-319: each attribute's scale from its global; a site
// attribute shares its composite counterpart's.
void KZ_ORVALEN::AttributeScales(const frame::Assign& assign) {
    const struct {
        int statement;
        const char* attribute;
        KZ_Global<KZ_REALPARAMETER>& scale;
    } rows[] = {
        {279, "ZMOM", ZMOM_SCALE},         {280, "SFLOW", SFLOW_SCALE},       {281, "SMOM", SMOM_SCALE},
        {282, "TMOM", TMOM_SCALE},         {283, "LCB", LCB_SCALE},           {284, "SCB", SCB_SCALE},
        {285, "FRAGFLOW", FRAGFLOW_SCALE}, {286, "HTHFLOW", HTHFLOW_SCALE},   {287, "LSFLOW", LSFLOW_SCALE},
        {288, "LEFLOW", LEFLOW_SCALE},     {289, "CIS-FLOW", CIS_FLOW_SCALE}, {290, "TRANSFLO", TRANSFLO_SCALE},
        {291, "TDBFLOW", TDBFLOW_SCALE},   {292, "XFLOW", XFLOW_SCALE},       {293, "LSMOM", LSMOM_SCALE},
        {294, "SZMOM", ZMOM_SCALE},        {295, "SSFLOW", SFLOW_SCALE},      {296, "SSMOM", SMOM_SCALE},
        {297, "STMOM", TMOM_SCALE},        {298, "SLCB", LCB_SCALE},          {299, "SSCB", SCB_SCALE},
        {300, "LSSFLOW", LSFLOW_SCALE},    {301, "LSEFLOW", LEFLOW_SCALE},    {302, "LSSMOM", LSMOM_SCALE},
        {303, "SATFLOW", SATFLOW_SCALE},   {304, "CPSFLOW", CPSFLOW_SCALE},   {305, "CDSFLOW", CDSFLOW_SCALE},
        {306, "CVSFLOW", CVSFLOW_SCALE},   {307, "CISFLOW", CISFLOW_SCALE},   {308, "LSTMOM", LSTMOM_SCALE},
        {309, "ASSFLOW", ASSFLOW_SCALE},   {310, "ASEFLOW", ASEFLOW_SCALE},   {311, "ASSMOM", ASSMOM_SCALE},
        {312, "ASTMOM", ASTMOM_SCALE},     {313, "DSSFLOW", DSSFLOW_SCALE},   {314, "DSEFLOW", DSEFLOW_SCALE},
        {315, "DSSMOM", DSSMOM_SCALE},     {316, "DSTMOM", DSTMOM_SCALE},     {317, "P0FLOW", P0FLOW_SCALE},
        {318, "PT0FLOW", PT0FLOW_SCALE},   {319, "CIONFLOW", CIONFLOW_SCALE},
    };
    for (const auto& row : rows)
        if (KZ_REALPARAMETER* scale = row.scale.ptr()) assign.Value(row.statement, POLSCALES(row.attribute), scale->v().Real());
}

// Statements 320-359: starting values and lower bounds of the derived
// attributes, the catalyst site capacity, the polymer spread over the sites.
void KZ_ORVALEN::DerivedAttributes(const frame::Assign& assign) {
    enum What { Value, Lower };
    const struct {
        int statement;
        Target target;
        What what;
        int value;
    } rows[] = {
        {320, PerSegment(SFRAC), Value, 1},       {321, One(MWN), Lower, 0},
        {322, One(MWW), Lower, 0},                {323, One(MWZ), Lower, 0},
        {324, PerSegment(LSFRAC), Value, 1},      {325, PerSegment(LEFRAC), Value, 1},
        {326, One(LMWN), Lower, 0},               {327, One(LMWW), Lower, 0},
        {328, One(LPFRAC), Value, 0},             {329, PerSite(SATFRAC), Value, 0},
        {330, One(ATFRAC), Value, 0},             {331, PerSegmentSite(ASSFRAC), Value, 1},
        {332, PerSegmentSite(ASEFRAC), Value, 1}, {333, PerSite(ASMWN), Lower, 0},
        {334, PerSite(ASMWW), Lower, 0},          {335, PerSite(ASPFRAC), Value, 0},
        {336, PerSegmentSite(DSSFRAC), Value, 1}, {337, PerSegmentSite(DSEFRAC), Value, 1},
        {338, PerSite(DSMWN), Lower, 0},          {339, PerSite(DSMWW), Lower, 0},
        {340, PerSite(DSPFRAC), Value, 0},        {341, PerSegmentSite(LSSFRAC), Value, 1},
        {342, PerSegmentSite(LSEFRAC), Value, 1}, {343, PerSite(LSMWN), Lower, 0},
        {344, PerSite(LSMWW), Lower, 0},          {345, PerSite(LSPFRAC), Value, 0},
        {346, PerSegmentSite(SSFRAC), Value, 1},  {347, PerSite(SMWN), Lower, 0},
        {348, PerSite(SMWW), Lower, 0},           {349, PerSite(SMWZ), Lower, 0},
        {350, One(CPSFRAC), Value, 1},            {351, One(CDSFRAC), Value, 0},
        {352, PerSite(CVSFRAC), Value, 0},        {353, PerSite(CISFRAC), Value, 0},
        {354, PerSite(P0FLOW), Value, 0},         {355, PerSite(PT0FLOW), Value, 0},
        {356, PerSite(CIONFLOW), Value, 0},
    };
    for (const auto& row : rows)
        stream::ForEachElement(row.target, SEGMENTS.v(), SITES.v(), [&](KZ_VarParam* v) {
            if (row.what == Value)
                assign.Value(row.statement, v, row.value);
            else
                assign.Lower(row.statement, v, row.value);
        });
    assign.Spec(357, &MAX_SITES, KZ_SPEC_FIXED);
    if (KZ_NOTYPE* g = GLOBALMAX_SITES.ptr()) assign.Value(358, &MAX_SITES, g->v().Real());
    // An even spread; a site count below 1 beside a non-empty SITES (the
    // user's) spreads nothing rather than dividing by it.
    for (KZ_IntegerSetIter j(SITES.v()); j.Next();)
        if (NSITES.v().Integer() >= 1) assign.Value(359, SPFRAC(j.v()), 1.0 / NSITES.v().Integer());
}

// Statements 360-362: the distribution grid, NPTSMWD points spaced evenly on
// a logarithmic scale from 1 to UPPER, each truncated to an integer; RSET
// holds the distinct values.
void KZ_ORVALEN::DistributionGrid(const frame::Assign& assign) {
    assign.Value(360, &RSET, EmptySet{});
    const stream::Grid grid = stream::GridOf(DISTRIBUTION.ptr(), POLYMER_IN_STREAM, NPTSMWD.ptr(), UPPER.ptr());
    // RARRAY's keys run 1..n without a gap: the first missing element ends
    // the walk (none exist before the array is sized, or when the host
    // refused a count too large to build).
    for (int i = 1; i <= grid.points; ++i) {
        KZ_INTEGERPARAMETER* point = RARRAY(i);
        if (!point) break;
        assign.Value(361, point, grid.At(i));
    }
    assign.Value(362, &RSET, stream::BuildDistributionSet(grid, RARRAY));
}

// Statements 363-456.
void KZ_ORVALEN::PortSetsAndHandOver(const frame::Assign& assign) {
    const KZ_SetValue none(TWValue::kTypeSet);
    if (Is(POLYMER_IN_STREAM, "No")) {
        if (!(Is(CATALYST_IN_STREAM, "Yes") && SITES.v() != none)) return;
        // Of each port's polymer sets, only the catalyst's: SITES, CATATTS, CATSITEATTS.
        int statement = 363;
        for (KZ_MATERIALPORTRP* port : {&IN_F, &OUT_P})
            for (const auto& [own, theirs] : PortSets(*port))
                if (own == &SITES || own == &CATATTS || own == &CATSITEATTS)
                    assign.Value(statement++, theirs, own->v());
        if (InletUnconnected()) FeedFixes(assign, CatalystFeedFixes(369));
        return;
    }
    int statement = 376;
    for (KZ_MATERIALPORTRP* port : {&IN_F, &OUT_P})
        for (const auto& [own, theirs] : PortSets(*port)) assign.Value(statement++, theirs, own->v());
    if (InletUnconnected()) {
        if (Is(DISTRIBUTION, "On")) {
            for (KZ_IntegerSetIter r(IN_F.RSET.v()); r.Next();) assign.Value(394, IN_F.W(r.v()), 0);
            for (KZ_IntegerSetIter r(IN_F.RSET.v()); r.Next();) assign.Spec(395, IN_F.W(r.v()), KZ_SPEC_FIXED);
        }
        if (SITES.v() == none)
            FeedFixes(assign, PolymerFeedWithoutSites());
        else
            FeedFixes(assign, PolymerFeedWithSites());
    }
    if (!Is(POLYMER_IN_STREAM, "Yes")) return;
    PolymerHandOver(assign);
}

// The stream's polymer sets and the ports' members of the same names, in
// the order they are copied.
std::vector<std::pair<KZ_VarParam*, KZ_VarParam*>> KZ_ORVALEN::PortSets(KZ_MATERIALPORTRP& port) {
    return {{&SEGMENTS, &port.SEGMENTS}, {&RSET, &port.RSET},       {&SITES, &port.SITES},
            {&ATTS, &port.ATTS},         {&SEGATTS, &port.SEGATTS}, {&SITEATTS, &port.SITEATTS},
            {&SITESEGATTS, &port.SITESEGATTS}, {&CATATTS, &port.CATATTS}, {&CATSITEATTS, &port.CATSITEATTS}};
}

// A feed stream fixes, for each attribute the component list selects, the
// derived quantity that stands for it.
void KZ_ORVALEN::FeedFixes(const frame::Assign& assign, const std::vector<FeedFix>& fixes) {
    for (const FeedFix& fix : fixes) {
        if (fix.selection &&
            !(fix.selection->v() >= fix.attribute && (!fix.also || fix.selection->v() >= fix.also)))
            continue;
        stream::ForEachElement(fix.target, SEGMENTS.v(), SITES.v(),
                               [&](KZ_VarParam* v) { assign.Spec(fix.statement, v, KZ_SPEC_FIXED); });
    }
}

std::vector<FeedFix> KZ_ORVALEN::PolymerFeedWithoutSites() {
    return {{396, nullptr, nullptr, nullptr, One(DPN)},
            {397, nullptr, nullptr, nullptr, PerSegment(SFRAC)},
            {398, &ATTS, "SMOM", nullptr, One(DPW)},
            {399, &ATTS, "TMOM", nullptr, One(DPZ)},
            {400, &ATTS, "LCB", nullptr, One(FLCB)},
            {401, &ATTS, "SCB", nullptr, One(FSCB)},
            {402, &ATTS, "FRAGFLOW", nullptr, One(FRAGFLOW)},
            {403, &ATTS, "HTHFLOW", nullptr, One(HTHFRAC)},
            {404, &SEGATTS, "CIS-FLOW", nullptr, PerSegment(CIS_FRAC)},
            {405, &SEGATTS, "TRANSFLO", nullptr, PerSegment(TRANSFRA)},
            {406, &SEGATTS, "TDBFLOW", nullptr, PerSegment(TDBFRAC)},
            {407, &SEGATTS, "XFLOW", nullptr, PerSegment(XDENSITY)},
            {408, &SEGATTS, "LSFLOW", "LEFLOW", PerSegment(LEFRAC)},
            {409, &SEGATTS, "LSFLOW", "LEFLOW", PerSegment(LSFRAC)},
            {410, &SEGATTS, "LSFLOW", "LEFLOW", One(LPFRAC)},
            {411, &SEGATTS, "LSFLOW", "LEFLOW", One(LDPN)},
            {412, &ATTS, "LSMOM", nullptr, One(LDPW)}};
}

std::vector<FeedFix> KZ_ORVALEN::PolymerFeedWithSites() {
    std::vector<FeedFix> fixes = {{413, nullptr, nullptr, nullptr, PerSite(SDPN)},
                                  {414, nullptr, nullptr, nullptr, PerSegmentSite(SSFRAC)},
                                  {415, nullptr, nullptr, nullptr, PerSite(SPFRAC)},
                                  {416, &SITEATTS, "SSMOM", nullptr, PerSite(SDPW)},
                                  {417, &SITEATTS, "STMOM", nullptr, PerSite(SDPZ)},
                                  {418, &SITEATTS, "SLCB", nullptr, PerSite(SFLCB)},
                                  {419, &SITEATTS, "SSCB", nullptr, PerSite(SFSCB)},
                                  {420, &SITEATTS, "SATFLOW", nullptr, PerSite(SATFRAC)},
                                  {421, &SITESEGATTS, "LSSFLOW", "LSEFLOW", PerSegmentSite(LSSFRAC)},
                                  {422, &SITESEGATTS, "LSSFLOW", "LSEFLOW", PerSegmentSite(LSEFRAC)},
                                  {423, &SITESEGATTS, "LSSFLOW", "LSEFLOW", PerSite(LSPFRAC)},
                                  {424, &SITESEGATTS, "LSSFLOW", "LSEFLOW", PerSite(LSDPN)},
                                  {425, &SITEATTS, "LSSMOM", nullptr, PerSite(LSDPW)},
                                  {426, &SITESEGATTS, "ASSFLOW", "ASEFLOW", PerSegmentSite(ASSFRAC)},
                                  {427, &SITESEGATTS, "ASSFLOW", "ASEFLOW", PerSegmentSite(ASEFRAC)},
                                  {428, &SITESEGATTS, "ASSFLOW", "ASEFLOW", PerSite(ASPFRAC)},
                                  {429, &SITESEGATTS, "ASSFLOW", "ASEFLOW", PerSite(ASDPN)},
                                  {430, &SITEATTS, "ASSMOM", nullptr, PerSite(ASDPW)},
                                  {431, &SITESEGATTS, "DSSFLOW", "DSEFLOW", PerSegmentSite(DSSFRAC)},
                                  {432, &SITESEGATTS, "DSSFLOW", "DSEFLOW", PerSegmentSite(DSEFRAC)},
                                  {433, &SITESEGATTS, "DSSFLOW", "DSEFLOW", PerSite(DSPFRAC)},
                                  {434, &SITESEGATTS, "DSSFLOW", "DSEFLOW", PerSite(DSDPN)},
                                  {435, &SITEATTS, "DSSMOM", nullptr, PerSite(DSDPW)}};
    const std::vector<FeedFix> catalyst = CatalystFeedFixes(436);
    fixes.insert(fixes.end(), catalyst.begin(), catalyst.end());
    return fixes;
}

// The catalyst's rows, numbered from `first` (369 for a catalyst-only feed,
// 436 for a polymer feed with sites).
std::vector<FeedFix> KZ_ORVALEN::CatalystFeedFixes(int first) {
    return {{first, &CATATTS, "CPSFLOW", nullptr, One(CPSFRAC)},
            {first + 1, &CATATTS, "CDSFLOW", nullptr, One(CDSFRAC)},
            {first + 2, &CATSITEATTS, "CVSFLOW", nullptr, PerSite(CVSFRAC)},
            {first + 3, &CATSITEATTS, "CISFLOW", nullptr, PerSite(CISFRAC)},
            {first + 4, &CATSITEATTS, "P0FLOW", nullptr, PerSite(P0FLOW)},
            {first + 5, &CATSITEATTS, "PT0FLOW", nullptr, PerSite(PT0FLOW)},
            {first + 6, &CATSITEATTS, "CIONFLOW", nullptr, PerSite(CIONFLOW)}};
}

// Statements 443-456: the phase-property sub-model a feed stream chose
// (the first phase text that matches), then the sensor, learn that the
// stream carries polymer and take its segments. "yes" reads as "Yes" to
// every reader.
void KZ_ORVALEN::PolymerHandOver(const frame::Assign& assign) {
    auto tell = [&](auto& array, int first) {
        auto polymerProp = [](auto& e) -> decltype((e.POLYMERPROP)) { return e.POLYMERPROP; };
        auto segments = [](auto& e) -> decltype((e.SEGMENTS)) { return e.SEGMENTS; };
        ToElements(assign, first, array, true, polymerProp, "yes");
        ToElements(assign, first + 1, array, true, segments, SEGMENTS.v());
    };
    int statement = 443;
    bool told = false;
#define PHASE_MODEL(ARRAY, ELEMENT, PHASES)      \
    if (!told && FeedPhases(PHASES)) {           \
        tell(ARRAY, statement);                  \
        told = true;                             \
    }                                            \
    statement += 2;
    KZ_PHASE_MODELS(PHASE_MODEL)
#undef PHASE_MODEL
    if (!Is(SENSORACTIVE, "Yes")) return;
    if (auto* sensor = SSENSOR(1)) {
        assign.Value(455, &sensor->POLYMER_IN_STREAM, "yes");
        assign.Value(456, &sensor->SEGMENTS, SEGMENTS.v());
    }
}
