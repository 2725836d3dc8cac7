/*
 * Loads the routine libraries, prepares a procedure's argument and derivative stores, and judges
 * the outcome of a routine call. EnsureCompatibleDLLLoaded finds the routine through one
 * process-wide registry, the packers write inputs into the cells and raise m_needCall when one
 * changed, and CheckIFailAndOutputs turns IFAIL and the results into a status. The same registry
 * passes component lists and the start of solver passes on to the libraries. The argument and
 * value counts must be final before FinalizeConstruction and HandleDerivatives run, because both
 * size their stores from them.
 */
#include "host/ruvuvu/procedure.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <mutex>
#include <vector>

#include "host/routines/libraries.h"
#include "host/routines/routine_abi.h"
#include "host/ruvuvu/dynamic_library.h"
#include "host/ruvuvu/varparam.h"

#ifndef ORVALEN_ROUTINE_DIR_DEFAULT
#define ORVALEN_ROUTINE_DIR_DEFAULT ""
#endif

// The routine libraries.

namespace {

// Every routine library the host has loaded, by absolute path. Libraries
// stay loaded until CloseRoutineLibraries; a procedure's DLLFunction holds
// the generation it was resolved in and is resolved again after a close.
class RoutineLibraries {
public:
    void* Open(const std::string& path) {
        // The lock is held through the whole load, so two threads asking for one path cannot both
        // load it and add it twice.
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const Loaded& l : m_loaded)
            if (l.path == path) return l.handle;
        std::string error;
        void* handle = host::OpenLibrary(path, error);
        // A failed load leaves no entry in m_loaded, so the next request for the same path tries
        // again.
        if (!handle) {
            m_lastError = error;
            return handle;
        }
        // Both entry points are optional: a null pointer here just leaves the library out of
        // Announce or BeginPass.
        const auto use = reinterpret_cast<UseComponentsFn>(host::LibrarySymbol(handle, "TW55CTL_UseComponents"));
        const auto begin = reinterpret_cast<BeginPassFn>(host::LibrarySymbol(handle, "TW55CTL_BeginPass"));
        m_loaded.push_back({path, handle, use, begin});
        if (use && m_components) use(m_components->id, m_components->pointers.data(), Count(*m_components));
        return handle;
    }
    // Tells every loaded library, and every one loaded later, which
    // components the calls from now on run over. Told every time: a
    // library that was told another list in between (a test driving it
    // directly) must not keep that one; a library told the list it holds
    // returns at once.
    void Announce(const host::ComponentNames& names) {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Only the address is kept, for libraries opened later, so the list must stay alive and
        // unchanged. Entries made by Intern do, as they are not removed.
        m_components = &names;
        for (const Loaded& l : m_loaded)
            if (l.useComponents) l.useComponents(names.id, names.pointers.data(), Count(names));
    }
    // Tells every loaded library that a pass over the calls begins.
    // Whether a library holds a local fit that the pass's calls read.
    bool BeginPass(int kind) {
        std::lock_guard<std::mutex> lock(m_mutex);
        bool holdsFits = false;
        // The call stands to the left of ||, so it is made for each library even after an earlier
        // one has answered 1. Swapping the operands would leave later libraries untold.
        for (const Loaded& l : m_loaded)
            if (l.beginPass) holdsFits = l.beginPass(kind) == 1 || holdsFits;
        return holdsFits;
    }
    // Why the last library that did not load did not.
    std::string LastError() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lastError;
    }
    void CloseAll() {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const Loaded& l : m_loaded) host::CloseLibrary(l.handle);
        m_loaded.clear();
        // Without this step a procedure would go on using an address inside an unloaded library. A
        // routine resolved in generation 1 finds 2 after the close and is looked up again.
        ++m_generation;
    }
    std::uint64_t Generation() const { return m_generation.load(std::memory_order_acquire); }

private:
    using UseComponentsFn = int (*)(long long, const char* const*, long long);
    using BeginPassFn = int (*)(int);
    struct Loaded {
        std::string path;
        void* handle;
        UseComponentsFn useComponents;
        BeginPassFn beginPass;
    };
    static long long Count(const host::ComponentNames& names) { return static_cast<long long>(names.names.size()); }
    const host::ComponentNames* m_components = nullptr;
    std::mutex m_mutex;
    std::vector<Loaded> m_loaded;
    std::string m_lastError;
    // Atomic because Generation reads it without taking the mutex.
    std::atomic<std::uint64_t> m_generation{1};
};

