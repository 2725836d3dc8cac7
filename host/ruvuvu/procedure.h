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
#include <string>
#include <vector>

#include "host/ruvuvu/object.h"

class KZ_VarParam;
class KZ_Variable;
class KZ_SetIter;
class KZ_COMPONENTLISTNAME;
class KZ_ModelTypeEx;
class KZ_StructureTypeEx;

// An external property routine: fourteen arguments, all by reference.
// 1 cells (inputs)  2 input array sizes  3 cells (outputs)  4 output array sizes
// 5 input cell offsets  6 output cell offsets  7 IFAIL  8 host state cell
// 9 host real area  10 host integer  11 derivative store  12 output value count
// 13 input value count  14 call type.
using KZ_RoutineFn = void (*)(double*, std::int64_t*, double*, std::int64_t*, std::int64_t*, std::int64_t*,
                              std::int64_t*, std::int64_t*, double*, std::int64_t*, double*, std::int64_t*,
                              std::int64_t*, std::int64_t*);

// The host's descriptor of a procedure's routine: the library it was found
// in and its address, valid while the library registry keeps its generation.
struct DLLFunction {
    void* library = nullptr;
    KZ_RoutineFn routine = nullptr;
    std::uint64_t generation = 0;
};

class KZ_ProcedureType;

namespace host {

// Statuses of a procedure call. Negative is a failure; 0 means the routine
// was not called (its inputs had not changed); kProcAccepted that it ran
// and its results were accepted.
enum ProcStatus : std::int32_t {
    kProcAccepted = 1,
    kProcUnknownLibrary = -1,  // not a known library name, or a name with a path
    kProcLibraryMissing = -2,  // no such file in the routine directory, or it does not load
    kProcNoEntryPoint = -3,    // the library lacks the routine
    kProcBadLevel = -4,        // an interface level the libraries do not offer
    kProcRoutineFailed = -5,   // the routine left a failure in IFAIL
    kProcBadOutputs = -6,      // an output or derivative that is not a finite number
    kProcNotReady = -7,        // a procedure not completely bound, or without its stores
    kProcNoMemory = -8,        // no memory for the derivative stores
};

// A list of component names as the host announces it to the routine
// libraries: one entry, with one id, for each distinct list of names.
struct ComponentNames {
    long long id = 0;
    std::vector<std::string> names;
    std::vector<const char*> pointers;  // into names, for the libraries
};

// The simulation's components (the driver sets them from the top model's
// list): what a routine call runs over when its wrapper has no component list.
void SetSimulationComponents(const std::vector<std::string>& names);
// The simulation's components as last set (none before).
std::vector<std::string> SimulationComponents();
// The host's entry for a list of names (`known`, the entry a list last
// used, saves the search when the names are still its).
const ComponentNames& ComponentNamesEntry(const std::vector<std::string>& names, const ComponentNames* known);
// The component-list bracket of a routine call: the calls from now on run
// over `list`; then back to the simulation's components. `ranOver` is the
// list the bracket opened with: when it is the simulation's own, the
// libraries hold it already and are not told again.
void UseComponentsForCalls(const ComponentNames& list);
void UseSimulationComponentsForCalls(const ComponentNames* ranOver);

// The one directory routine libraries are loaded from: the environment
// variable ORVALEN_ROUTINE_DIR when it is set and not empty, else the
// directory the build put them in. Only an absolute directory is used.
std::string RoutineDirectory();
// Unloads every routine library; procedures resolve their routines afresh.
void CloseRoutineLibraries();
// The answer of KZ_ProcedureType::AlwaysCall for every procedure (false).
void SetAlwaysCall(bool always);
// One pass of the solver over every procedure's calls, for the life of the
// object. The routine libraries are told it begins (TW55CTL_BeginPass): the
// fits a routine keeps for later calls answer only within the residual pass
// that made them (or, when each call that fits was skipped for unmoved
// inputs, within the next); a derivative pass's calls keep none, so a
// difference step never answers a later call. Past the pass's end, calls
// keep theirs again. While a library holds such fits (a local model with a
// second liquid is being solved), a residual pass of the solver makes every
// call, none skipped for unmoved inputs: a local density whose inputs did
// not move still reads a fit that did (the second liquid's), and a skipped
// call would answer from the fit of an earlier point. Other solves keep the
// skips, which save most of a pass's calls. A probe of what each call depends
// on (the pattern check) keeps the skips: it asks what the declared inputs
// move.
class CallPass {
public:
    enum class Kind { Residuals, Derivatives };
    explicit CallPass(Kind kind, bool everyCall = false);
    ~CallPass();
    CallPass(const CallPass&) = delete;
    CallPass& operator=(const CallPass&) = delete;

private:
    bool m_alwaysCall;  // the setting before the pass, restored after it
};
// A failed request's status in words: the routine library by name and path
// and why it cannot be used (the routine directory not absolute, the file
// not found or not loading, no such entry point), or the routine and how
// it failed.
std::string DescribeFailure(const KZ_ProcedureType& proc, std::int32_t status);
// A failure of the installation (the routine directory and its files), not
// of the model or its values.
bool IsConfigurationFailure(std::int32_t status);

}  // namespace host

