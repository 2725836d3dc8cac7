// Procedures at solve time: wrappers bound as JacPattern binds them (two
// passes), constants among their arguments, and the stand-in routine
// libraries they call with their test controls.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "host/ruvuvu/procedure.h"
#include "host/ruvuvu/record.h"
#include "host/tests/routine_fixture.h"
#include "tests/procedures/fixture.h"

namespace proctest {

// One argument: a variable, an array of variables, or a constant.
struct In {
    enum class Kind { Scalar, Array, Integer, Real, Text, Member };
    Kind kind;
    std::vector<KZ_VarParam*> vars;
    int integer = 0;
    double real = 0.0;
    const char* text = nullptr;
    const KZ_SetIter* member = nullptr;
};
inline In Var(KZ_VarParam& v) { return {In::Kind::Scalar, {&v}}; }
inline In Array(std::vector<KZ_VarParam*> vars) { return {In::Kind::Array, std::move(vars)}; }
inline In Int(int v) { return {In::Kind::Integer, {}, v}; }
inline In Real(double v) { return {In::Kind::Real, {}, 0, v}; }
inline In Text(const char* v) { return {In::Kind::Text, {}, 0, 0.0, v}; }
inline In Member(const KZ_SetIter& it) { return {In::Kind::Member, {}, 0, 0.0, nullptr, &it}; }

inline void BindArgs(KZ_DynamicProcExtensions& proc, const std::vector<In>& args) {
    for (const In& a : args) {
        switch (a.kind) {
        case In::Kind::Scalar: proc.AddVariableArg(*a.vars.front()); break;
        case In::Kind::Array:
            proc.BeginArrayArg();
            proc.AddDimension(static_cast<int>(a.vars.size()));
            for (KZ_VarParam* v : a.vars) proc.AddArrayElement(*v);
            break;
        case In::Kind::Integer: proc.AddIntegerArg(a.integer); break;
        case In::Kind::Real: proc.AddRealArg(a.real); break;
        case In::Kind::Text: proc.AddStringArg(a.text); break;
        case In::Kind::Member: proc.AddStringSetArg(*a.member); break;
        }
    }
}

// A wrapper of class P with both binding passes done; null without memory.
// The components a call's arrays run over: A, B, C, ... as many as its first
// array has elements (A, B, C without arrays), for the wrapper's list (when
// it has one) and the simulation.
inline void UseComponentsOf(const std::vector<In>& args, KZ_COMPONENTLISTNAME* list) {
    std::vector<std::string> names = {"A", "B", "C"};
    for (const In& a : args) {
        if (a.kind == In::Kind::Array) names.clear();
        if (a.kind != In::Kind::Array) continue;
        for (std::size_t k = 0; k < a.vars.size(); ++k) names.push_back(std::string(1, char('A' + k % 26)) + (k < 26 ? "" : std::to_string(k)));
        break;
    }
    host::SetSimulationComponents(names);
    if (!list) return;
    KZ_SetValue components;
    components.AddAll(names);
    list->attr(KZ_Attr::VALUE) = components;
}

template <class P>
P* NewBound(const std::vector<In>& args, KZ_COMPONENTLISTNAME* list) {
    UseComponentsOf(args, list);
    P* proc = NewProc<P>(false, list);
    if (!proc) return nullptr;
    for (int pass = 0; pass < 2; ++pass) {
        BindArgs(*proc, args);
        proc->EndArgs();
    }
    return proc;
}

// Holds the creator's reference of a procedure and gives it up at the end.
template <class P>
class Owned {
public:
    explicit Owned(P* proc) : m_proc(proc) {}
    ~Owned() {
        if (m_proc) m_proc->Release();
    }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    P* get() const { return m_proc; }

private:
    P* m_proc;
};

// Real variables with values, scalar or one per element.
inline KZ_VarParam& Valued(Members& m, const std::string& name, double value) {
    KZ_VarParam& v = m.Real(name);
    v.SetCurrentValue(value);
    return v;
}
inline std::vector<KZ_VarParam*> ValuedArray(Members& m, const std::string& name, const std::vector<double>& values) {
    std::vector<KZ_VarParam*> vars;
    for (std::size_t i = 0; i < values.size(); ++i)
        vars.push_back(&Valued(m, name + "(" + std::to_string(i) + ")", values[i]));
    return vars;
}
inline void SetBounds(KZ_VarParam& v, double lower, double upper) {
    v.attr(KZ_Attr::LOWER) = TWValue(lower);
    v.attr(KZ_Attr::UPPER) = TWValue(upper);
}

// Records what an update controller is told and answers which variables are active.
class RecordingController : public KZ_IncrementalUpdate {
public:
    void ValueChanged(KZ_VarParam* var, int how) override { changed.emplace_back(var, how); }
    bool IsVariableActive(const KZ_VarParam* var) override {
        for (const KZ_VarParam* v : inactive)
            if (v == var) return false;
        return true;
    }
    std::vector<std::pair<KZ_VarParam*, int>> changed;
    std::vector<const KZ_VarParam*> inactive;
};

// The stand-in routine libraries with their controls reset for each test,
// allocations balanced at its end.
class RoutineCalls : public AllocBalance {
protected:
    void SetUp() override {
        AllocBalance::SetUp();
        ASSERT_TRUE(hqx.Loaded() && duv.Loaded() && tessary.Loaded()) << hqx.Path();
        for (routine_test::RoutineLibrary* l : {&hqx, &duv, &tessary}) l->reset();
        host::SetAlwaysCall(false);
        host::clearLogs();
    }
    void TearDown() override {
        for (routine_test::RoutineLibrary* l : {&hqx, &duv, &tessary}) l->reset();
        host::SetAlwaysCall(false);
        AllocBalance::TearDown();
    }

    template <class P>
    routine_test::RoutineLibrary& LibraryOf() {
        const std::string_view stem = routines::FindLibraryFile(KZ_ProcCatalogue<P>::kLibrary)->stem;
        return stem == "hqx" ? hqx : stem == "tessary" ? tessary : duv;
    }
    template <class P>
    static const char* Entry() { return KZ_ProcCatalogue<P>::kEntryPoint; }
    // Calls of P's routine of a call type, -1 for all of them.
    template <class P>
    long long Calls(int type = -1) { return LibraryOf<P>().callCount(Entry<P>(), type); }

    Members m;
    KZ_COMPONENTLISTNAME list;
    routine_test::RoutineLibrary hqx{"hqx"}, duv{"DUVuviRev"}, tessary{"tessary"};
};

}  // namespace proctest
