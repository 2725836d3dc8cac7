// The host's procedure base: the object behind every call of an external
// routine in a model equation. A model library derives one class per routine
// from KZ_ProcedureType_F, binds the call's variables and constants through
// KZ_DynamicProcExtensions, and registers one procedure equation per output
// value (KZ_ProcedureEquationType, model.h).
//
// What the host keeps for printing and checking: the mode and counting flag
// handed to SetMode, the layout handed to FinalizeConstruction, the bound
// variables (m_boundVars: inputs, then outputs) and the counts. A registered
// procedure is reachable from its model's ProcCalls() and from every
// procedure equation's `procedure` field.
#pragma once
#include <cstdint>

#include "host/ruvuvu/object.h"

class KZ_VarParam;
class KZ_Variable;
class KZ_SetIter;
class KZ_COMPONENTLISTNAME;
class KZ_ModelTypeEx;
class KZ_StructureTypeEx;

// The host's descriptor of a routine (library, entry point, loaded address).
struct DLLFunction;

// One 8-byte cell of a routine's argument buffer. A string takes a 40-byte
// field over five cells.
union KZ_ArgCell {
    double real;
    std::int64_t integer;
    char text[8];
};

// The value of a constant argument. Text is copied; a null text reads back
// as "". Reading a value assigned as another kind converts: a real read as an
// integer is truncated (0 when out of range), an integer read as a real is
// widened, any non-text read as text is "" and a text read as a number is 0.
class ConstProcValue {
public:
    enum class Kind { None, Real, Integer, Text };

    ConstProcValue() = default;
    ~ConstProcValue();
    ConstProcValue(const ConstProcValue&) = delete;
    ConstProcValue& operator=(const ConstProcValue&) = delete;

    ConstProcValue& operator=(double value);
    ConstProcValue& operator=(int value);
    ConstProcValue& operator=(const char* text);

    Kind kind() const { return m_kind; }
    std::int64_t Integer() const;
    double Real() const;
    const char* String() const;

private:
    void ClearText();

    Kind m_kind = Kind::None;
    double m_real = 0.0;
    std::int64_t m_integer = 0;
    // Short texts (every 40-byte field) stay inline; longer ones go to the
    // host allocator, or are cut to the inline room when it has none.
    char m_inline[48] = {};
    char* m_heap = nullptr;
};

class KZ_ProcedureType : public KZ_PtrVectorObject {
public:
    // The object starts with one reference: its creator's, which the
    // creator gives up with one Release (or by destroying a stack object).
    KZ_ProcedureType();
    ~KZ_ProcedureType() override;

    virtual const char* EntryPointName() const = 0;
    virtual const char* LibraryName() const = 0;
    // The component list that brackets each routine call; none by default.
    virtual KZ_COMPONENTLISTNAME* ComponentListName() const { return nullptr; }

    // Solve-time operations. The host's own answer is a negative status with
    // nothing written: a procedure class that evaluates overrides them.
    virtual std::int32_t Residuals(double* residuals, std::int32_t* position);
    virtual std::int32_t Jacobian(double* entries, std::int32_t* position);
    // Pre-call and post-call work: none unless a class defines it.
    virtual std::int32_t Precall(bool report);
    virtual std::int32_t Postcall(bool report);
    // Output value i as a variable; null outside the outputs or for a parameter.
    virtual KZ_Variable* OutputVar(std::int32_t i) const;

    virtual int LanguageBaseIndex() const { return 0; }
    virtual bool IsFortran() const { return false; }

    // Called once by every procedure class constructor.
    void SetMode(bool countingOnly, int mode);
    // Bytes of one value of an argument type code: 8 for the integer codes 2
    // and 3 and the real code 4, 40 for the string code 5, 8 for any other.
    static int TypeSize(int typeCode);
    // The layout is known: provides m_cells (at least totalCells cells,
    // zeroed) and m_boundVars (room for m_inputVarCount + m_outputValues
    // pointers as counted now), and sets m_outputCount to m_outputValues.
    // Without memory the stores stay null with no room.
    void FinalizeConstruction(int inputCells, int totalCells);
    // false: sets up a zeroed derivative store of m_inputValues x
    // m_outputValues entries; true: negates the stored derivatives.
    void HandleDerivatives(bool negate);

    // Default hooks, reached by classes that define none of their own.
    static void CreateDerivatives() {}
    static bool ReturnsDerivatives() { return false; }
    static void NegateDerivatives() {}
    static bool PostsetInputs() { return false; }
    bool PresetOutputs() const { return false; }
    static bool AlwaysCall() { return false; }

