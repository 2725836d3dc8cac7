#include "sensor/sensor.h"

#include "frame/exports.h"
#include "frame/procedure_call.h"

using frame::Each;
using frame::EqnName;
using frame::Expr;
using frame::ProcArg;
using frame::Var;

namespace {

// ---- reaching operands by name ------------------------------------------------------

// A member of a model by name, through a link when the member is one, and
// with a component (or segment) the element of an array. Null when missing,
// and the walk's record notes what was missing.
KZ_VarParam* MemberOperand(const KZ_Container* model, const char* name, const char* component = nullptr) {
    if (!model) return nullptr;
    KZ_Containable* member = model->FindProperty(name);
    if (!member) {
        const std::string owner = model->FullName();
        types::NoteMiss(owner.empty() ? name : owner + "." + name);
        return nullptr;
    }
    if (auto* link = dynamic_cast<KZ_ExternalBase*>(member)) {
        member = link->ExternalLink();
        if (!member) {
            types::NoteUnresolvedLink(*link);
            return nullptr;
        }
    }
    if (!component) return dynamic_cast<KZ_VarParam*>(member);
    auto* array = dynamic_cast<KZ_BASE_S*>(member);
    auto* found = array ? dynamic_cast<KZ_VarParam*>(array->Find(component)) : nullptr;
    if (array && !found) types::NoteMissedLookup(*array, component);
    return found;
}

// Element `index` of a sub-model array of the sensor, or null (noted).
KZ_ModelType* Element(const KZ_Container& owner, const char* array, int index) {
    auto* models = dynamic_cast<KZ_BASE_I*>(owner.FindProperty(array));
    auto* found = models ? dynamic_cast<KZ_ModelType*>(models->Find(index)) : nullptr;
    if (models && !found) types::NoteMissedLookup(*models, index);
    return found;
}

// The time derivative of a variable, or null when the variable is missing.
const KZ_VarParam* Derivative(KZ_VarParam* v) {
    auto* variable = dynamic_cast<KZ_Variable*>(v);
    return variable ? &variable->DERIVATIVE() : nullptr;
}

// True when the option's text is one of the members of a string-set literal.
bool OneOf(const TWValue& option, const char* literal) {
    return SetContains(option.String(), KZ_StrSetValue(literal)) != 0;
}

constexpr const char* kTwoLiquids = "Liquid-FreeWater\"Vapor-Liquid-FreeWater\"Vapor-Liquid-Liquid\"";
constexpr const char* kWithVapour = "Vapor-Liquid\"Vapor-Liquid-FreeWater\"Vapor-Liquid-Liquid\"";
constexpr const char* kLiquidPhases = "1st liquid\"2nd liquid\"Liquid\"";

// The registration constant of each procedure call site: a few are fixed by
// the host's records, the others are numbered from the equation's name.
std::int32_t CallSite(int equation) {
    static constexpr struct {
        int equation;
        std::int32_t site;
    } kFixed[] = {{101, 207742736}, {110, 207738256}, {123, 207737920}, {136, 207747664},
                  {153, 207750688}, {166, 207751920}, {183, 207753600}};
    for (const auto& f : kFixed)
        if (f.equation == equation) return f.site;
    return 207760000 + 16 * equation;
}

// ---- the links to the chosen phase sub-model ---------------------------------------

// One link: the element's member = the sensor's member (or the stream
// variable a sensor link resolves to), per common component when marked.
struct SubModelLink {
    const char* element;
    const char* sensor;
    bool perComponent = false;
};

// One array's links in order; the k-th link is equation first + k - 1 in
// group offset first + k + 19.
struct LinkBlock {
    const char* array;
    const char* phases;
    int first;
    std::initializer_list<SubModelLink> links;
};

const LinkBlock kSubModelLinks[] = {
    {"PVAP", "Vapor-Only", 9,
     {{"T", "TFLASH"}, {"P", "P"}, {"Y", "Z", true}, {"H", "H"}, {"RHO", "RHO"}, {"MW", "MW"}}},
    {"PLIQ", "Liquid-Only", 15,
     {{"T", "TFLASH"}, {"P", "P"}, {"X", "Z", true}, {"H", "H"}, {"RHO", "RHO"}, {"MW", "MW"}}},
    {"PLIQW", "Liquid-FreeWater", 21,
     {{"T", "TFLASH"}, {"P", "P"}, {"Z", "Z", true}, {"X1", "X1", true}, {"X2", "X2", true}, {"LF1", "LF1"},
      {"LF2", "LF2"}, {"H", "H"}, {"HL1", "HL1"}, {"HL2", "HL2"}, {"RHOL1", "RHOL1"}, {"RHOL2", "RHOL2"},
      {"MWL1", "MWL1"}, {"MWL2", "MWL2"}}},
    {"PFLASH2", "Vapor-Liquid", 35,
     {{"T", "TFLASH"}, {"P", "P"}, {"Z", "Z", true}, {"X", "X", true}, {"Y", "Y", true}, {"VF", "VF"},
      {"LF", "LF"}, {"H", "H"}, {"HL", "HL"}, {"HV", "HV"}, {"RHOV", "RHOV"}, {"RHOL", "RHOL"}, {"MWV", "MWV"},
      {"MWL", "MWL"}}},
    {"PFLASH2W", "Vapor-Liquid-FreeWater", 49,
     {{"T", "TFLASH"}, {"P", "P"}, {"Z", "Z", true}, {"X1", "X1", true}, {"X2", "X2", true}, {"Y", "Y", true},
      {"VF", "VF"}, {"LF1", "LF1"}, {"LF2", "LF2"}, {"H", "H"}, {"HL1", "HL1"}, {"HL2", "HL2"}, {"HV", "HV"},
      {"RHOV", "RHOV"}, {"RHOL1", "RHOL1"}, {"RHOL2", "RHOL2"}, {"MWV", "MWV"}, {"MWL1", "MWL1"},
      {"MWL2", "MWL2"}}},
    {"PFLASH3", "Vapor-Liquid-Liquid", 68,
     {{"T", "TFLASH"}, {"P", "P"}, {"Z", "Z", true}, {"X1", "X1", true}, {"X2", "X2", true}, {"Y", "Y", true},
      {"VF", "VF"}, {"LF1", "LF1"}, {"LF2", "LF2"}, {"H", "H"}, {"HL1", "HL1"}, {"HL2", "HL2"}, {"HV", "HV"},
      {"RHOV", "RHOV"}, {"RHOL1", "RHOL1"}, {"RHOL2", "RHOL2"}, {"MWV", "MWV"}, {"MWL1", "MWL1"},
      {"MWL2", "MWL2"}}},
};

// ---- the polymer attributes handed to the phase sub-model --------------------------

// The first row whose VALIDPHASES matches picks the array; its equations
// are first (ZMOMC), first + 1 (SFLOWC per common segment), first + 2 (SMOMC).
const struct {
    const char* phases;
    const char* array;
    int first;
} kPolymerHandOver[] = {
    {"Liquid-Only", "PLIQ", 192},          {"Liquid-FreeWater", "PLIQW", 195},
    {"Vapor-Liquid", "PFLASH2", 198},      {"Vapor-Liquid-FreeWater", "PFLASH2W", 201},
    {"Vapor-Liquid-Liquid", "PFLASH3", 204},
};

// The phase sub-model arrays whose flash basis the sensor sets.
constexpr const char* kFlashArrays[][2] = {
    {"PFLASH2", "Vapor-Liquid"}, {"PFLASH2W", "Vapor-Liquid-FreeWater"}, {"PFLASH3", "Vapor-Liquid-Liquid"}};

// ---- transport and thermal properties ----------------------------------------------

// Equation numbers of one property by case; 0: the property has no such equation.
struct TransportNames {
    int vapour, liquid, liquidPolymer;               // PROPPHASE names a phase
    int totalVapourOnly, totalVapour;                // "Total": Z -> R, Y -> RV
    int totalLiquidOnly, totalLiquidOnlyPolymer;     // "Total", "Liquid-Only": Z
    int totalLiquid, totalLiquidPolymer, mixA;       // "Total", "Vapor-Liquid": X -> RL
    int liquid1, liquid2, liquid1Polymer, liquid2Polymer;  // two liquids: X1 -> RL1, X2 -> RL2
    int mixB, mixC, mixD;
};

struct TransportRow {
    const char* listed;
    int offset;
    TransportNames names;
    // R, RV, RL, RL1, RL2 and the output of the polymer form under "Total"
    // with "Liquid-Only" (the viscosity writes VISCL there, the others R).
    KZ_VarParam *r, *rv, *rl, *rl1, *rl2, *liquidOnlyPolymerOut;
};

}  // namespace

