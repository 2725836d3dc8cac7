// The pattern every model and port class follows. A class derives from
// KZ_Generated<Self, Base> and supplies, as plain member functions:
//   static const char* TypeNameText();        its signature, "Model X\tV12"
//   template <class V> void VisitMembers(V&&); each declared member, in order
//   void SizeArrays();                         its own arrays' SetDim calls
//   void Assignments(Assign&);                 its assignments, statement order
//   void Equations(EquationWalk&);             its equations (models only)
// and finishes its constructor with Finish(construct, container).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "frame/assign.h"
#include "frame/declare.h"
#include "frame/equation_walk.h"
#include "host/basekit/generic.h"
#include "types/missing.h"

template <class Self, class Base>
class KZ_Generated : public Base {
public:
    const char* KZ_DefaultDESCRIPTION() const override { return Self::TypeNameText(); }

    bool ContainerDerivesFrom(const char* name) override {
        if (TWValue::CompareCI(Self::TypeNameText(), name) == 0) return true;
        return Base::ContainerDerivesFrom(name);
    }

    void Construct() override {
        Base::Construct();
        self().VisitMembers(frame::Declarer{Owner()});
    }

    // A refused block leaves an array short of elements; the host's next
    // round sizes it again.
    void SetDims() override {
        Guarded([&] { self().SizeArrays(); });
        Base::SetDims();
    }

    int ExecuteAssignments(int a, int b) override { return ExecuteAssignmentsBody(a, b, 0); }

    int ExecuteAssignmentsBody(int a, int b, int status) {
        status = Base::ExecuteAssignments(a - 1, b);
        frame::Assign assign(static_cast<unsigned>(a), static_cast<unsigned>(b));
        self().Assignments(assign);
        return status;
    }

    int SetUpEquations() override {
        int count = Base::SetUpEquations();
        if (count < 0) return count;
        m_groupBase = KZ_ModelType::m_stLastGroup;
        m_localEqnCount = 0;
        const int start = count;
        const bool walked = Guarded([&] {
            frame::EquationWalk walk = frame::EquationWalk::Counting(*this, CountingTarget(), m_groupBase, count);
            RunWalk(walk);
        });
        if (!walked) return kNoMemory;
        m_localEqnCount = static_cast<std::int64_t>(count - start);
        return this->SetLocalEqnCount(count);
    }

    int JacPattern(std::int64_t*& p, std::int64_t*& q, KZ_EquationType** r) override {
        this->ResetExpressions();
        int result = Base::JacPattern(p, q, r);
        std::int64_t* start = p;
        // Without memory the equations registered so far stand; the host's
        // count check sees the ones left out.
        Guarded([&] {
            frame::EquationWalk walk = frame::EquationWalk::Emitting(*this, m_groupBase, p, q, result);
            RunWalk(walk);
        });
        m_patternEntries = p - start;
        return result;
    }

    // The instances the latest walk left out under the missing-element rule,
    // and those it kept with sum operands dropped under it.
    const std::vector<KZ_SkippedInstance>* SkippedInstances() const override { return &m_skips; }
    const std::vector<KZ_DroppedOperands>* DroppedOperands() const override { return &m_dropped; }

    int Jacobian(double*, int, int) override { return 0; }
    int Residuals(double*, int, int) override { return 0; }

    // Typed access: a port member is reached like any other member.
    Self& operator*() { return self(); }

    // A class without members, arrays, assignments or equations leaves that
    // step empty; each class answers only for its own.
    template <class V>
    void VisitMembers(V&&) {}
    void Equations(frame::EquationWalk&) {}
    void SizeArrays() {}
    void Assignments(frame::Assign&) {}

    int m_groupBase = 0;
    std::int64_t m_localEqnCount = 0;
    std::int64_t m_patternEntries = 0;
    KZ_Container* m_container = nullptr;
    std::vector<KZ_SkippedInstance> m_skips;
    std::vector<KZ_DroppedOperands> m_dropped;

protected:
    KZ_Generated(bool, KZ_Container* container) : Base(false, container) {}

    // The last step of every generated constructor, after the members exist.
    void Finish(bool construct, KZ_Container* container) {
        m_container = container;
        if (construct) self().Construct();
    }

    // Members are declared with the container as owner when one was given.
    KZ_Container* Owner() { return m_container ? m_container : this; }

    // Procedure calls are counted on a containing extended model when there is one.
    KZ_ModelTypeEx* CountingTarget() {
        if (auto* outer = dynamic_cast<KZ_ModelTypeEx*>(m_container)) return outer;
        return this;
    }

private:
    // SetUpEquations' answer when a block the walk needed was refused.
    static constexpr int kNoMemory = -1;

    Self& self() { return static_cast<Self&>(*this); }

    // One walk over the model's equations, with the lookups that miss on the
    // way kept until the instance that skips on them is recorded.
    void RunWalk(frame::EquationWalk& walk) {
        m_skips.clear();
        m_dropped.clear();
        types::MissLog missed;
        types::MissLogScope scope(missed);
        walk.RecordIn(m_skips, m_dropped);
        self().Equations(walk);
    }

    // Runs a step whose containers draw on the host allocator. A refused
    // block is answered with false: nothing is thrown back into the host.
    template <class Step>
    static bool Guarded(Step&& step) noexcept {
        try {
            step();
            return true;
        } catch (...) {
            return false;
        }
    }
};
