// Models and ports: equation structure (groups, non-zeros, counts) and the
// expression interface through which equations are emitted in prefix form.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "host/ruvuvu/varparam.h"

class KZ_ProcedureType;
class KZ_Script;

// Operator codes of emitted expressions.
enum EOp : int {
    EOp_EndList = 0,
    EOp_Negate = 1,
    EOp_Compare = 10,
    EOp_Plus = 19,
    EOp_Minus = 20,
    EOp_Times = 21,
    EOp_Divide = 22,
    EOp_Sqrt = 35,
    EOp_Abs = 39,
    EOp_Sqr = 40,
    EOp_Sigma = 44,
};

// One token of an emitted expression.
struct KZ_Token {
    enum class Kind { Op, Real, Integer, Variable, LoopIndex, Text };
    explicit KZ_Token(Kind k) : kind(k) {}
    Kind kind;
    EOp op = EOp_EndList;
    double real = 0.0;
    int integer = 0;
    const KZ_VarParam* var = nullptr;
    std::string text;
};

// The host's equation object.
class KZ_EquationType : public KZ_PtrVectorObject {
public:
    std::string name;       // source name or "KZ_Eqn<n>"
    std::string qualifier;  // "[n]" or "[n_m]" for procedure equations
    int group = 0;
    int index = -1;
    int branch = 0;  // 0 outside a conditional block, else 1 or 2
    std::vector<KZ_Token> tokens;
    virtual bool IsProcedureEquation() const { return false; }
};

// One output value of a procedure call. It keeps a reference on its
// procedure for as long as it lives. Its tokens are operands only, no
// operators: the output variable, then every input variable that is a solver
// variable, in binding order; the host evaluates it through the procedure.
class KZ_ProcedureEquationType : public KZ_EquationType {
public:
    // name: the call's name; qualifier: "[n]" or "[n_m]"; index: the model's
    // equation counter when the equation was made.
    KZ_ProcedureEquationType(KZ_ProcedureType* procedure, int number, int callSite, KZ_Containable* owner,
                             const char* name, int index, int flag, const char* qualifier);
    ~KZ_ProcedureEquationType() override;
    bool IsProcedureEquation() const override { return true; }

    KZ_ProcedureType* procedure;  // one reference held
    int number;                   // 1 for the call's first equation, then 2, 3, ...
    int callSite;
    int flag;
    KZ_Containable* owner;        // the registering model
    bool expressionDeclared = false;  // AddProcExpression has named this equation
};

// The expression interface every model and port carries.
class KZ_ModelExtensions {
public:
    virtual ~KZ_ModelExtensions() = default;
    virtual int Compatibility() { return 6; }
    virtual void ResetExpressions() = 0;
    virtual void AddOp(EOp code, int eqn) = 0;
    virtual void AddTerm(const KZ_StrSetValue& v, int eqn) = 0;
    virtual void AddTerm(const KZ_IntSetValue& v, int eqn) = 0;
    virtual void AddTerm(const KZ_SetValue& v, int eqn) = 0;
    virtual void AddTerm(KZ_SpecType spec, int eqn) = 0;
    virtual void AddTerm(const char* text, int eqn) = 0;
    virtual void AddTerm(double value, int eqn) = 0;
    virtual void AddTerm(int value, int eqn) = 0;
    virtual void AddTerm(const KZ_VarParam& var, std::int64_t*& p, std::int64_t*& q, int eqn) = 0;
    virtual void AddTerm(const KZ_IntegerSetIter& it, std::int64_t*& p, std::int64_t*& q, int eqn) = 0;
    virtual void AddTerm(const KZ_StringSetIter& it, std::int64_t*& p, std::int64_t*& q, int eqn) = 0;
    virtual void AddCondExpress(int first, const char* name, int n) = 0;
    virtual void EndCondExpress(int eqn) = 0;
    virtual void AddProcExpression(KZ_ProcedureType* proc, int first, int second, const char* text) = 0;
};

// What SetUpEquations told the host, entry by entry: one entry per
// SetGroupLimits call (an explicit equation instance or a procedure call)
// and one per AddConditional mark.
struct KZ_StructureEntry {
    enum class Kind { Group, Conditional };
    Kind kind = Kind::Group;
    int group = 0;
    std::vector<const void*> nonZeros;  // a KZ_VarParam* or a KZ_SetIter's current member
    std::vector<std::string> nonZeroNames;
};