KZ_VarParam* KZ_STRMSENSOR::Operand(const char* name, const char* component) {
    return MemberOperand(this, name, component);
}

// ---- sizing ------------------------------------------------------------------------------

void KZ_STRMSENSOR::SizeArrays() {
    for (KZ_BASE_S* a : std::initializer_list<KZ_BASE_S*>{&FCCUM, &FMCCUM, &TRUE_Y, &TRUE_X, &TRUE_S, &TRUESOLIDFLOW,
                                                           &TRUELIQUIDFLOW, &TRUEVAPORFLOW, &TRUEFLOW})
        a->SetDim(ComponentList());
    SFLOWC.SetDim(SEGMENTS);
    for (KZ_BASE_S* a : std::initializer_list<KZ_BASE_S*>{&ZPROPS, &Y, &X, &X1, &X2}) a->SetDim(ComponentList());
#define SENSOR_SUBMODELS(ARRAY, ELEMENT) ARRAY.SetDim(KZ_##ARRAY##_SET1);
#include "sensor/members.inc"
}

// ---- assignments -------------------------------------------------------------------------

void KZ_STRMSENSOR::Assignments(frame::Assign& assign) {
    assign.Value(1, GLOBALTIMESCALER.ptr(), 3600.0);
    IndexSets(assign, 0);
    if (auto* global = GLOBALTIMESCALER.ptr()) assign.Value(8, &TIMESCALER, global->v().Real());
    assign.Value(9, &VALIDPROPERTIES,
                 KZ_StrSetValue("ASTM D1160 Temperature\"ASTM D86 Temperature\"Cetane Number\"Critical Pressure\""
                                "Critical Temperature\"Cumulative flows\"Dew Temperature\"Dynamic Viscosity\"Entropy\""
                                "Heat Capacity\"Low Heating Values\"pH\"Reid Vapor Pressure\"Specific Gravity (60/60 F)\""
                                "Thermal Conductivity\"True Composition\"Vapor Pressure\"Watson UOP K-factor\""));
    assign.Value(10, &CALCPHASEPROPS, "No");
    assign.Spec(11, &PROPPRESSURE, KZ_SPEC_FIXED);
    assign.Spec(12, &PROPLVOLPCDIST, KZ_SPEC_FIXED);
    assign.Value(13, &UOM, 1);
    assign.Upper(14, &D86T, 1e37);
    assign.Upper(15, &D1160T, 1e37);
    int statement = 16;
    for (KZ_VarParam* v : std::initializer_list<KZ_VarParam*>{&VISC, &VISCV, &VISCL, &VISCL1, &VISCL2, &CP, &CPV,
                                                              &CPL, &CPL1, &CPL2, &K, &KV, &KL, &KL1, &KL2})
        assign.Lower(statement++, v, -1.0);

    const TWValue& components = ComponentList().v();
    auto eachComponent = [&](auto&& statementFor) {
        for (KZ_StringSetIter it(components); it.Next();) statementFor(it.v());
    };
    statement = 31;
    for (KZ_BASE_S* cumulative : {static_cast<KZ_BASE_S*>(&FCCUM), static_cast<KZ_BASE_S*>(&FMCCUM)}) {
        auto element = [cumulative](const char* i) { return dynamic_cast<KZ_VarParam*>(cumulative->Find(i)); };
        eachComponent([&](const char* i) { assign.Spec(statement, element(i), KZ_SPEC_INITIAL); });
        eachComponent([&](const char* i) { assign.Value(statement + 1, element(i), 0); });
        eachComponent([&](const char* i) { assign.Upper(statement + 2, element(i), 1e20); });
        statement += 3;
    }
    assign.Value(37, &FCUM, 0);
    assign.Upper(38, &FCUM, 1e20);
    assign.Value(39, &FMCUM, 0);
    assign.Upper(40, &FMCUM, 1e20);
    assign.Spec(41, &FVCUM, KZ_SPEC_INITIAL);
    assign.Value(42, &FVCUM, 0);
    assign.Upper(43, &FVCUM, 1e20);
    props::AssignEvenComposition(assign, 44, *this, TRUE_Y);
    props::AssignEvenComposition(assign, 45, *this, TRUE_X);
    props::AssignEvenComposition(assign, 46, *this, TRUE_S);
    assign.Value(47, &POLYMER_IN_STREAM, "No");
    statement = 48;
    for (props::Composition* x : {&ZPROPS, &Y, &X, &X1, &X2}) props::AssignEvenComposition(assign, statement++, *this, *x);

    // A sub-model is needed for phase properties or for a transport or
    // thermal property; the intersection is built only when asked.
    bool doFlash = TWValue::CompareCI("Yes", CALCPHASEPROPS.v().String()) == 0;
    if (!doFlash) {
        KZ_StrSetValue needsPhases("Dynamic Viscosity\"Entropy\"Heat Capacity\"Thermal Conductivity\"");
        needsPhases *= PROPERTYLIST.v();
        doFlash = ValueCardinality(needsPhases) > 0;
    }
    assign.Value(53, &DOFLASH, doFlash);
    HandOver(assign);
    IndexSets(assign, 1);
}