RoutineLibraries& Libraries() {
    static RoutineLibraries libraries;
    return libraries;
}

std::atomic<bool> g_alwaysCall{false};

// A name with a separator or a colon counts as a path, and the callers then do not look it up as a
// known library.
bool HasPathSeparator(const char* name) {
    return std::strpbrk(name, "/\\:") != nullptr;
}

bool IsAbsoluteDirectory(const std::string& dir) {
#if defined(_WIN32)
    // A drive letter needs a slash after its colon: "C:/lib" passes, while "C:lib" depends on the
    // drive's current directory and does not. The other accepted form starts with two slashes.
    if (dir.size() >= 3 && std::isalpha(static_cast<unsigned char>(dir[0])) && dir[1] == ':' &&
        (dir[2] == '\\' || dir[2] == '/'))
        return true;
    return dir.size() >= 2 && (dir[0] == '\\' || dir[0] == '/') && (dir[1] == '\\' || dir[1] == '/');
#else
    return !dir.empty() && dir[0] == '/';
#endif
}

// The file a known library name stands for in the routine directory.
std::string LibraryPath(const std::string& dir, const routines::LibraryFile& file) {
    // back() needs a non-empty string, which the callers ensure by testing IsAbsoluteDirectory
    // first.
    std::string path = dir;
    if (path.back() != '/' && path.back() != '\\') path += '/';
    return path.append(file.stem).append(routines::kLibrarySuffix);
}

}  // namespace