// The host's incremental-update controller of a procedure.
class KZ_IncrementalUpdate {
public:
    virtual ~KZ_IncrementalUpdate() = default;
    // A procedure wrote a new value into var (how: 0).
    virtual void ValueChanged(KZ_VarParam* var, int how);
    // False: var is not solved for now, and its derivatives are zero.
    virtual bool IsVariableActive(const KZ_VarParam* var);
};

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

// What a procedure bound, argument by argument in binding order (inputs,
// then outputs; an array element by element): a variable or a constant.
// The host shows it; the model library's wrappers answer it.
class KZ_BoundArgumentVisitor {
public:
    virtual void Variable(const KZ_VarParam& var) = 0;
    virtual void Constant(const ConstProcValue& value) = 0;

protected:
    ~KZ_BoundArgumentVisitor() = default;
};

class KZ_ProcedureType : public KZ_PtrVectorObject {
public:
    // What a routine call is for. The host's record of a procedure's last
    // accepted call holds one of them; NoCall before the first and after any
    // failed call.
    enum CallType : std::int32_t {
        NoCall = -1,
        ValuesCall = 0,
        PreCall = 1,
        PostCall = 2,
        JacobianCall = 3,
        ValuesAndDerivativesCall = 4,
    };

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

    // Walks the bound arguments once binding is complete; nothing before, or
    // for a procedure that keeps no record of them.
    virtual void VisitBoundArguments(KZ_BoundArgumentVisitor&) const {}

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
    // m_outputValues entries; true: puts the routine's derivatives, negated,
    // into m_jacobianCache (made, zeroed, when there is none), entry
    // k * m_inputValues + j for output value k and input value j.
    void HandleDerivatives(bool negate);

    // Default hooks, reached by classes that define none of their own.
    static void CreateDerivatives() {}
    static bool ReturnsDerivatives() { return false; }
    static void NegateDerivatives() {}
    static bool PostsetInputs() { return false; }
    bool PresetOutputs() const { return false; }
    // True forbids skipping a call whose inputs did not change.
    static bool AlwaysCall();

    // Call-time services.
    bool LastCall(CallType type) const { return m_lastCall == type; }
    // Loads the routine's library (LibraryName, a known name ignoring case,
    // from host::RoutineDirectory by absolute path) and finds the routine
    // (EntryPointName) at interface level 1 or 2. 0 when it can be called,
    // else a negative status, and the record of the last call is cleared.
    int EnsureCompatibleDLLLoaded(int level);
    // The routine EnsureCompatibleDLLLoaded found; null when it found none.
    KZ_RoutineFn GetProcedureAddress(const DLLFunction* function) const;
    KZ_IncrementalUpdate* UpdateController() const { return m_updateController; }
    void SetUpdateController(KZ_IncrementalUpdate* controller) { m_updateController = controller; }
    // Write the values of the next bound variables (from m_varCursor, which
    // moves past them) into consecutive cells from first, as many as the
    // sizes multiply to; a changed cell sets m_needCall. Integers are
    // compared on 64 bits, reals as doubles (unequal or unordered: changed).
    bool PackIntegerArray(KZ_ArgCell* first, int dims, const std::int64_t* sizes);
    bool PackRealArray(KZ_ArgCell* first, int dims, const std::int64_t* sizes);

    // What the host recorded of the calls' outcomes.
    int FailedCalls() const { return m_failedCalls; }
    int ReportedFailures() const { return m_reportedFailures; }
    std::int32_t LastFailure() const { return m_lastFailure; }
    std::int64_t LastIFail() const { return m_lastIFail; }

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
    // start at 0. m_jacobianCache is allocated (zeroed, with MyAllocate) by
    // whichever of the procedure class and HandleDerivatives first needs it,
    // and returned by the host with the object.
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

protected:
    // The status of a routine call from the IFAIL it left: negative when it
    // failed or left an output (or, after a derivative call, a derivative)
    // that is not finite; else kProcAccepted, and type becomes the record of
    // the last call. A failure clears that record; report marks it reported.
    std::int32_t CheckIFailAndOutputs(std::int64_t ifail, CallType type, bool report);

private:
    std::int32_t Failed(std::int32_t status, bool report);
    bool FiniteOutputs(CallType type) const;
    void CacheNegatedDerivatives();

    DLLFunction m_functionRecord;
    KZ_IncrementalUpdate* m_updateController = nullptr;
    CallType m_lastCall = NoCall;
    int m_failedCalls = 0;
    int m_reportedFailures = 0;
    std::int32_t m_lastFailure = 0;
    std::int64_t m_lastIFail = 0;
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

    // Writes text into the 40-byte field at field: left-justified, blank
    // padded, cut at 40 bytes, nothing written past the field; a null text
    // is all blanks. The field is written, and m_needCall set, only when it
    // changes. Answers m_needCall.
    bool PackStr(KZ_ArgCell* field, const char* text);
    // The texts of the next bound variables into consecutive fields.
    bool PackStringArray(KZ_ArgCell* first, int dims, const std::int64_t* sizes);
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