// Statements 2 to 7: each sub-model array's index set, 1..1 when in use.
void KZ_STRMSENSOR::IndexSets(frame::Assign& assign, int pass) {
    const bool doFlash = DOFLASH.v().Logical();
    int statement = 2;
#define PHASE_MODEL(ARRAY, ELEMENT, PHASES)                                                                \
    assign.IndexSet(statement++, *this, KZ_##ARRAY##_SET1, props::PhaseModelRange(VALIDPHASES.v(), PHASES, doFlash), \
                    pass);
    KZ_PHASE_MODELS(PHASE_MODEL)
#undef PHASE_MODEL
}

// Statements 54 to 66: the flash basis of a flash sub-model in use, and the
// polymer settings of the chosen sub-model. An element the host has not
// made yet is skipped; the next round reaches it.
void KZ_STRMSENSOR::HandOver(frame::Assign& assign) {
    const bool doFlash = DOFLASH.v().Logical();
    int statement = 54;
    for (const auto& [array, phases] : kFlashArrays) {
        const KZ_IntSetValue range = props::PhaseModelRange(VALIDPHASES.v(), phases, doFlash);
        for (KZ_IntegerSetIter it(range); it.Next();)
            assign.Value(statement, MemberOperand(Element(*this, array, it.v()), "FLASHBASIS"), "ProcedurePH");
        ++statement;
    }
    if (TWValue::CompareCI("Yes", POLYMER_IN_STREAM.v().String()) != 0 ||
        TWValue::CompareCI("Yes", CALCPHASEPROPS.v().String()) != 0)
        return;
    statement = 57;
    for (const auto& row : kPolymerHandOver) {
        if (TWValue::CompareCI(row.phases, VALIDPHASES.v().String()) == 0) {
            KZ_ModelType* element = Element(*this, row.array, 1);
            assign.Value(statement, MemberOperand(element, "POLYMERPROP"), "yes");
            assign.Value(statement + 1, MemberOperand(element, "SEGMENTS"), KZ_SetValue(SEGMENTS.v()));
            return;
        }
        statement += 2;
    }
}

