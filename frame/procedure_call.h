// A procedure call as a statement of a model's equation list. The counting
// walk counts the call's equations and non-zeros with a wrapper in its own
// frame; the emitting walk registers one procedure equation per output value
// with a wrapper from the host allocator. The call is skipped in both walks
// when any argument names an element that does not exist.
#pragma once
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <vector>

#include "frame/equation_walk.h"
#include "procedures/procedures.h"
#include "types/containers.h"

namespace frame {

// One argument of a call, in the routine's argument order.
class ProcArg {
public:
    // A scalar variable or parameter; null: the element does not exist.
    static ProcArg Var(const KZ_VarParam* var);
    // The elements of an array over an index set, in the set's order.
    static ProcArg Array(const TWValue& indexSet, std::function<const KZ_VarParam*(const char*)> element);
    static ProcArg Int(int value);
    static ProcArg Real(double value);
    static ProcArg Str(const char* text);
    // The current element of an enclosing loop, as a string constant; null:
    // there is none.
    static ProcArg Element(const char* loopMember);
    // The current member of the enclosing loop's iterator, handed over by the
    // iterator itself.
    static ProcArg Member(const KZ_SetIter& loop);

    // Looks up every element the argument names; false when one is missing.
    bool Resolve() const;
    // Binds the resolved argument (one pass).
    void Bind(KZ_DynamicProcExtensions& proc) const;

private:
    enum class Kind { Var, Array, Int, Real, Str, Element, Member };
    explicit ProcArg(Kind kind) : m_kind(kind) {}

    Kind m_kind;
    const KZ_VarParam* m_var = nullptr;
    const TWValue* m_set = nullptr;
    std::function<const KZ_VarParam*(const char*)> m_element;
    int m_int = 0;
    double m_real = 0.0;
    const char* m_text = nullptr;
    const KZ_SetIter* m_loop = nullptr;
    mutable std::vector<KZ_VarParam*> m_elements;  // filled by Resolve
};

// The elements of an array over an index set, in set order.
template <class T>
ProcArg Each(const TWValue& indexSet, KZ_ARRAY_S<T>& array) {
    return ProcArg::Array(indexSet, [&array](const char* i) -> const KZ_VarParam* { return array(i); });
}

// One variable or parameter; null: the element does not exist.
inline ProcArg Var(const KZ_VarParam* v) { return ProcArg::Var(v); }

namespace detail {

using Args = std::span<const ProcArg>;

bool ResolveAll(Args args);
void BindAll(KZ_DynamicProcExtensions& proc, Args args);

template <class P, class... List>
void CountCall(EquationWalk& walk, int group, Args args, List... list) {
    P proc(true, P::kMode, list...);
    BindAll(proc, args);
    const std::int64_t nonZeros = proc.CountEquations(&walk.countingTarget(), group, walk.count());
    walk.model().m_nonZeroCount += static_cast<std::int32_t>(static_cast<std::uint32_t>(nonZeros));
}

template <class P, class... List>
void RegisterCall(EquationWalk& walk, const EqnName& name, int group, std::int32_t callSite,
                  Args args, List... list) {
    // Without memory the call is left out; the host's count check sees it.
    P* proc = new P(false, P::kMode, list...);
    if (!proc) return;
    BindAll(*proc, args);
    proc->EndArgs();
    BindAll(*proc, args);
    proc->EndArgs();
    proc->AddEquations(group, callSite, walk.p(), walk.q(), walk.count(), &walk.model(), name.c_str(), P::kCallFlag);
    proc->Release();
}

}  // namespace detail

template <class P>
void ProcedureCall(EquationWalk& walk, const EqnName& name, int groupOffset, std::int32_t callSite,
                   detail::Args args) {
    if (!detail::ResolveAll(args)) return walk.Skipped(name);
    walk.ForgetMisses();
    const int group = walk.group(groupOffset);
    KZ_COMPONENTLISTNAME* list = &walk.model().ComponentList();
    if (walk.counting()) {
        if constexpr (P::kTakesComponentList) detail::CountCall<P>(walk, group, args, list);
        else detail::CountCall<P>(walk, group, args);
    } else {
        if constexpr (P::kTakesComponentList) detail::RegisterCall<P>(walk, name, group, callSite, args, list);
        else detail::RegisterCall<P>(walk, name, group, callSite, args);
    }
}

template <class P>
void ProcedureCall(EquationWalk& walk, const EqnName& name, int groupOffset, std::int32_t callSite,
                   std::initializer_list<ProcArg> args) {
    ProcedureCall<P>(walk, name, groupOffset, callSite, detail::Args(args.begin(), args.size()));
}

}  // namespace frame
