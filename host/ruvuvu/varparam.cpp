/*
 * Keeps the attributes of variables, parameters and sets, each beside the rank it was given at.
 * Assignments through KZ_Attribute, KZ_VarParam and the index-set initialisers meet in AssignAttr,
 * which weighs the rank and writes the log; SetCurrent and SetCurrentValue write VALUE past both.
 * InitializeSystemAttributes sets the starting point, from the object's getters or else its
 * class's HostDefault. A component list also brackets property calls, BeginPropertiesCall before
 * EndPropertiesCall.
 */
#include "host/ruvuvu/varparam.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <new>

#include "host/ruvuvu/procedure.h"
#include "host/ruvuvu/record.h"

const char* AttrName(KZ_Attr attr) {
    static const char* const names[] = {"VALUE", "LOWER", "UPPER", "SPEC", "VALID", "RECORD", "ISCONNECTED", "ISMATCHED"};
    static_assert(std::size(names) == static_cast<std::size_t>(KZ_Attr::COUNT), "one name per attribute");
    return names[static_cast<int>(attr)];
}

int KZ_Attribute::Assign(const KZ_Value* value) {
    if (!value) return 1;
    return m_owner->AssignAttr(m_attr, *value, value->PassA(), value);
}
// A write through this reference passes by the rank, the log and m_valueGiven; Assign keeps all
// three.
TWValue& KZ_Attribute::v() { return m_owner->attr(m_attr); }
const TWValue& KZ_Attribute::fv() const { return m_owner->attr(m_attr); }

KZ_VarParam::KZ_VarParam() = default;
KZ_VarParam::~KZ_VarParam() = default;

int KZ_VarParam::Assign(const KZ_Value* value) {
    if (!value) return 1;
    return AssignAttr(KZ_Attr::VALUE, *value, value->PassA(), value);
}

// An equal rank replaces: after a value at rank 5, another at 5 is taken and one at 3 is refused
// with 1. A refused value is still logged when it has a source.
int KZ_VarParam::AssignAttr(KZ_Attr a, const TWValue& value, unsigned rank, const KZ_Value* source) {
    const int slot = static_cast<int>(a);
    const bool accepted = rank >= m_ranks[slot];
    if (accepted) {
        m_attrs[slot] = value;
        m_ranks[slot] = rank;
        if (a == KZ_Attr::VALUE) m_valueGiven = true;
    }
    if (source)
        host::assignmentLog().push_back({FullName(), AttrName(a), value, source->PassB(), source->PassA(),
                                         source->Statement(), accepted});
    return accepted ? 0 : 1;
}

// kRankUser is the largest unsigned, so afterwards AssignAttr takes only a value of that same
// rank.
int KZ_Container::InitialiseInternalIndexSet(KZ_Type& set, const KZ_Value& value, int) {
    auto* target = dynamic_cast<KZ_VarParam*>(&set);
    if (!target) return 1;
    return target->AssignAttr(KZ_Attr::VALUE, value, kRankUser, &value);
}

// The rank stays as it was, so m_valueGiven alone tells IsDefaultAssignment that a default of rank
// 0 has been replaced.
void KZ_VarParam::SetCurrent(double value) {
    m_attrs[0] = TWValue(value);
    m_valueGiven = true;
}

void KZ_VarParam::SetCurrentValue(const char* text) {
    m_attrs[0] = TWValue(text);
    m_valueGiven = true;
}

bool KZ_VarParam::IsDefaultAssignment() const {
    return !m_valueGiven && m_ranks[static_cast<int>(KZ_Attr::VALUE)] == kRankDefault;
}

double KZ_VarParam::KZ_UPPERValue() const {
    const TWValue& upper = attr(KZ_Attr::UPPER);
    return upper.HasValue() ? upper.Real() : HUGE_VAL;
}

double KZ_VarParam::KZ_LOWERValue() const {
    const TWValue& lower = attr(KZ_Attr::LOWER);
    return lower.HasValue() ? lower.Real() : -HUGE_VAL;
}

bool KZ_VarParam::IsSolverVariable() const { return m_solverOverride == 1; }

TWValue KZ_VarParam::HostDefault(KZ_Attr) const { return TWValue(); }

// Running it again discards assigned values and ranks. Called from a constructor, its virtual
// calls reach no further than that constructor's class, so getters of a class derived from it are
// not asked.
void KZ_VarParam::InitializeSystemAttributes() {
    ++m_initCount;
    m_valueGiven = false;
    // One getter per attribute; null: the host's default.
    const KZ_Value* getters[static_cast<int>(KZ_Attr::COUNT)] = {KZ_DefaultVALUE(), KZ_DefaultLOWER(),
                                                                KZ_DefaultUPPER(), nullptr, KZ_DefaultVALID()};
    // The getter table follows the enum's order; entries past VALID are null by initialisation, so
    // RECORD, ISCONNECTED and ISMATCHED go to HostDefault, as SPEC does.
    for (int i = 0; i < static_cast<int>(KZ_Attr::COUNT); ++i) {
        const auto a = static_cast<KZ_Attr>(i);
        m_attrs[i] = getters[i] ? TWValue(*getters[i]) : HostDefault(a);
        m_ranks[i] = kRankDefault;
    }
    const KZ_Value* unit = KZ_DefaultBASEUOMNAME();
    const KZ_Value* quantity = KZ_DefaultPHYSICALQUANTITY();
    m_unit = unit ? unit->String() : "";
    m_quantity = quantity ? quantity->String() : "";
}