// ---- equations ---------------------------------------------------------------------------

void KZ_STRMSENSOR::Equations(frame::EquationWalk& walk) {
    const TWValue& components = props::Components(walk, *this);
    Temperature(walk);
    PropertyComposition(walk, components);
    SubModelLinks(walk, components);
    MixtureProperties(walk, components);
    TrueComposition(walk, components);
    SingleValueProperties(walk, components);
    TransportProperties(walk, components);
    CumulativeFlows(walk, components);
    PolymerAttributes(walk);
}

// Group 27: the properties' temperature, the sub-model's or the stream's.
void KZ_STRMSENSOR::Temperature(frame::EquationWalk& walk) {
    if (walk.is(CALCPHASEPROPS, "Yes")) {
        walk.Equation(1, 27, {EOp_Minus, &T, &TFLASH});
    } else {
        walk.Equation(2, 27, {EOp_Minus, &T, Operand("TSTREAM")});
    }
}

// Group 28: ZPROPS(i), the composition the property routines take, from the
// stream or from the phase PROPPHASE names; the first rule that holds.
void KZ_STRMSENSOR::PropertyComposition(frame::EquationWalk& walk, const TWValue& components) {
    const TWValue& phases = walk.value(VALIDPHASES);
    auto tie = [&](int equation, const char* source) {
        for (KZ_StringSetIter it(components); it.Next();)
            walk.Equation(equation, 28, {EOp_Minus, ZPROPS(it.v()), Operand(source, it.v())});
    };
    if (walk.is(VALIDPHASES, "Vapor-Only") || walk.is(VALIDPHASES, "Liquid-Only") || walk.is(PROPPHASE, "Total")) {
        tie(3, "Z");
    } else if (walk.is(PROPPHASE, "Vapor")) {
        tie(4, "Y");
    } else if (walk.is(PROPPHASE, "1st liquid") && OneOf(phases, kTwoLiquids)) {
        tie(5, "X1");
    } else if (walk.is(PROPPHASE, "2nd liquid") && OneOf(phases, kTwoLiquids)) {
        tie(6, "X2");
    } else if (walk.is(PROPPHASE, "Liquid") && walk.is(VALIDPHASES, "Vapor-Liquid")) {
        tie(7, "X");
    } else if (walk.is(PROPPHASE, "Liquid") && OneOf(phases, kTwoLiquids)) {
        // (LF1 + LF2) ZPROPS(i) = LF1 X1(i) + LF2 X2(i)
        for (KZ_StringSetIter it(components); it.Next();) {
            const char* i = it.v();
            walk.Equation(8, 28,
                          {EOp_Minus, EOp_Times, EOp_Plus, &LF1, &LF2, ZPROPS(i), EOp_Plus, EOp_Times, &LF1, X1(i),
                           EOp_Times, &LF2, X2(i)});
        }
    }
}

// Groups 29 to 106: element 1 of the array VALIDPHASES names (when DOFLASH
// holds) tied to the sensor, each link in a group of its own. Composition
// links run over the components both lists hold.
void KZ_STRMSENSOR::SubModelLinks(frame::EquationWalk& walk, const TWValue& components) {
    for (const LinkBlock& block : kSubModelLinks) {
        int equation = block.first;
        for (const SubModelLink& link : block.links) {
            const bool inUse = walk.is(VALIDPHASES, block.phases) && DoFlash(walk);
            const KZ_IntSetValue range(1, inUse ? 1 : 0);
            for (KZ_IntegerSetIter k(range); k.Next();) {
                KZ_ModelType* element = Element(*this, block.array, k.v());
                if (!element) {
                    walk.Skipped(equation);
                    continue;
                }
                if (!link.perComponent) {
                    walk.Equation(equation, equation + 20,
                                  {EOp_Minus, MemberOperand(element, link.element), Operand(link.sensor)});
                    continue;
                }
                KZ_SetValue common(walk.value(element->ComponentList()));
                common *= components;
                for (KZ_StringSetIter i(common); i.Next();)
                    walk.Equation(equation, equation + 20,
                                  {EOp_Minus, MemberOperand(element, link.element, i.v()), Operand(link.sensor, i.v())});
            }
            ++equation;
        }
    }
}