namespace host {

std::string RoutineDirectory() {
    const char* setting = std::getenv("ORVALEN_ROUTINE_DIR");
    return setting && *setting ? setting : ORVALEN_ROUTINE_DIR_DEFAULT;
}

void CloseRoutineLibraries() { Libraries().CloseAll(); }

namespace {

// Every list of names announced so far, once each: the same names keep
// their entry and id for the life of the process.
struct InternedNames {
    std::mutex mutex;
    // Held by pointer so that an entry keeps its address when the vector grows; the registry and
    // the callers keep references to entries.
    std::vector<std::unique_ptr<ComponentNames>> lists;
    const ComponentNames* simulation = nullptr;
};

InternedNames& Interned() {
    static InternedNames interned;
    return interned;
}

// Names are compared in order, so the same names in another order make a separate entry with its
// own id.
const ComponentNames& Intern(const std::vector<std::string>& names) {
    InternedNames& interned = Interned();
    std::lock_guard<std::mutex> lock(interned.mutex);
    for (const auto& list : interned.lists)
        if (list->names == names) return *list;
    auto list = std::make_unique<ComponentNames>();
    // Ids follow the position, counted from 1: with two lists stored, the next one gets 3. As no
    // entry is removed, no id is used twice.
    list->id = static_cast<long long>(interned.lists.size()) + 1;
    list->names = names;
    // The pointers are taken from the entry's own copy, after it is complete. Changing names later
    // would leave them dangling.
    for (const std::string& name : list->names) list->pointers.push_back(name.c_str());
    interned.lists.push_back(std::move(list));
    return *interned.lists.back();
}

}  // namespace

void SetSimulationComponents(const std::vector<std::string>& names) {
    const ComponentNames& list = Intern(names);
    Interned().simulation = &list;
    Libraries().Announce(list);
}

std::vector<std::string> SimulationComponents() {
    const ComponentNames* simulation = Interned().simulation;
    return simulation ? simulation->names : std::vector<std::string>{};
}

const ComponentNames& ComponentNamesEntry(const std::vector<std::string>& names, const ComponentNames* known) {
    return known && known->names == names ? *known : Intern(names);
}

void UseComponentsForCalls(const ComponentNames& list) { Libraries().Announce(list); }

void UseSimulationComponentsForCalls(const ComponentNames* ranOver) {
    const ComponentNames* simulation = Interned().simulation;
    // Comparing addresses is enough, because equal lists share one interned entry.
    if (ranOver && ranOver == simulation) return;
    // Before any simulation list is set, an empty list is announced, so the bracket's own list
    // does not stay in force.
    Libraries().Announce(simulation ? *simulation : Intern({}));
}

void SetAlwaysCall(bool always) { g_alwaysCall.store(always); }

// The setting is saved before the body can raise it. Nested passes must end in reverse order, or a
// restored value would overwrite one still in use.
CallPass::CallPass(Kind kind, bool everyCall) : m_alwaysCall(g_alwaysCall.load()) {
    // The libraries get 0 for a residual pass, 1 for a derivative pass and, from the destructor,
    // -1 for the end.
    const bool holdsFits = Libraries().BeginPass(kind == Kind::Residuals ? 0 : 1);
    // The flag is only ever raised here; when either condition fails, a setting that is already
    // true stays true.
    if (everyCall && holdsFits) g_alwaysCall.store(true);
}

CallPass::~CallPass() {
    Libraries().BeginPass(-1);
    g_alwaysCall.store(m_alwaysCall);
}

bool IsConfigurationFailure(std::int32_t status) {
    return status == kProcLibraryMissing || status == kProcNoEntryPoint;
}

std::string DescribeFailure(const KZ_ProcedureType& proc, std::int32_t status) {
    const char* name = proc.LibraryName();
    const char* entry = proc.EntryPointName();
    const std::string routine = std::string("routine ") + (entry ? entry : "(none)");
    // File and directory are worked out afresh, not remembered from the failure, so the text
    // describes the settings at the time of this call.
    const routines::LibraryFile* file = name && !HasPathSeparator(name) ? routines::FindLibraryFile(name) : nullptr;
    const std::string dir = RoutineDirectory();
    const char* setting = std::getenv("ORVALEN_ROUTINE_DIR");
    const std::string dirText = "the routine directory '" + dir + "'" +
                                (setting && *setting ? " (ORVALEN_ROUTINE_DIR)" : "");
    const std::string library = std::string("routine library ") + (name ? name : "(none)") +
                                (file && IsAbsoluteDirectory(dir) ? " (" + LibraryPath(dir, *file) + ")" : "");
    switch (status) {
    case kProcUnknownLibrary: return library + ": no routine library of that name is known";
    case kProcLibraryMissing:
        if (!file) return library + ": no routine library of that name is known";
        // Must come before the existence test below, since LibraryPath relies on a directory that
        // passed this check.
        if (!IsAbsoluteDirectory(dir)) return library + ": " + dirText + " is not an absolute directory";
        // A path that cannot be followed (a symbolic link loop) is there:
        // why it does not load is the loader's or the file check's word.
        if (std::error_code e; !std::filesystem::exists(LibraryPath(dir, *file), e) && !e)
            return library + ": not found in " + dirText;
        return library + ": does not load: " + Libraries().LastError();
    case kProcNoEntryPoint: return library + ": no entry point " + (entry ? entry : "(none)");
    case kProcBadLevel: return library + ": no such interface level";
    case kProcRoutineFailed: {
        const char* reason = routines::ComponentFailure(proc.LastIFail());
        return routine + " of " + library + ": failed with IFAIL " + std::to_string(proc.LastIFail()) +
               (reason ? std::string(": ") + reason : std::string());
    }
    case kProcBadOutputs: return routine + " of " + library + ": returned a value that is not a finite number";
    case kProcNotReady: return routine + ": the procedure is not completely bound";
    case kProcNoMemory: return routine + ": no memory for the derivative stores";
    default: return routine + ": status " + std::to_string(status);
    }
}

}  // namespace host

void KZ_IncrementalUpdate::ValueChanged(KZ_VarParam*, int) {}
bool KZ_IncrementalUpdate::IsVariableActive(const KZ_VarParam*) { return true; }

// Constant values.

ConstProcValue::~ConstProcValue() { ClearText(); }

void ConstProcValue::ClearText() {
    MyFree(m_heap);
    m_heap = nullptr;
    // With both stores empty, String answers "" until a new text is assigned, even if the kind is
    // already Text.
    m_inline[0] = '\0';
}

ConstProcValue& ConstProcValue::operator=(double value) {
    ClearText();
    m_kind = Kind::Real;
    m_real = value;
    return *this;
}

ConstProcValue& ConstProcValue::operator=(int value) {
    ClearText();
    m_kind = Kind::Integer;
    m_integer = value;
    return *this;
}

