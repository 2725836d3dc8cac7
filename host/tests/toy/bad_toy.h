// A model written by hand against the host API whose two equation walks can
// be made to disagree in one chosen way, to show that the checker notices.
//   E1 (group +1):  A - B * A            non-zeros A, B, A
//   E2 (group +2):  -B                   non-zeros B
//   conditional:    E3: A - 1.0  |  condition A < B  |  E3: B - 2.0
//   procedure P1 (group +3): one equation, operands A, B
#pragma once
#include "host/basekit/generic.h"
#include "host/ruvuvu/procedure.h"

#include <vector>

namespace toy {

enum class Fault {
    None,
    ExtraCount,          // SetUpEquations counts one equation too many
    WrongGroup,          // JacPattern puts E2 in another group
    NonZeroOrder,        // E1's non-zeros registered as B, A, A
    MissingDuplicate,    // E1's non-zeros registered as A, B
    MissingConditional,  // SetUpEquations leaves out the closing conditional mark
    MalformedStream,     // E2 emitted as "20 B": too few operands
    ProcNonZeros,        // the procedure call counts one non-zero too many
    ExtraOperand,        // E2 emitted with one variable operand more than registered
    Leak,                // SetUpEquations takes a host block it never returns
    NoProcExpression,    // the procedure equation is registered without AddProcExpression
    WrongCounter,        // JacPattern returns one more than it registered
};

class KZ_BADTOY : public KZ_GENERICMODEL {
public:
    explicit KZ_BADTOY(Fault fault) : KZ_GENERICMODEL(false, nullptr), m_fault(fault) {
        A.AddProperty(this, "A", nullptr, 0, false);
        B.AddProperty(this, "B", nullptr, 0, false);
    }

    int SetUpEquations() override {
        m_base = m_stLastGroup;
        int count = 0;
        SetGroupLimits(m_base + 1);
        ++count;
        const bool order = m_fault == Fault::NonZeroOrder;
        AddNonZero(order ? B : A);
        AddNonZero(order ? A : B);
        if (m_fault != Fault::MissingDuplicate) AddNonZero(A);
        SetGroupLimits(m_base + 2);
        ++count;
        AddNonZero(B);
        SetGroupLimits(m_base + 2);
        ++count;
        AddNonZero(A);
        AddConditional();
        SetGroupLimits(m_base + 2);
        AddNonZero(B);
        if (m_fault != Fault::MissingConditional) AddConditional();
        SetGroupLimits(m_base + 3);  // the procedure call: one equation, two operands
        ++count;
        m_nonZeroCount += m_fault == Fault::ProcNonZeros ? 3 : 2;
        if (m_fault == Fault::ExtraCount) ++count;
        if (m_fault == Fault::Leak) Leaked().push_back(MyAllocate(16));
        return SetLocalEqnCount(count);
    }

    int JacPattern(std::int64_t*& p, std::int64_t*& q, KZ_EquationType** r) override {
        ResetExpressions();
        int counter = KZ_GENERICMODEL::JacPattern(p, q, r);
        AddEquation("E1", counter, m_base + 1);
        int x = counter - 1;
        AddOp(EOp_Minus, x);
        AddTerm(A, p, q, x);
        AddOp(EOp_Times, x);
        AddTerm(B, p, q, x);
        AddTerm(A, p, q, x);
        AddEquation("E2", counter, m_base + (m_fault == Fault::WrongGroup ? 3 : 2));
        x = counter - 1;
        if (m_fault == Fault::MalformedStream) {
            AddOp(EOp_Minus, x);
            AddTerm(B, p, q, x);
        } else if (m_fault == Fault::ExtraOperand) {
            AddOp(EOp_Minus, x);
            AddTerm(B, p, q, x);
            AddTerm(A, p, q, x);
        } else {
            AddOp(EOp_Negate, x);
            AddTerm(B, p, q, x);
        }
        EmitConditional(p, q, counter);
        EmitProcedure(p, q, counter);
        return m_fault == Fault::WrongCounter ? counter + 1 : counter;
    }

    KZ_REALVARIABLE A{true}, B{true};

    // The blocks the Leak fault kept from the host; a test returns them
    // once the checker has seen the imbalance.
    static std::vector<void*>& Leaked() {
        static std::vector<void*> blocks;
        return blocks;
    }
    static void ReturnLeaked() {
        for (void* b : Leaked()) MyFree(b);
        Leaked().clear();
    }

private:
    void EmitConditional(std::int64_t*& p, std::int64_t*& q, int& counter) {
        const int start = counter;
        AddEquation("E3", counter, m_base + 2);
        AddOp(EOp_Minus, counter - 1);
        AddTerm(A, p, q, counter - 1);
        AddTerm(1.0, counter - 1);
        AddConditional();
        AddCondExpress(start, "KZ_If3", 1);
        std::int64_t* none = nullptr;
        AddOp(EOp_Compare, counter - 1);
        AddTerm(A, none, none, counter - 1);
        AddTerm(B, none, none, counter - 1);
        EndCondExpress(counter - 1);
        counter = start;
        AddEquation("E3", counter, m_base + 2);
        AddOp(EOp_Minus, counter - 1);
        AddTerm(B, p, q, counter - 1);
        AddTerm(2.0, counter - 1);
        AddConditional();
    }

    void EmitProcedure(std::int64_t*& p, std::int64_t*& q, int& counter) {
        auto* eq = new KZ_ProcedureEquationType(nullptr, 1, 7, this, "P1", counter, 0, "[1]");
        if (!eq) return;
        AddEquation(eq, counter, m_base + 3);
        if (m_fault != Fault::NoProcExpression) AddProcExpression(nullptr, 1, counter - 1, "P1");
        AddTerm(A, p, q, counter - 1);
        AddTerm(B, p, q, counter - 1);
        AddProcCall(nullptr, m_base + 3);
    }

    Fault m_fault;
    int m_base = 0;
};

// A model that changes a value every round never settles.
class KZ_RESTLESS : public KZ_GENERICMODEL {
public:
    KZ_RESTLESS() : KZ_GENERICMODEL(false, nullptr) { N.AddProperty(this, "N", nullptr, 0, false); }
    int ExecuteAssignments(int a, int b) override {
        KZ_Value next(N.Real() + 1.0, static_cast<unsigned>(b), static_cast<unsigned>(a), 1);
        N.Assign(&next);
        return 0;
    }
    KZ_REALVARIABLE N{true};
};

}  // namespace toy