// Group 107: the mixture molar weight from the stream, the mixture molar
// density from the phase densities weighted by the phase fractions (in its
// reciprocal form), and the mass densities.
void KZ_STRMSENSOR::MixtureProperties(frame::EquationWalk& walk, const TWValue& components) {
    if (!walk.is(CALCPHASEPROPS, "Yes")) return;
    auto molarWeight = [&](int equation) {
        // MW = sum MWC(i) Z(i)
        frame::Tok sum = frame::SumOver(components, [this](const char* i) -> Expr {
            return {EOp_Times, Operand("MWC", i), Operand("Z", i)};
        });
        walk.Equation(equation, 107, {EOp_Minus, &MW, sum});
    };
    auto massDensity = [&](int equation, KZ_VarParam& mass, KZ_VarParam& molar, KZ_VarParam& weight) {
        walk.Equation(equation, 107, {EOp_Minus, &mass, EOp_Times, &molar, &weight});
    };
    if (walk.is(VALIDPHASES, "Liquid-FreeWater")) {
        molarWeight(87);
        // 1 = RHO (LF1/RHOL1 + (1 - LF1)/RHOL2)
        walk.Equation(88, 107, {EOp_Minus, 1, EOp_Times, &RHO, EOp_Plus, EOp_Divide, &LF1, &RHOL1, EOp_Divide,
                                EOp_Minus, 1, &LF1, &RHOL2});
        massDensity(89, RHOML1, RHOL1, MWL1);
        massDensity(90, RHOML2, RHOL2, MWL2);
    } else if (walk.is(VALIDPHASES, "Vapor-Liquid")) {
        molarWeight(91);
        // 1 = RHO (VF/RHOV + (1 - VF)/RHOL)
        walk.Equation(92, 107, {EOp_Minus, 1, EOp_Times, &RHO, EOp_Plus, EOp_Divide, &VF, &RHOV, EOp_Divide,
                                EOp_Minus, 1, &VF, &RHOL});
        massDensity(93, RHOML, RHOL, MWL);
        massDensity(94, RHOMV, RHOV, MWV);
    } else if (walk.is(VALIDPHASES, "Vapor-Liquid-Liquid") || walk.is(VALIDPHASES, "Vapor-Liquid-FreeWater")) {
        molarWeight(95);
        // 1 = RHO ((VF/RHOV + LF1/RHOL1) + ((1 - VF) - LF1)/RHOL2)
        walk.Equation(96, 107, {EOp_Minus, 1, EOp_Times, &RHO, EOp_Plus, EOp_Plus, EOp_Divide, &VF, &RHOV,
                                EOp_Divide, &LF1, &RHOL1, EOp_Divide, EOp_Minus, EOp_Minus, 1, &VF, &LF1, &RHOL2});
        massDensity(97, RHOML1, RHOL1, MWL1);
        massDensity(98, RHOML2, RHOL2, MWL2);
        massDensity(99, RHOMV, RHOV, MWV);
    }
    massDensity(100, RHOM, RHO, MW);
}

// Group 108: the true species from the stream's composition, then the true
// flows: total, per phase, and per component and phase.
void KZ_STRMSENSOR::TrueComposition(frame::EquationWalk& walk, const TWValue& components) {
    if (!Listed(walk, "True Composition")) return;
    const ProcArg streamZ = ProcArg::Array(components, [this](const char* i) -> const KZ_VarParam* { return Operand("Z", i); });
    frame::ProcedureCall<KZProc_PTRUECMPVLS>(
        walk, 101, 108, CallSite(101),
        {Var(&T), Var(Operand("P")), streamZ, Each(components, TRUE_Y), Each(components, TRUE_X),
         Each(components, TRUE_S), Var(&TRUE_VF), Var(&TRUE_SF), Var(&TRUEAPPRATIO)});
    walk.Equation(102, 108, {EOp_Minus, &TRUETOTALFLOW, EOp_Times, Operand("F"), &TRUEAPPRATIO});
    walk.Equation(103, 108, {EOp_Minus, &TRUETOTALLIQUIDFLOW, EOp_Times, &TRUETOTALFLOW, EOp_Minus, EOp_Minus, 1,
                             &TRUE_SF, &TRUE_VF});
    walk.Equation(104, 108, {EOp_Minus, &TRUETOTALSOLIDFLOW, EOp_Times, &TRUETOTALFLOW, &TRUE_SF});
    walk.Equation(105, 108, {EOp_Minus, &TRUETOTALVAPORFLOW, EOp_Times, &TRUETOTALFLOW, &TRUE_VF});
    for (KZ_StringSetIter it(components); it.Next();) {
        const char* i = it.v();
        walk.Equation(106, 108, {EOp_Minus, TRUESOLIDFLOW(i), EOp_Times, EOp_Times, TRUE_S(i), &TRUETOTALFLOW, &TRUE_SF});
        walk.Equation(107, 108, {EOp_Minus, TRUELIQUIDFLOW(i), EOp_Times, TRUE_X(i), &TRUETOTALLIQUIDFLOW});
        walk.Equation(108, 108, {EOp_Minus, TRUEVAPORFLOW(i), EOp_Times, EOp_Times, TRUE_Y(i), &TRUETOTALFLOW, &TRUE_VF});
    }
    for (KZ_StringSetIter it(components); it.Next();) {
        const char* i = it.v();
        walk.Equation(109, 108, {EOp_Minus, TRUEFLOW(i), EOp_Plus, EOp_Plus, TRUESOLIDFLOW(i), TRUELIQUIDFLOW(i),
                                 TRUEVAPORFLOW(i)});
    }
}