ConstProcValue& ConstProcValue::operator=(const char* text) {
    ClearText();
    m_kind = Kind::Text;
    if (!text) return *this;
    const std::size_t length = std::strlen(text);
    // The terminator needs a place too: 47 characters fit the 48 bytes inline, 48 go to the heap.
    if (length < sizeof m_inline) {
        std::memcpy(m_inline, text, length + 1);
        return *this;
    }
    m_heap = static_cast<char*>(MyAllocate(length + 1));
    if (m_heap) {
        std::memcpy(m_heap, text, length + 1);
    } else {
        // Without heap memory the first 47 bytes are kept and terminated. m_heap stays null, which
        // makes String read the inline copy.
        std::memcpy(m_inline, text, sizeof m_inline - 1);
        m_inline[sizeof m_inline - 1] = '\0';
    }
    return *this;
}

std::int64_t ConstProcValue::Integer() const {
    switch (m_kind) {
    case Kind::Integer: return m_integer;
    // The limit lies just below 2^63, about 9.223e18, beyond which the cast would be undefined.
    // Truncation is toward zero: 2.9 gives 2 and -2.9 gives -2.
    case Kind::Real:
        // Out-of-range and non-finite reals have no integer reading.
        if (std::isfinite(m_real) && std::fabs(m_real) < 9.2e18) return static_cast<std::int64_t>(m_real);
        return 0;
    default: return 0;
    }
}

double ConstProcValue::Real() const {
    switch (m_kind) {
    case Kind::Real: return m_real;
    case Kind::Integer: return static_cast<double>(m_integer);
    default: return 0.0;
    }
}

const char* ConstProcValue::String() const {
    if (m_kind != Kind::Text) return "";
    return m_heap ? m_heap : m_inline;
}

// The procedure base.

KZ_ProcedureType::KZ_ProcedureType() : m_function(&m_functionRecord) { AddRef(); }

// Frees the arrays only; the variables that m_boundVars points to are left alone.
KZ_ProcedureType::~KZ_ProcedureType() {
    MyFree(m_cells);
    MyFree(m_boundVars);
    MyFree(m_routineDerivatives);
    MyFree(m_jacobianCache);
}

std::int32_t KZ_ProcedureType::Residuals(double*, std::int32_t*) { return -1; }
std::int32_t KZ_ProcedureType::Jacobian(double*, std::int32_t*) { return -1; }
std::int32_t KZ_ProcedureType::Precall(bool) { return 0; }
std::int32_t KZ_ProcedureType::Postcall(bool) { return 0; }

KZ_Variable* KZ_ProcedureType::OutputVar(std::int32_t i) const {
    if (!m_boundVars || i < 0 || i >= m_outputCount) return nullptr;
    // Outputs follow the inputs: with 3 input variables, output 1 is entry 4. The sum is 64-bit so
    // it cannot overflow, and the capacity test covers an input count that changed after the array
    // was made.
    const std::int64_t at = static_cast<std::int64_t>(m_inputVarCount) + i;
    if (at >= m_boundVarCapacity) return nullptr;
    return dynamic_cast<KZ_Variable*>(m_boundVars[at]);
}

void KZ_ProcedureType::SetMode(bool countingOnly, int mode) {
    m_countingOnly = countingOnly;
    m_mode = mode;
    ++m_setModeCalls;
    // ComponentListName is virtual, so during construction it answers for the class whose
    // constructor is running, not for one derived further.
    m_listAtSetMode = ComponentListName();
}

int KZ_ProcedureType::TypeSize(int typeCode) { return typeCode == 5 ? 40 : 8; }

void KZ_ProcedureType::FinalizeConstruction(int inputCells, int totalCells) {
    ++m_finalizeCalls;
    m_inputCells = inputCells;
    m_totalCells = totalCells;
    MyFree(m_cells);
    MyFree(m_boundVars);
    // Cleared before anything is allocated, so the early returns below leave null pointers and
    // zero room, not freed addresses. This also lets the method run more than once.
    m_cells = nullptr;
    m_boundVars = nullptr;
    m_boundVarCapacity = 0;
    m_outputCount = static_cast<std::int32_t>(m_outputValues);

    const std::uint64_t cells = totalCells > 0 ? static_cast<std::uint64_t>(totalCells) : 0;
    m_cells = static_cast<KZ_ArgCell*>(MyAllocate(cells * sizeof(KZ_ArgCell)));
    // Zeroed bytes read as integer 0 and as real 0.0, so the packers' first comparison meets
    // defined values.
    if (m_cells && cells) std::memset(static_cast<void*>(m_cells), 0, cells * sizeof(KZ_ArgCell));

    // One slot for each input variable and output value: 3 inputs and 2 outputs make 5. Constants
    // take a cell but no slot.
    const std::int64_t vars = m_inputVarCount + m_outputValues;
    if (vars < 0) return;
    m_boundVars = static_cast<KZ_VarParam**>(MyAllocate(static_cast<std::uint64_t>(vars) * sizeof(KZ_VarParam*)));
    if (!m_boundVars) return;
    // The allocator's memory is raw, and OutputVar may look at a slot before a variable is bound
    // to it.
    for (std::int64_t i = 0; i < vars; ++i) m_boundVars[i] = nullptr;
    m_boundVarCapacity = vars;
}