// What JacPattern emitted, entry by entry: explicit equations, procedure
// calls and conditional marks, in order.
struct KZ_PatternEntry {
    enum class Kind { Equation, ProcCall, Conditional, CondExpress, EndCond };
    Kind kind;
    int index = -1;  // equation index (Equation), counter - 1 (EndCond)
    int group = 0;
    KZ_ProcedureType* proc = nullptr;
    std::string name;
};

// An equation instance or procedure call a model left out because an
// element it names does not exist: the equation's name and the elements the
// model looked up in vain ("X2(Water), X1(Water)"), those inside its sums
// too; an unresolved link reads "TSTREAM (unresolved link)".
struct KZ_SkippedInstance {
    std::string equation;
    std::string missing;
};

// An equation instance that stands with fewer sum operands than its model
// wrote: each dropped operand named an element that does not exist. The
// instance's equation index, the operands dropped, and the elements they
// named, each once ("IN_F.POLSEG(S1,SFLOW), IN_F.POLSEG(S2,SFLOW)").
struct KZ_DroppedOperands {
    std::string equation;
    int index = -1;
    int count = 0;
    std::string missing;
};

class KZ_ModelType : public KZ_Container {
public:
    ~KZ_ModelType() override;

    // The host's last equation-group number; advanced as models set group limits.
    static int m_stLastGroup;

    // Operations the host drives.
    virtual void Construct() {}
    virtual void SetDims() {}
    virtual int ExecuteAssignments(int a, int b);
    virtual int SetUpEquations() { return 0; }
    virtual int JacPattern(std::int64_t*& p, std::int64_t*& q, KZ_EquationType** r);
    virtual int Jacobian(double*, int, int) { return 0; }
    virtual int Residuals(double*, int, int) { return 0; }
    virtual bool ContainerDerivesFrom(const char* name);
    // The model type's script of this name (16-bit text) and index, or null;
    // a type with scripts answers through KZ_Script::Script.
    virtual const unsigned short* Script(const unsigned short*, int) { return nullptr; }
    // What the model's latest equation walk left out; null for a model that
    // keeps no record.
    virtual const std::vector<KZ_SkippedInstance>* SkippedInstances() const { return nullptr; }
    // The instances of that walk that dropped sum operands; null likewise.
    virtual const std::vector<KZ_DroppedOperands>* DroppedOperands() const { return nullptr; }
    virtual KZ_COMPONENTLISTNAME& ComponentList() { return m_componentList; }
    // Named options of the component list ("SEGMENTS", "Polymer", ...), each
    // a set; an option never given reads as the empty set. A contained model
    // takes them over with the list.
    const KZ_SetValue& ComponentListOption(const char* name) const;
    void SetComponentListOption(const char* name, const TWValue& members);
    // The option names the model has asked for, as it spelled them, in the
    // order first asked: what a user's option must be named to be read.
    const std::vector<std::string>& ListOptionsRead() const { return m_listOptionsRead; }

    // Equation structure.
    void SetGroupLimits(int group);
    void AddNonZero(const KZ_VarParam& var);
    void AddNonZero(const KZ_SetIter& it);
    void AddConditional();
    int SetLocalEqnCount(int count);
    int LocalEqnCount() const { return m_hostLocalCount; }
    int m_nonZeroCount = 0;  // procedure non-zeros, added by the models

    // Equation registration.
    void AddEquation(const char* name, int& counter, int group);
    void AddEquation(KZ_EquationType* eq, int& counter, int group);
    void AddProcCall(KZ_ProcedureType* proc, int group);

    // Records, cleared by StartStructure / StartPattern.
    void StartStructure();
    void StartPattern(std::int64_t* patternEnd);
    const std::vector<KZ_StructureEntry>& Structure() const { return m_structure; }
    const std::vector<KZ_PatternEntry>& Pattern() const { return m_pattern; }
    // Equations by index; a conditional block's second branch is kept beside the first.
    const std::vector<KZ_EquationType*>& RegisteredEquations() const { return m_equations; }
    const std::vector<KZ_ProcedureType*>& ProcCalls() const { return m_procCalls; }
    const std::vector<std::string>& ExpressionErrors() const { return m_exprErrors; }
    int ResetCount() const { return m_resetCount; }
    const char* KindName() const override { return "model"; }

protected:
    KZ_EquationType* EquationAt(int index, const char* what);
    void ClearPattern();
    void NoteExpressionError(const std::string& message) { m_exprErrors.push_back(message); }
    std::int64_t* m_patternEnd = nullptr;
    int m_resetCount = 0;

private:
    KZ_COMPONENTLISTNAME m_componentList;
    std::vector<std::pair<std::string, KZ_SetValue>> m_listOptions;
    mutable std::vector<std::string> m_listOptionsRead;
    int m_hostLocalCount = 0;
    std::vector<KZ_StructureEntry> m_structure;
    std::vector<KZ_PatternEntry> m_pattern;
    std::vector<KZ_EquationType*> m_equations;  // owned
    std::vector<KZ_ProcedureType*> m_procCalls;  // one reference each
    std::vector<std::string> m_exprErrors;
    int m_condFirst = -1;
    int m_condBranch = 0;
    bool m_inPattern = false;
    friend class KZ_ModelTypeEx;
};