// Groups 109 to 120: one procedure per listed property, on ZPROPS.
void KZ_STRMSENSOR::SingleValueProperties(frame::EquationWalk& walk, const TWValue& components) {
    const ProcArg zprops = Each(components, ZPROPS);
    // The stream property routine serves six properties by their codes.
    const struct {
        const char* listed;
        int equation, offset;
        const char* code;
        KZ_VarParam* result;
    } kStreamProperties[] = {
        {"Specific Gravity (60/60 F)", 110, 109, "SG", &SG},   {"Watson UOP K-factor", 111, 110, "WAT", &WAT},
        {"Cetane Number", 112, 111, "CETANENO", &CETANENO},     {"Reid Vapor Pressure", 113, 112, "REIDVP", &REIDVP},
        {"Low Heating Values", 114, 113, "QVALGRS", &QVALGRS}, {"Low Heating Values", 115, 113, "QVALNET", &QVALNET},
    };
    for (const auto& p : kStreamProperties)
        if (Listed(walk, p.listed))
            frame::ProcedureCall<KZProc_PPROPZ>(walk, p.equation, p.offset, CallSite(p.equation),
                                                {ProcArg::Str(p.code), zprops, Var(p.result)});
    if (Listed(walk, "ASTM D86 Temperature"))
        frame::ProcedureCall<KZProc_PPROPZPCT>(walk, 116, 114, CallSite(116),
                                               {ProcArg::Str("D86T"), zprops, Var(&PROPLVOLPCDIST), Var(&D86T)});
    if (Listed(walk, "ASTM D1160 Temperature"))
        frame::ProcedureCall<KZProc_PPROPZPPCT>(
            walk, 117, 115, CallSite(117),
            {ProcArg::Str("D1160T"), zprops, Var(&PROPPRESSURE), Var(&PROPLVOLPCDIST), Var(&D1160T)});
    if (Listed(walk, "pH"))
        frame::ProcedureCall<KZProc_PPH>(walk, 118, 116, CallSite(118), {Var(&T), Var(Operand("P")), zprops, Var(&PH)});
    if (Listed(walk, "Critical Temperature"))
        frame::ProcedureCall<KZProc_PCRIT_TEMP>(walk, 119, 117, CallSite(119), {zprops, Var(&UOM), Var(&TC)});
    if (Listed(walk, "Critical Pressure"))
        frame::ProcedureCall<KZProc_PCRIT_PRESS>(walk, 120, 118, CallSite(120), {zprops, Var(&UOM), Var(&PC)});
    if (Listed(walk, "Vapor Pressure"))
        frame::ProcedureCall<KZProc_PVAP_PRESSURE>(walk, 121, 119, CallSite(121), {Var(&T), zprops, Var(&PVAPOR)});
    if (Listed(walk, "Dew Temperature"))
        frame::ProcedureCall<KZProc_PDEWT>(walk, 122, 120, CallSite(122), {Var(Operand("P")), zprops, Var(&TDEW)});
}

namespace {

// One transport or thermal property: its vapour, liquid and polymer-liquid
// routines on T, P and a composition, chosen by the options, and for heat
// capacity and entropy the mixing equations A to D.
template <class Vapour, class Liquid, class PolymerLiquid>
class TransportBlock {
public:
    TransportBlock(KZ_STRMSENSOR& s, frame::EquationWalk& walk, const TWValue& components, const TransportRow& row)
        : m_s(s), m_walk(walk), m_components(components), m_row(row), m_n(row.names) {}

    void Run() {
        if (SetContains(m_row.listed, m_walk.value(m_s.PROPERTYLIST)) == 0) return;
        const bool yes = m_walk.is(m_s.CALCPHASEPROPS, "Yes");
        const bool polymer = !m_walk.is(m_s.POLYMER_IN_STREAM, "No");
        if (m_walk.is(m_s.PROPPHASE, "Vapor") && yes) return VapourForm(m_n.vapour, Own(m_s.ZPROPS), m_row.r);
        if (OneOf(m_walk.value(m_s.PROPPHASE), kLiquidPhases) && yes)
            return LiquidForm(polymer, m_n.liquid, m_n.liquidPolymer, Own(m_s.ZPROPS), m_row.r);
        if (!m_walk.is(m_s.PROPPHASE, "Total")) return;
        const TWValue& phases = m_walk.value(m_s.VALIDPHASES);
        if (OneOf(phases, "Vapor-Only\"")) VapourForm(m_n.totalVapourOnly, Stream(), m_row.r);
        else if (OneOf(phases, kWithVapour)) VapourForm(m_n.totalVapour, Own(m_s.Y), m_row.rv);
        if (OneOf(phases, "Liquid-Only\"")) {
            LiquidForm(polymer, m_n.totalLiquidOnly, m_n.totalLiquidOnlyPolymer, Stream(),
                       polymer ? m_row.liquidOnlyPolymerOut : m_row.r);
        } else if (OneOf(phases, "Vapor-Liquid\"")) {
            LiquidForm(polymer, m_n.totalLiquid, m_n.totalLiquidPolymer, Own(m_s.X), m_row.rl);
            if (m_n.mixA) MixA();
        } else if (OneOf(phases, kTwoLiquids)) {
            LiquidForm(polymer, m_n.liquid1, m_n.liquid1Polymer, Own(m_s.X1), m_row.rl1);
            LiquidForm(polymer, m_n.liquid2, m_n.liquid2Polymer, Own(m_s.X2), m_row.rl2);
            if (!m_n.mixB) return;
            if (OneOf(phases, "Liquid-FreeWater\"")) {
                MixB();
            } else {
                MixC();
                MixD();
            }
        }
    }

private:
    ProcArg Own(props::Composition& x) const { return Each(m_components, x); }
    ProcArg Stream() const {
        KZ_STRMSENSOR* s = &m_s;
        return ProcArg::Array(m_components, [s](const char* i) -> const KZ_VarParam* { return s->Operand("Z", i); });
    }
    const KZ_VarParam* P() const { return m_s.Operand("P"); }