    // What the host recorded.
    bool CountingOnly() const { return m_countingOnly; }
    int Mode() const { return m_mode; }
    int SetModeCalls() const { return m_setModeCalls; }
    // The component list the object answered while SetMode ran.
    KZ_COMPONENTLISTNAME* ListAtSetMode() const { return m_listAtSetMode; }
    int FinalizeCalls() const { return m_finalizeCalls; }
    int InputCells() const { return m_inputCells; }
    int TotalCells() const { return m_totalCells; }
    int HandleDerivativesCalls() const { return m_handleDerivativesCalls; }
    // Entries m_boundVars has room for.
    std::int64_t BoundVarCapacity() const { return m_boundVarCapacity; }

    // Data the procedure classes read and write directly. The four counts
    // start at 0. m_jacobianCache is allocated by the procedure class with
    // MyAllocate when it first needs it and returned by the host with the object.
    KZ_ArgCell* m_cells = nullptr;
    double* m_jacobianCache = nullptr;
    double* m_routineDerivatives = nullptr;
    double* m_passReals = nullptr;
    std::int32_t m_passInteger = 0;
    std::int64_t m_derivativeCount = 0;
    DLLFunction* m_function = nullptr;
    std::int64_t m_passCell = 0;
    std::int32_t m_activeInputs = 0;
    std::int32_t m_inputVarCount = 0;
    std::int32_t m_outputCount = 0;
    std::int64_t m_inputValues = 0;
    std::int64_t m_outputValues = 0;
    KZ_VarParam** m_boundVars = nullptr;
    KZ_VarParam** m_varCursor = nullptr;
    bool m_baseFlag = true;
    bool m_needCall = false;

private:
    bool m_countingOnly = false;
    int m_mode = 0;
    int m_setModeCalls = 0;
    KZ_COMPONENTLISTNAME* m_listAtSetMode = nullptr;
    int m_finalizeCalls = 0;
    int m_inputCells = 0;
    int m_totalCells = 0;
    int m_handleDerivativesCalls = 0;
    std::int64_t m_boundVarCapacity = 0;
};

// The base of routines with the Fortran calling convention: cells are
// numbered from 1 and string arrays take no extra cells.
class KZ_ProcedureType_F : public KZ_ProcedureType {
public:
    int LanguageBaseIndex() const override { return 1; }
    bool IsFortran() const override { return true; }
};

// The binding interface every procedure class implements. A model binds
// each argument of the routine in order: a scalar variable (AddVariableArg),
// an array (BeginArrayArg, AddDimension per dimension, AddArrayElement per
// element) or a constant (the five constant forms, inputs only). Counting:
// one pass, then CountEquations. Registration: two passes each closed by
// EndArgs, then AddEquations and one Release.
class KZ_DynamicProcExtensions {
public:
    virtual void BeginArrayArg() = 0;
    virtual void AddVariableArg(KZ_VarParam& var) = 0;
    virtual void AddRealArg(double value) = 0;
    virtual void AddIntegerSetArg(const KZ_SetIter& it) = 0;
    virtual void AddIntegerArg(int value) = 0;
    virtual void AddStringSetArg(const KZ_SetIter& it) = 0;
    virtual void AddStringArg(const char* text) = 0;
    virtual void EndArgs() = 0;
    // Sets the group limits on the model, adds one equation per output value
    // to count and answers the call's Jacobian non-zeros.
    virtual std::int64_t CountEquations(KZ_StructureTypeEx* structure, int group, int& count) = 0;
    virtual std::int64_t CountEquations(KZ_ModelTypeEx* model, int group, int& count) = 0;
    // Registers one procedure equation per output value, then the call.
    virtual void AddEquations(int group, std::int32_t callSite, std::int64_t*& p, std::int64_t*& q, int& counter,
                              KZ_StructureTypeEx* structure, const char* name, int flag) = 0;
    virtual void AddEquations(int group, std::int32_t callSite, std::int64_t*& p, std::int64_t*& q, int& counter,
                              KZ_ModelTypeEx* model, const char* name, int flag) = 0;
    virtual void AddDimension(int size) = 0;
    virtual void AddArrayElement(KZ_VarParam& var) = 0;

protected:
    KZ_DynamicProcExtensions() = default;
    ~KZ_DynamicProcExtensions() = default;
};