void KZ_ProcedureType::HandleDerivatives(bool negate) {
    ++m_handleDerivativesCalls;
    if (negate) return CacheNegatedDerivatives();
    MyFree(m_routineDerivatives);
    m_routineDerivatives = nullptr;
    // The count stays 0 until the new store exists and is filled, so it never promises entries
    // that are not there.
    m_derivativeCount = 0;
    // One entry for each pair of input and output value: 3 inputs and 2 outputs need 6.
    const std::int64_t entries = m_inputValues * m_outputValues;
    if (entries <= 0) return;
    m_routineDerivatives = static_cast<double*>(MyAllocate(static_cast<std::uint64_t>(entries) * sizeof(double)));
    if (!m_routineDerivatives) return;
    for (std::int64_t i = 0; i < entries; ++i) m_routineDerivatives[i] = 0.0;
    m_derivativeCount = entries;
}

void KZ_ProcedureType::CacheNegatedDerivatives() {
    const std::int64_t entries = m_inputValues * m_outputValues;
    if (!m_routineDerivatives || entries <= 0) return;
    // The cache is made once and not resized here, so the value counts must stay as they were when
    // it was made.
    if (!m_jacobianCache) {
        m_jacobianCache = static_cast<double*>(MyAllocate(static_cast<std::uint64_t>(entries) * sizeof(double)));
        if (!m_jacobianCache) return;
        std::fill(m_jacobianCache, m_jacobianCache + entries, 0.0);
    }
    // Copies no more than the derivative store holds; cache entries beyond that keep their earlier
    // content.
    const std::int64_t stored = std::min(entries, m_derivativeCount);
    for (std::int64_t i = 0; i < stored; ++i) m_jacobianCache[i] = -m_routineDerivatives[i];
}

// Call-time services.

bool KZ_ProcedureType::AlwaysCall() { return g_alwaysCall.load(std::memory_order_relaxed); }

int KZ_ProcedureType::EnsureCompatibleDLLLoaded(int level) {
    if (!m_function) return Failed(host::kProcUnknownLibrary, false);
    // The level is only checked for range; both levels lead to the same entry point.
    if (level != 1 && level != 2) return Failed(host::kProcBadLevel, false);
    DLLFunction& function = *m_function;
    RoutineLibraries& libraries = Libraries();
    // Read before the library is opened: if a close comes in between, the record carries the old
    // number and the next call resolves again.
    const std::uint64_t generation = libraries.Generation();
    if (function.routine && function.generation == generation) return 0;
    // Dropping the old record first means that a failure further down leaves a null routine, which
    // GetProcedureAddress then answers.
    function = DLLFunction{};

    const char* name = LibraryName();
    const routines::LibraryFile* file =
        name && !HasPathSeparator(name) ? routines::FindLibraryFile(name) : nullptr;
    if (!file) return Failed(host::kProcUnknownLibrary, false);
    const std::string dir = host::RoutineDirectory();
    // Shares its status with a file that does not load; DescribeFailure tells the two apart by
    // repeating this test.
    if (!IsAbsoluteDirectory(dir)) return Failed(host::kProcLibraryMissing, false);
    void* library = libraries.Open(LibraryPath(dir, *file));
    if (!library) return Failed(host::kProcLibraryMissing, false);
    const char* entry = EntryPointName();
    void* routine = entry ? host::LibrarySymbol(library, entry) : nullptr;
    if (!routine) return Failed(host::kProcNoEntryPoint, false);
    function.library = library;
    function.routine = reinterpret_cast<KZ_RoutineFn>(routine);
    function.generation = generation;
    return 0;
}

KZ_RoutineFn KZ_ProcedureType::GetProcedureAddress(const DLLFunction* function) const {
    return function ? function->routine : nullptr;
}