    void VapourForm(int equation, const ProcArg& x, KZ_VarParam* out) {
        frame::ProcedureCall<Vapour>(m_walk, equation, m_row.offset, CallSite(equation),
                                     {Var(&m_s.T), Var(P()), x, Var(out)});
    }
    // The ordinary form without polymer, else the polymer form, which also
    // takes the polymer's moments and segment flows.
    void LiquidForm(bool polymer, int plain, int withPolymer, const ProcArg& x, KZ_VarParam* out) {
        if (!polymer) {
            frame::ProcedureCall<Liquid>(m_walk, plain, m_row.offset, CallSite(plain),
                                         {Var(&m_s.T), Var(P()), x, Var(out)});
            return;
        }
        const TWValue& segments = m_walk.value(m_s.SEGMENTS);
        frame::ProcedureCall<PolymerLiquid>(m_walk, withPolymer, m_row.offset, CallSite(withPolymer),
                                            {Var(&m_s.T), Var(P()), x, Var(&m_s.ZMOMC), Each(segments, m_s.SFLOWC),
                                             Var(&m_s.SMOMC), Var(out)});
    }
    // A: R = VF RV + (1 - VF) RL
    void MixA() {
        m_walk.Equation(m_n.mixA, m_row.offset, {EOp_Minus, m_row.r, EOp_Plus, EOp_Times, &m_s.VF, m_row.rv,
                                                 EOp_Times, EOp_Minus, 1, &m_s.VF, m_row.rl});
    }
    // B: R = LF1 RL1 + LF2 RL2
    void MixB() {
        m_walk.Equation(m_n.mixB, m_row.offset, {EOp_Minus, m_row.r, EOp_Plus, EOp_Times, &m_s.LF1, m_row.rl1,
                                                 EOp_Times, &m_s.LF2, m_row.rl2});
    }
    // C: RL = (LF1 RL1 + LF2 RL2) / (1e-05 + (LF1 + LF2)), defined with no liquid at all
    void MixC() {
        m_walk.Equation(m_n.mixC, m_row.offset,
                        {EOp_Minus, m_row.rl, EOp_Divide, EOp_Plus, EOp_Times, &m_s.LF1, m_row.rl1, EOp_Times, &m_s.LF2,
                         m_row.rl2, EOp_Plus, 1e-05, EOp_Plus, &m_s.LF1, &m_s.LF2});
    }
    // D: R = (VF RV + LF1 RL1) + LF2 RL2
    void MixD() {
        m_walk.Equation(m_n.mixD, m_row.offset,
                        {EOp_Minus, m_row.r, EOp_Plus, EOp_Plus, EOp_Times, &m_s.VF, m_row.rv, EOp_Times, &m_s.LF1,
                         m_row.rl1, EOp_Times, &m_s.LF2, m_row.rl2});
    }

    KZ_STRMSENSOR& m_s;
    frame::EquationWalk& m_walk;
    const TWValue& m_components;
    const TransportRow& m_row;
    const TransportNames& m_n;
};

template <class Vapour, class Liquid, class PolymerLiquid>
void RunTransport(KZ_STRMSENSOR& s, frame::EquationWalk& walk, const TWValue& components, const TransportRow& row) {
    TransportBlock<Vapour, Liquid, PolymerLiquid>(s, walk, components, row).Run();
}

}  // namespace

// Groups 121 to 124: viscosity, heat capacity, thermal conductivity, entropy.
void KZ_STRMSENSOR::TransportProperties(frame::EquationWalk& walk, const TWValue& components) {
    //                                  vap  liq  liqP  Vonly V   Lonly LonlyP L    LP   A    L1   L2   L1P  L2P  B    C    D
    const TransportRow viscosity{"Dynamic Viscosity", 121,
                                 {123, 124, 125, 127, 126, 129, 133, 128, 132, 0, 130, 131, 134, 135, 0, 0, 0},
                                 &VISC, &VISCV, &VISCL, &VISCL1, &VISCL2, &VISCL};
    const TransportRow heatCapacity{"Heat Capacity", 122,
                                    {136, 137, 138, 139, 140, 141, 142, 143, 144, 145, 146, 147, 148, 149, 150, 151, 152},
                                    &CP, &CPV, &CPL, &CPL1, &CPL2, &CP};
    const TransportRow conductivity{"Thermal Conductivity", 123,
                                    {153, 154, 155, 156, 157, 158, 159, 160, 161, 0, 162, 163, 164, 165, 0, 0, 0},
                                    &K, &KV, &KL, &KL1, &KL2, &K};
    const TransportRow entropy{"Entropy", 124,
                               {166, 167, 168, 169, 170, 171, 172, 173, 174, 175, 176, 177, 178, 179, 180, 181, 182},
                               &S, &SV, &SL, &SL1, &SL2, &S};
    RunTransport<KZProc_PVISC_VAP, KZProc_PVISC_LIQ, KZProc_PVISC_MOL_LIQP>(*this, walk, components, viscosity);
    RunTransport<KZProc_PCP_MOL_VAP, KZProc_PCP_MOL_LIQ, KZProc_PCP_MOL_LIQP>(*this, walk, components, heatCapacity);
    RunTransport<KZProc_PCOND_VAP, KZProc_PCOND_LIQ, KZProc_PCOND_LIQP>(*this, walk, components, conductivity);
    RunTransport<KZProc_PENTR_MOL_VAP, KZProc_PENTR_MOL_LIQ, KZProc_PENTR_MOL_LIQP>(*this, walk, components, entropy);
}