// A model with the expression interface.
class KZ_ModelTypeEx : public KZ_ModelType, public KZ_ModelExtensions {
public:
    void ResetExpressions() override;
    void AddOp(EOp code, int eqn) override;
    void AddTerm(const KZ_StrSetValue& v, int eqn) override;
    void AddTerm(const KZ_IntSetValue& v, int eqn) override;
    void AddTerm(const KZ_SetValue& v, int eqn) override;
    void AddTerm(KZ_SpecType spec, int eqn) override;
    void AddTerm(const char* text, int eqn) override;
    void AddTerm(double value, int eqn) override;
    void AddTerm(int value, int eqn) override;
    void AddTerm(const KZ_VarParam& var, std::int64_t*& p, std::int64_t*& q, int eqn) override;
    void AddTerm(const KZ_IntegerSetIter& it, std::int64_t*& p, std::int64_t*& q, int eqn) override;
    void AddTerm(const KZ_StringSetIter& it, std::int64_t*& p, std::int64_t*& q, int eqn) override;
    void AddCondExpress(int first, const char* name, int n) override;
    void EndCondExpress(int eqn) override;
    void AddProcExpression(KZ_ProcedureType* proc, int first, int second, const char* text) override;
    KZ_ModelExtensions& Extensions() { return *this; }

    // Tokens of a conditional block's condition.
    const std::vector<KZ_Token>& Condition() const { return m_condition; }

private:
    void Append(int eqn, KZ_Token token);
    bool m_inCondition = false;
    std::vector<KZ_Token> m_condition;
};

class KZ_ModelTypeEx2 : public KZ_ModelTypeEx {};

class KZ_PortType : public KZ_ModelTypeEx {
public:
    const char* KindName() const override { return "port"; }
    // The host's connection flag: true while a stream is connected to the
    // port (the driver's --connect). Not a declared member.
    KZ_FalseLOGICALPARAMETER& CONNECTED() { return m_connectedFlag; }
    const KZ_FalseLOGICALPARAMETER& CONNECTED() const { return m_connectedFlag; }

private:
    KZ_FalseLOGICALPARAMETER m_connectedFlag{true};
};
class KZ_PortTypeEx : public KZ_PortType {};

// Procedure calls may be counted on a structure too.
class KZ_StructureTypeEx : public KZ_ModelTypeEx {};

// One entry of a model library's script table: a run of NUL-ended 8-bit
// strings in `table` from slot `first` (its name line, then its body
// pieces) up to a null slot. `length` is the body's length in characters:
// -1 for an entry without a body; an object with first -1 ends an array of
// entries.
//
// An entry whose name line holds a name, a blank and a signed integer k is
// enciphered: each character c of its body in the printable range 32..126
// was stored as 32 + (c - 32 + k + i) mod 95, i its place in the body
// (counted over the whole body, from 0); every other character (the line
// feed) is stored as it is. Script deciphers it.
class KZ_Script {
public:
    // Out of line, like every operation that makes or drops the text: that
    // memory is the host's whichever library copies or destroys the object.
    KZ_Script(const char* const* table, int first, int length);
    KZ_Script(const KZ_Script&);
    KZ_Script& operator=(const KZ_Script&);
    ~KZ_Script();

    // The entry's name (its name line up to a blank) and whether its body is enciphered.
    std::string Name() const;
    bool Enciphered() const;
    int First() const { return m_first; }
    int Length() const { return m_length; }
    // The body's pieces as stored, in order.
    std::vector<std::string> Pieces() const;
    // The body as the host reads it: deciphered, pieces joined.
    std::string Text() const;

    // The host's script service: the index-th entry (from 0) whose name
    // equals `name` ignoring case, among `scripts` up to the terminator; its
    // text as 16-bit characters, kept by that entry while it lives. Null
    // when no entry answers, for a null name or a negative index.
    static const unsigned short* Script(const KZ_Script* scripts, const unsigned short* name, int index);

private:
    const char* const* m_table;
    int m_first, m_length;
    std::u16string m_text;  // the body as the service gives it
};
