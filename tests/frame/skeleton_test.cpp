/*
 * Checks how an operation passes through a chain of generated classes, here Child over Parent over
 * a scripted host base. A test sets the answer the base will give, calls the operation on the
 * Child, and compares the result, what the base was given and what the host logged. The logs, the
 * globals and the allocation failure setting outlive a test, so the fixture clears them around
 * each one.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "frame/skeleton.h"
#include "host/ruvuvu/alloc.h"
#include "host/ruvuvu/record.h"
#include "ports/ports.h"
#include "types/containers.h"
#include "types/types.h"

namespace {

// A host base whose operations answer what a test sets, and remember what
// they were given.
class ScriptedBase : public KZ_GENERICPORT {
public:
    ScriptedBase(bool construct, KZ_Container* container) : KZ_GENERICPORT(construct, container) {}
    // Keeps both arguments, so a test can see what is left of the first after the generated
    // classes above have lowered it: 10 given to a Child arrives here as 8.
    int ExecuteAssignments(int a, int b) override {
        givenA = a;
        givenB = b;
        return status;
    }
    int SetUpEquations() override { return count; }
    int JacPattern(std::int64_t*&, std::int64_t*&, KZ_EquationType**) override { return pattern; }
    int status = 0, count = 0, pattern = 0, givenA = 0, givenB = 0;
};

// Held as a member of Child, so the count rises when a Child is destroyed. The count is static and
// outlives the objects, so a test zeroes it before the destruction it measures.
struct DestructionCounter {
    static inline int destroyed = 0;
    ~DestructionCounter() { ++destroyed; }
};

class Parent : public KZ_Generated<Parent, ScriptedBase> {
public:
    Parent(bool construct, KZ_Container* container) : KZ_Generated(construct, container) {
        // Called in the constructor body, when X is already built. A Parent that is the base of a
        // Child runs this too, yet the Child's log holds X only once.
        Finish(construct, container);
    }
    static const char* TypeNameText() { return "Port PARENT\tV12"; }
    template <class Visitor>
    void VisitMembers(Visitor&& declare) {
        declare(X, "X", "first");
    }
    // The one assignment in the chain: statement 1 gives X the value 2.0. Child has none, so a
    // round on a Child logs a single entry.
    void Assignments(frame::Assign& assign) { assign.Value(1, &X, 2.0); }
    KZ_FRACTION X{true};
};

class Child : public KZ_Generated<Child, Parent> {
public:
    Child(bool construct, KZ_Container* container) : KZ_Generated(construct, container) {
        Finish(construct, container);
    }
    static const char* TypeNameText() { return "Port CHILD\tV12"; }
    template <class Visitor>
    void VisitMembers(Visitor&& declare) {
        declare(Y, "Y");
    }
    KZ_NOTYPE Y{true};
    DestructionCounter counter;
};

class Skeleton : public ::testing::Test {
protected:
    void SetUp() override { host::clearLogs(); }
    void TearDown() override {
        host::injectAllocFailure(0, 0);
        host::resetGlobals();
        host::clearLogs();
    }
};

TEST_F(Skeleton, OnlyTheMostDerivedClassDeclaresAndBasesComeFirst) {
    Child child(true, nullptr);
    const auto& log = host::declarationLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].name, "X");
    EXPECT_EQ(log[0].description, "first");
    EXPECT_EQ(log[1].name, "Y");
    EXPECT_FALSE(log[1].hasDescription);
    EXPECT_EQ(log[0].owner, &child);
    EXPECT_EQ(log[1].owner, &child);
}

// Given a container, every class of the chain keeps it and declares to it.
TEST_F(Skeleton, AContainerOwnsTheDeclarations) {
    KZ_MAINPORT outer(false, nullptr);
    Child child(true, &outer);
    EXPECT_EQ(child.m_container, &outer);
    EXPECT_EQ(static_cast<Parent&>(child).m_container, &outer);
    for (const auto& record : host::declarationLog()) EXPECT_EQ(record.owner, &outer);
}

TEST_F(Skeleton, AssignmentsReachTheHostWithOneLessPerClassAndReturnItsStatus) {
    Child child(true, nullptr);
    child.status = 7;
    EXPECT_EQ(child.ExecuteAssignments(10, 4), 7);
    EXPECT_EQ(child.givenA, 8);
    EXPECT_EQ(child.givenB, 4);
    ASSERT_EQ(host::assignmentLog().size(), 1u);
    EXPECT_EQ(host::assignmentLog()[0].passA, 9u);  // Parent's values carry the a it received
    EXPECT_EQ(host::assignmentLog()[0].passB, 4u);
}

TEST_F(Skeleton, CountingPassesANegativeBaseResultUpAndRecordsNothing) {
    Child child(true, nullptr);
    // Two different marks, so that a write to either group base would show. Each generated class
    // has its own m_groupBase, hence the cast to reach Parent's.
    child.m_groupBase = 77;
    static_cast<Parent&>(child).m_groupBase = 78;
    child.count = -3;
    KZ_ModelType::m_stLastGroup = 5;
    EXPECT_EQ(child.SetUpEquations(), -3);
    EXPECT_EQ(child.m_groupBase, 77);
    EXPECT_EQ(static_cast<Parent&>(child).m_groupBase, 78);

    child.count = 4;
    EXPECT_EQ(child.SetUpEquations(), 4);
    // When the base's result is not negative, the class takes the last group number, 5, as its
    // group base. Its own equation count is 0; the 4 comes from the scripted base.
    EXPECT_EQ(child.m_groupBase, 5);
    EXPECT_EQ(child.m_localEqnCount, 0);
    EXPECT_EQ(child.LocalEqnCount(), 4);
}

TEST_F(Skeleton, PatternResetsOncePerClassAndReturnsTheBasesResult) {
    Child child(true, nullptr);
    child.pattern = 3;
    std::int64_t* p = nullptr;
    std::int64_t* q = nullptr;
    EXPECT_EQ(child.JacPattern(p, q, nullptr), 3);
    EXPECT_EQ(child.ResetCount(), 2);
    EXPECT_EQ(child.m_patternEntries, 0);
}

TEST_F(Skeleton, NamesAnswerTheChainAndLeaveTheRestToTheHost) {
    Child child(false, nullptr);
    EXPECT_STREQ(child.KZ_DefaultDESCRIPTION(), "Port CHILD\tV12");
    EXPECT_TRUE(child.ContainerDerivesFrom("port parent\tv12"));
    EXPECT_TRUE(child.ContainerDerivesFrom("Port GENERICPORT\tV12"));
    EXPECT_FALSE(child.ContainerDerivesFrom("Port CHILD"));
    Parent parent(false, nullptr);
    EXPECT_FALSE(parent.ContainerDerivesFrom("Port CHILD\tV12"));
}

TEST_F(Skeleton, DeletingDestructorWithBitClearKeepsTheMemory) {
    Child* child = new Child(true, nullptr);
    ASSERT_NE(child, nullptr);
    DestructionCounter::destroyed = 0;
    const auto before = host::allocStats();
    EXPECT_EQ(child->DeletingDestructor(0), child);
    EXPECT_EQ(DestructionCounter::destroyed, 1);
    EXPECT_EQ(host::allocStats().frees, before.frees);
    MyFree(child);  // the caller still owns the memory
}

// With bit 0 set the memory goes back to the host allocator exactly once,
// whatever the object.
TEST_F(Skeleton, DeletingDestructorWithBitSetFreesOnce) {
    struct Case {
        const char* what;
        // Factories rather than objects, since each object must come from new for its memory to go
        // back to the host allocator.
        std::function<KZ_PtrVectorObject*()> make;
    };
    const Case cases[] = {
        {"generated class", [] { return new Child(true, nullptr); }},
        {"port", [] { return new KZ_MATERIALPORTRP(true, nullptr); }},
        {"variable type", [] { return new KZ_MASSFRACTION_WIDE(true); }},
        {"option type", [] { return new KZ_FLASHMODE(true); }},
        {"array", [] { return new KZ_ARRAY_S<KZ_MOLEFRACTION>(); }},
        {"global link", [] { return new KZ_Global<KZ_ONOFF>(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KZ_PtrVectorObject* object = c.make();
        ASSERT_NE(object, nullptr);
        const auto before = host::allocStats();
        EXPECT_EQ(object->DeletingDestructor(1), object);
        EXPECT_EQ(host::allocStats().frees - before.frees, 1u);
    }
}

TEST_F(Skeleton, AllocationFailureBuildsNoObject) {
    // Refuses the very next allocation, the one for the Child itself. The new expression then
    // gives null and skips the constructor, which is why nothing is declared.
    host::injectAllocFailure(0, 1);
    Child* child = new Child(true, nullptr);
    EXPECT_EQ(child, nullptr);
    EXPECT_TRUE(host::declarationLog().empty());
}

}  // namespace
