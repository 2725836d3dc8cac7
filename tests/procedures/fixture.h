// Host variables to bind procedure wrappers with, and the layout a class's
// catalogue entry implies for a given array size, worked out independently
// of the wrapper.
#pragma once
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "host/basekit/generic.h"
#include "host/ruvuvu/alloc.h"
#include "procedures/procedures.h"

namespace proctest {

// Named host members, kept alive for a test. Real variables are solver
// variables; integer and string parameters are not.
class Members {
public:
    KZ_VarParam& Real(const std::string& name) { return Named(m_reals.emplace_back(true), name); }
    KZ_VarParam& Integer(const std::string& name) { return Named(m_ints.emplace_back(true), name); }
    KZ_VarParam& Text(const std::string& name) { return Named(m_texts.emplace_back(true), name); }
    // A member of the kind the argument type code asks for.
    KZ_VarParam& OfType(int typeCode, const std::string& name) {
        if (typeCode == 2) return Integer(name);
        if (typeCode == 5) return Text(name);
        return Real(name);
    }

private:
    static KZ_VarParam& Named(KZ_VarParam& v, const std::string& name) {
        v.SetName(name);
        return v;
    }
    std::deque<KZ_REALVARIABLE> m_reals;
    std::deque<KZ_INTEGERPARAMETER> m_ints;
    std::deque<KZ_STRINGPARAMETER> m_texts;
};

// Builds a wrapper as the models do: with the component list where the class takes one.
template <class P>
P* NewProc(bool countingOnly, KZ_COMPONENTLISTNAME* list) {
    if constexpr (P::kTakesComponentList) return new P(countingOnly, P::kMode, list);
    else return new P(countingOnly, P::kMode);
}

// One argument as a model binds it: a scalar variable, or an array.
struct Arg {
    bool array = false;
    std::vector<KZ_VarParam*> vars;
};

// Every argument bound to members of its declared kind, arrays with n elements.
template <class P>
std::vector<Arg> ArgsFor(Members& members, int n) {
    std::vector<Arg> args;
    for (int i = 0; i < P::NumArgs(); ++i) {
        const std::string name = "A" + std::to_string(i);
        Arg a;
        a.array = P::ArgDims(i) != 0;
        const int count = a.array ? n : 1;
        for (int e = 0; e < count; ++e)
            a.vars.push_back(&members.OfType(P::ArgType(i), a.array ? name + "(" + std::to_string(e) + ")" : name));
        args.push_back(a);
    }
    return args;
}

// One binding pass.
inline void Bind(KZ_DynamicProcExtensions& proc, const std::vector<Arg>& args) {
    for (const Arg& a : args) {
        if (!a.array) {
            proc.AddVariableArg(*a.vars.front());
            continue;
        }
        proc.BeginArrayArg();
        proc.AddDimension(static_cast<int>(a.vars.size()));
        for (KZ_VarParam* v : a.vars) proc.AddArrayElement(*v);
    }
}

// The variables in binding order.
inline std::vector<KZ_VarParam*> Flat(const std::vector<Arg>& args) {
    std::vector<KZ_VarParam*> out;
    for (const Arg& a : args) out.insert(out.end(), a.vars.begin(), a.vars.end());
    return out;
}

// The layout the catalogue implies: cells of 8 bytes, a string 40 bytes,
// arrays of n elements, arguments back to back from cell 0.
struct Layout {
    std::vector<std::int64_t> firstCell;
    std::int64_t inputCells = 0, totalCells = 0;
    std::int64_t inputValues = 0, outputValues = 0, activeInputs = 0;
};

template <class P>
Layout ExpectedLayout(int n) {
    Layout l;
    std::int64_t cell = 0;
    for (int i = 0; i < P::NumArgs(); ++i) {
        if (i == P::NumInputs()) l.inputCells = cell;
        l.firstCell.push_back(cell);
        const std::int64_t values = P::ArgDims(i) ? n : 1;
        cell += values * (P::ArgType(i) == 5 ? 5 : 1);
        if (i < P::NumInputs()) {
            l.inputValues += values;
            if (P::ArgType(i) == 4) l.activeInputs += values;
        } else {
            l.outputValues += values;
        }
    }
    l.totalCells = cell;
    return l;
}

// Zeroes the host allocator's counters and checks they balance at the end.
class AllocBalance : public ::testing::Test {
protected:
    void SetUp() override { host::resetAllocStats(); }
    void TearDown() override {
        host::injectAllocFailure(0, 0);
        const host::AllocStats s = host::allocStats();
        EXPECT_EQ(s.allocations, s.frees) << "host allocations and frees do not balance";
    }
};

// A host model with a pattern buffer, as the host hands JacPattern one.
struct HostModel {
    KZ_GENERICMODEL model{false, nullptr};
    std::vector<std::int64_t> pattern = std::vector<std::int64_t>(4096);
    std::int64_t* p = pattern.data();
    std::int64_t* q = nullptr;
    HostModel() { model.StartPattern(pattern.data() + pattern.size()); }
    ~HostModel() { model.StartPattern(nullptr); }
    std::vector<KZ_ProcedureEquationType*> ProcEquations() const {
        std::vector<KZ_ProcedureEquationType*> out;
        for (KZ_EquationType* e : model.RegisteredEquations())
            if (auto* pe = dynamic_cast<KZ_ProcedureEquationType*>(e)) out.push_back(pe);
        return out;
    }
};

}  // namespace proctest
