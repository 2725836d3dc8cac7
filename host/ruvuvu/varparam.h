// Variables, parameters and sets: the host keeps every attribute; the
// library's type classes only answer defaults through the getters.
#pragma once
#include <climits>
#include <cstdint>
#include <memory>

#include "host/ruvuvu/object.h"

namespace host {
struct ComponentNames;
}

// RECORD: whether the host keeps the member's history. ISCONNECTED and
// ISMATCHED: a variable's connection to another block, as the user states
// it; without a statement a port's variable follows the port's flag.
enum class KZ_Attr { VALUE = 0, LOWER, UPPER, SPEC, VALID, RECORD, ISCONNECTED, ISMATCHED, COUNT };
const char* AttrName(KZ_Attr attr);

class KZ_VarParam;

// One attribute of a variable or parameter (VALUE, LOWER, UPPER, SPEC, VALID).
class KZ_Attribute {
public:
    KZ_Attribute(KZ_VarParam& owner, KZ_Attr attr) : m_owner(&owner), m_attr(attr) {}
    int Assign(const KZ_Value* value);
    TWValue& v();
    const TWValue& fv() const;

private:
    KZ_VarParam* m_owner;
    KZ_Attr m_attr;
};

// Ranks of values: a type default, an assignment's first pass argument, a user's value.
constexpr unsigned kRankDefault = 0;
constexpr unsigned kRankUser = UINT_MAX;

class KZ_VarParam : public KZ_Type {
public:
    KZ_VarParam();
    ~KZ_VarParam() override;

    // Assigns VALUE; the attribute accessors assign the others.
    int Assign(const KZ_Value* value) override;
    int AssignAttr(KZ_Attr attr, const TWValue& value, unsigned rank, const KZ_Value* source);

    KZ_Attribute UPPER() { return {*this, KZ_Attr::UPPER}; }
    KZ_Attribute LOWER() { return {*this, KZ_Attr::LOWER}; }
    KZ_Attribute SPEC() { return {*this, KZ_Attr::SPEC}; }
    KZ_Attribute VALID() { return {*this, KZ_Attr::VALID}; }
    KZ_Attribute RECORD() { return {*this, KZ_Attr::RECORD}; }

    // Current value: non-constant accessor for assignments and counting,
    // constant accessor for emission.
    TWValue& v() { return m_attrs[0]; }
    const TWValue& fv() const { return m_attrs[0]; }
    TWValue& attr(KZ_Attr a) { return m_attrs[static_cast<int>(a)]; }
    const TWValue& attr(KZ_Attr a) const { return m_attrs[static_cast<int>(a)]; }
    unsigned rank(KZ_Attr a) const { return m_ranks[static_cast<int>(a)]; }

    double Real() const { return fv().Real(); }
    int Integer() const { return fv().Integer(); }
    const char* String() const { return fv().String(); }
    // The solver's write of a current value: no rank, no log.
    void SetCurrent(double value);
    // The same, as procedures write a value they computed.
    void SetCurrentValue(double value) { SetCurrent(value); }
    void SetCurrentValue(const char* text);
    // True while the value is still the type's default: nobody (user, model,
    // solver or procedure) has given the member a value since its defaults
    // were set. Such a value is replaced through Assign at the default rank.
    bool IsDefaultAssignment() const;
    // The bounds as numbers; without a bound, infinity of its sign.
    virtual double KZ_UPPERValue() const;
    virtual double KZ_LOWERValue() const;

    virtual bool IsSolverVariable() const;
    void OverrideSolverVariable(int answer) { m_solverOverride = answer; }

    // Default getters answered by the type classes; null means "the host's".
    virtual const KZ_Value* KZ_DefaultVALUE() const { return nullptr; }
    virtual const KZ_Value* KZ_DefaultLOWER() const { return nullptr; }
    virtual const KZ_Value* KZ_DefaultUPPER() const { return nullptr; }
    virtual const KZ_Value* KZ_DefaultVALID() const { return nullptr; }
    virtual const KZ_Value* KZ_DefaultPHYSICALQUANTITY() const { return nullptr; }
    virtual const KZ_Value* KZ_DefaultBASEUOMNAME() const { return nullptr; }
    virtual int KZ_PQCol() const { return -1; }
    virtual int KZ_PQRow() const { return -1; }

    // Copies the defaults the object's getters answer into its attributes.
    void InitializeSystemAttributes();
    int InitializeCount() const { return m_initCount; }

    const char* KindName() const override { return "parameter"; }
    std::string Unit() const { return m_unit; }
    std::string Quantity() const { return m_quantity; }

protected:
    // The host's own defaults of a class, used where the getter answers null.
    virtual TWValue HostDefault(KZ_Attr attr) const;
    int SolverOverride() const { return m_solverOverride; }

private:
    TWValue m_attrs[static_cast<int>(KZ_Attr::COUNT)];
    unsigned m_ranks[static_cast<int>(KZ_Attr::COUNT)] = {};
    std::string m_unit, m_quantity;
    int m_initCount = 0;
    int m_solverOverride = -1;
    bool m_valueGiven = false;
};