std::int32_t KZ_ProcedureType::CheckIFailAndOutputs(std::int64_t ifail, CallType type, bool report) {
    // Stored before any test, because DescribeFailure reads it back to explain a failed routine.
    m_lastIFail = ifail;
    if (ifail != 0) return Failed(host::kProcRoutineFailed, report);
    if (!FiniteOutputs(type)) return Failed(host::kProcBadOutputs, report);
    m_lastCall = type;
    return host::kProcAccepted;
}

std::int32_t KZ_ProcedureType::Failed(std::int32_t status, bool report) {
    // From here LastCall answers false for each real call type until another call is accepted.
    m_lastCall = NoCall;
    ++m_failedCalls;
    if (report) ++m_reportedFailures;
    m_lastFailure = status;
    return status;
}

bool KZ_ProcedureType::FiniteOutputs(CallType type) const {
    // The other call types are accepted on IFAIL alone.
    if (type != ValuesCall && type != ValuesAndDerivativesCall) return true;
    // The outputs sit right behind the input cells: with 4 input cells and 2 outputs, cells 4 and
    // 5 are read, so the total must be at least 6.
    if (m_cells && m_outputCount > 0 && m_inputCells >= 0 &&
        static_cast<std::int64_t>(m_inputCells) + m_outputCount <= m_totalCells) {
        for (std::int32_t k = 0; k < m_outputCount; ++k)
            if (!std::isfinite(m_cells[m_inputCells + k].real)) return false;
    }
    if (type == ValuesAndDerivativesCall && m_routineDerivatives) {
        for (std::int64_t i = 0; i < m_derivativeCount; ++i)
            if (!std::isfinite(m_routineDerivatives[i])) return false;
    }
    return true;
}

namespace {

std::int64_t Elements(int dims, const std::int64_t* sizes) {
    std::int64_t elements = 1;
    // Sizes 2 and 3 give 6 elements, no dimensions at all give 1, and a zero or negative size
    // makes the whole array empty.
    for (int d = 0; d < dims; ++d) elements *= sizes[d] > 0 ? sizes[d] : 0;
    return elements;
}

}  // namespace

bool KZ_ProcedureType::PackIntegerArray(KZ_ArgCell* first, int dims, const std::int64_t* sizes) {
    const std::int64_t elements = Elements(dims, sizes);
    for (std::int64_t k = 0; k < elements; ++k) {
        // The cursor moves on for unchanged values too, which keeps later arguments in step. The
        // caller must have set it to a slot with enough bound variables after it.
        const std::int64_t value = (*m_varCursor++)->Integer();
        if (first[k].integer == value) continue;
        first[k].integer = value;
        m_needCall = true;
    }
    // The flag is not reset here, so the answer also covers changes found in arguments packed
    // earlier.
    return m_needCall;
}

bool KZ_ProcedureType::PackRealArray(KZ_ArgCell* first, int dims, const std::int64_t* sizes) {
    const std::int64_t elements = Elements(dims, sizes);
    for (std::int64_t k = 0; k < elements; ++k) {
        const double value = (*m_varCursor++)->Real();
        // A NaN equals nothing, itself included, so it asks for a call each time. 0.0 and -0.0
        // compare equal, so the cell keeps the sign it had.
        if (first[k].real == value) continue;
        first[k].real = value;
        m_needCall = true;
    }
    return m_needCall;
}

bool KZ_ProcedureType_F::PackStr(KZ_ArgCell* field, const char* text) {
    constexpr std::size_t kField = 40;
    char image[kField];
    // The full field is built first so that the comparison covers the padding: "AB" becomes AB and
    // 38 blanks, and going from "ABC" to "AB" shows as a change in the third byte.
    std::memset(image, ' ', kField);
    // strnlen stops at 40, so a longer text is cut and the terminator is not copied.
    if (text) std::memcpy(image, text, strnlen(text, kField));
    char* bytes = reinterpret_cast<char*>(field);
    if (std::memcmp(bytes, image, kField) != 0) {
        std::memcpy(bytes, image, kField);
        m_needCall = true;
    }
    return m_needCall;
}

bool KZ_ProcedureType_F::PackStringArray(KZ_ArgCell* first, int dims, const std::int64_t* sizes) {
    const std::int64_t elements = Elements(dims, sizes);
    // A field spans five 8-byte cells, so text 2 starts at cell 10, byte 80.
    for (std::int64_t k = 0; k < elements; ++k) PackStr(first + 5 * k, (*m_varCursor++)->String());
    return m_needCall;
}