KZ_Variable::~KZ_Variable() {
    if (m_derivative) m_derivative->DeletingDestructor(1);
}

// The override starts at -1, which counts as yes here but as no in KZ_VarParam, where only 1 does.
bool KZ_Variable::IsSolverVariable() const {
    return SolverOverride() != 0;
}

TWValue KZ_Variable::HostDefault(KZ_Attr a) const {
    switch (a) {
    case KZ_Attr::VALUE: return TWValue(1.0);
    case KZ_Attr::LOWER: return TWValue(-1e30);
    case KZ_Attr::UPPER: return TWValue(1e30);
    case KZ_Attr::SPEC: return TWValue(KZ_SPEC_FREE);
    default: return TWValue();
    }
}

// Made at the first call and owned by this variable; name and parent are taken then and not
// followed later.
KZ_Variable& KZ_Variable::DERIVATIVE() {
    if (!m_derivative) {
        m_derivative = new KZ_REALVARIABLE(true);
        if (!m_derivative) {
            // No memory: a shared, unnamed stand-in keeps callers off null.
            static KZ_REALVARIABLE unavailable(true);
            return unavailable;
        }
        m_derivative->m_isDerivative = true;
        m_derivative->SetName("$" + Name());
        m_derivative->SetParent(Parent());
        // Replaces the 1.0 that HostDefault gives a variable's VALUE.
        m_derivative->SetCurrent(0.0);
    }
    return *m_derivative;
}

TWValue KZ_REALPARAMETER::HostDefault(KZ_Attr a) const {
    switch (a) {
    case KZ_Attr::VALUE: return TWValue(0.0);
    case KZ_Attr::LOWER: return TWValue(-1e30);
    case KZ_Attr::UPPER: return TWValue(1e30);
    default: return TWValue();
    }
}

TWValue KZ_STRINGPARAMETER::HostDefault(KZ_Attr a) const {
    if (a == KZ_Attr::VALUE) return TWValue("");
    if (a == KZ_Attr::VALID) return KZ_SetValue();
    return TWValue();
}

TWValue KZ_INTEGERPARAMETER::HostDefault(KZ_Attr a) const {
    return a == KZ_Attr::VALUE ? TWValue(0) : TWValue();
}

TWValue KZ_LOGICALPARAMETER::HostDefault(KZ_Attr a) const {
    return a == KZ_Attr::VALUE ? TWValue(false) : TWValue();
}

TWValue KZ_Set::HostDefault(KZ_Attr a) const {
    return a == KZ_Attr::VALUE ? TWValue(KZ_SetValue()) : TWValue();
}

// Reached at construction because KZ_INTEGERSET's own constructor sets the defaults.
TWValue KZ_INTEGERSET::HostDefault(KZ_Attr a) const {
    return a == KZ_Attr::VALUE ? TWValue(KZ_IntSetValue()) : TWValue();
}

int KZ_Container::InitialiseInternalIndexSet(KZ_Set& set, const KZ_Value& value, int) {
    // The set is the model's own: whatever stood before, this sweep's value does now.
    const unsigned rank = std::max(value.PassA(), set.rank(KZ_Attr::VALUE));
    // With rank 5 stored and a value of rank 2, the value is taken and the rank stays 5, so a
    // later AssignAttr at 3 is still refused.
    return set.AssignAttr(KZ_Attr::VALUE, value, rank, &value);
}

void KZ_COMPONENTLISTNAME::BeginPropertiesCall() {
    ++m_propertiesCallsBegun;
    const TWValue& names = fv();
    // The null test makes the first call look the entry up even if the generation is 0.
    if (!m_announced || names.MembersGeneration() != m_announcedGeneration) {
        m_announced = &host::ComponentNamesEntry(names.Members(), m_announced);
        m_announcedGeneration = names.MembersGeneration();
    }
    // Needed at every call, found anew or not, since EndPropertiesCall switched back to the
    // simulation's components.
    host::UseComponentsForCalls(*m_announced);
}

// m_announced is kept for the next bracket to reuse; it is null until BeginPropertiesCall has run.
void KZ_COMPONENTLISTNAME::EndPropertiesCall() {
    ++m_propertiesCallsEnded;
    host::UseSimulationComponentsForCalls(m_announced);
}