class KZ_Variable : public KZ_VarParam {
public:
    ~KZ_Variable() override;
    bool IsSolverVariable() const override;
    // The variable's time derivative, itself a variable ("$X").
    KZ_Variable& DERIVATIVE();
    // Logical properties: connected to a variable of another block, and
    // matched by a variable of the connected stream. The user's statement
    // (the attribute) stands; otherwise a variable of a port, or an element
    // of a port's array, is both exactly when its port is connected.
    TWValue ISCONNECTED() const;
    TWValue ISMATCHED() const;
    // True for the object DERIVATIVE made: a time derivative, not a member.
    bool IsTimeDerivative() const { return m_isDerivative; }
    const char* KindName() const override { return "variable"; }

protected:
    TWValue HostDefault(KZ_Attr attr) const override;

private:
    KZ_Variable* m_derivative = nullptr;
    bool m_isDerivative = false;
};

class KZ_REALVARIABLE : public KZ_Variable {
public:
    explicit KZ_REALVARIABLE(bool init = false) { if (init) InitializeSystemAttributes(); }
    KZ_REALVARIABLE& operator*() { return *this; }
    static const char* KZ_ContainerId() { return "REALVARIABLE"; }
};

class KZ_REALPARAMETER : public KZ_VarParam {
public:
    explicit KZ_REALPARAMETER(bool init = false) { if (init) InitializeSystemAttributes(); }
    KZ_REALPARAMETER& operator*() { return *this; }
protected:
    TWValue HostDefault(KZ_Attr attr) const override;
};

class KZ_STRINGPARAMETER : public KZ_VarParam {
public:
    explicit KZ_STRINGPARAMETER(bool init = false) { if (init) InitializeSystemAttributes(); }
    KZ_STRINGPARAMETER& operator*() { return *this; }
protected:
    TWValue HostDefault(KZ_Attr attr) const override;
};

class KZ_INTEGERPARAMETER : public KZ_VarParam {
public:
    explicit KZ_INTEGERPARAMETER(bool init = false) { if (init) InitializeSystemAttributes(); }
    KZ_INTEGERPARAMETER& operator*() { return *this; }
protected:
    TWValue HostDefault(KZ_Attr attr) const override;
};

class KZ_LOGICALPARAMETER : public KZ_VarParam {
public:
    explicit KZ_LOGICALPARAMETER(bool init = false) { if (init) InitializeSystemAttributes(); }
    KZ_LOGICALPARAMETER& operator*() { return *this; }
protected:
    TWValue HostDefault(KZ_Attr attr) const override;
};

class KZ_FalseLOGICALPARAMETER : public KZ_LOGICALPARAMETER {
public:
    using KZ_LOGICALPARAMETER::KZ_LOGICALPARAMETER;
};

// A member holding a set value.
class KZ_Set : public KZ_VarParam {
public:
    const char* KindName() const override { return "set"; }
protected:
    TWValue HostDefault(KZ_Attr attr) const override;
};

class KZ_STRINGSET : public KZ_Set {
public:
    explicit KZ_STRINGSET(bool init = false) { if (init) InitializeSystemAttributes(); }
    KZ_STRINGSET& operator*() { return *this; }
};

class KZ_INTEGERSET : public KZ_Set {
public:
    KZ_INTEGERSET() { InitializeSystemAttributes(); }
    KZ_INTEGERSET& operator*() { return *this; }
protected:
    TWValue HostDefault(KZ_Attr attr) const override;
};

// The component list a model or port sizes its component arrays over.
class KZ_COMPONENTLISTNAME : public KZ_STRINGSET {
public:
    KZ_COMPONENTLISTNAME() : KZ_STRINGSET(true) {}
    KZ_COMPONENTLISTNAME& operator*() { return *this; }

    // The bracket around each property routine call on the list's
    // components: the routine libraries are told that the call's component
    // arrays run over this list, and afterwards over the simulation's.
    void BeginPropertiesCall();
    void EndPropertiesCall();
    long PropertiesCallsBegun() const { return m_propertiesCallsBegun; }
    long PropertiesCallsEnded() const { return m_propertiesCallsEnded; }

private:
    long m_propertiesCallsBegun = 0;
    long m_propertiesCallsEnded = 0;
    // The host's entry for the names last announced, and the generation of
    // the list's members it was found for: the names are compared again
    // only when the members may have changed.
    const host::ComponentNames* m_announced = nullptr;
    std::uint64_t m_announcedGeneration = 0;
};