// Group 125: the host's solution mode, then a conditional block whose two
// branches take the same equation indices: A, $X + X = 0 (the amounts vanish
// where time derivatives do), or B, $X (3600 / TIMESCALER) = flow per hour;
// then the total amounts. The branches are alternatives of one equation
// each, so a pair is left out whole when either side names a missing element.
void KZ_STRMSENSOR::CumulativeFlows(frame::EquationWalk& walk, const TWValue& components) {
    if (!Listed(walk, "Cumulative flows")) return;
    frame::ProcedureCall<KZProc_PSOLMODE>(walk, 183, 125, CallSite(183), {Var(&SOLMODE)});

    struct Alternatives {
        int first, second;
        Expr a, b;
    };
    // Decided as each pair is built, while the walk's log holds what that
    // pair's lookups missed.
    std::vector<Alternatives> kept;
    auto pair = [&](int first, int second, Expr a, Expr b) {
        if (frame::HasMissing(a) || frame::HasMissing(b)) return walk.Skipped({first, second});
        walk.ForgetMisses();
        kept.push_back({first, second, std::move(a), std::move(b)});
    };
    auto perHour = [this](KZ_VarParam* amount) -> Expr {
        return {EOp_Minus, EOp_Times, Derivative(amount), EOp_Divide, 3600, &TIMESCALER};
    };
    for (KZ_StringSetIter it(components); it.Next();) {
        KZ_VarParam* amount = FCCUM(it.v());
        Expr b = perHour(amount);
        b.insert(b.end(), {EOp_Times, Operand("F"), Operand("Z", it.v())});
        pair(184, 187, {EOp_Plus, Derivative(amount), amount}, b);
    }
    for (KZ_StringSetIter it(components); it.Next();) {
        KZ_VarParam* amount = FMCCUM(it.v());
        Expr b = perHour(amount);
        b.insert(b.end(), {EOp_Times, EOp_Times, Operand("F"), Operand("Z", it.v()), Operand("MWC", it.v())});
        pair(185, 188, {EOp_Plus, Derivative(amount), amount}, b);
    }
    Expr volume = perHour(&FVCUM);
    volume.push_back(Operand("FV"));
    pair(186, 189, {EOp_Plus, Derivative(&FVCUM), &FVCUM}, volume);

    if (!kept.empty()) {
        walk.Conditional(
            "KZ_If81", [&] { for (const Alternatives& p : kept) walk.Equation(p.first, 125, p.a); },
            {EOp_Compare, EOp_Abs, EOp_Plus, -1.0, &SOLMODE, 1e-05},
            [&] { for (const Alternatives& p : kept) walk.Equation(p.second, 125, p.b); });
    }
    walk.Equation(190, 125, {EOp_Minus, &FCUM, frame::SumOver(components, [this](const char* i) -> Expr {
                                 return {FCCUM(i)};
                             })});
    walk.Equation(191, 125, {EOp_Minus, &FMCUM, frame::SumOver(components, [this](const char* i) -> Expr {
                                 return {FMCCUM(i)};
                             })});
}

// Group 126: the chosen sub-model's polymer inputs tied to the sensor's, the
// segment flows over the segments both hold.
void KZ_STRMSENSOR::PolymerAttributes(frame::EquationWalk& walk) {
    if (!walk.is(POLYMER_IN_STREAM, "Yes") || !walk.is(CALCPHASEPROPS, "Yes")) return;
    for (const auto& row : kPolymerHandOver) {
        if (!walk.is(VALIDPHASES, row.phases)) continue;
        KZ_ModelType* element = Element(*this, row.array, 1);
        if (!element) {
            walk.Skipped({row.first, row.first + 1, row.first + 2});
            return;
        }
        walk.Equation(row.first, 126, {EOp_Minus, MemberOperand(element, "ZMOMC"), &ZMOMC});
        KZ_VarParam* theirs = MemberOperand(element, "SEGMENTS");
        KZ_SetValue common = theirs ? KZ_SetValue(walk.value(*theirs)) : KZ_SetValue();
        common *= walk.value(SEGMENTS);
        for (KZ_StringSetIter s(common); s.Next();)
            walk.Equation(row.first + 1, 126, {EOp_Minus, MemberOperand(element, "SFLOWC", s.v()), SFLOWC(s.v())});
        walk.Equation(row.first + 2, 126, {EOp_Minus, MemberOperand(element, "SMOMC"), &SMOMC});
        return;
    }
}

KZ_MODEL_EXPORTS(STRMSENSOR, KZ_STRMSENSOR);
