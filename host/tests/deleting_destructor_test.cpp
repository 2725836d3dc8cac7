// The deleting destructor of a host object that does not start its most
// derived object: a class may put another polymorphic base first.
#include <gtest/gtest.h>

#include "host/ruvuvu/alloc.h"
#include "host/ruvuvu/varparam.h"

namespace {

// Checks DeletingDestructor when it is called through a base pointer that is not the object's own
// address. Mark's vtable pointer and long come first, so a KZ_PtrVectorObject pointer into a
// MarkedVariable lies past its start. Both tests expect the start address back and one more run of
// the counted destructor.
struct Mark {
    virtual ~Mark() = default;
    long mark = 7;
};

struct MarkedVariable : Mark, KZ_REALVARIABLE {
    MarkedVariable() : KZ_REALVARIABLE(true) {}
    static int destroyed;
    ~MarkedVariable() override { ++destroyed; }
};
int MarkedVariable::destroyed = 0;

TEST(DeletingDestructor, FreesTheWholeObjectWhereverItsHostPartSits) {
    const host::AllocStats start = host::allocStats();
    const int destroyed = MarkedVariable::destroyed;
    MarkedVariable* object = new MarkedVariable;
    ASSERT_TRUE(object);
    KZ_PtrVectorObject* hostPart = object;
    ASSERT_NE(static_cast<void*>(hostPart), static_cast<void*>(object)) << "the host part must not start the object";

    // Argument 1 also releases the memory, so neither pointer may be dereferenced or deleted after
    // this call.
    EXPECT_EQ(hostPart->DeletingDestructor(1), static_cast<void*>(object));
    EXPECT_EQ(MarkedVariable::destroyed, destroyed + 1);
    EXPECT_EQ(host::allocStats().frees - start.frees, 1u);
}

TEST(DeletingDestructor, WithTheBitClearRunsTheDestructorAndKeepsTheMemory) {
    const int destroyed = MarkedVariable::destroyed;
    // A plain unsigned char array has alignment 1, hence the alignas. The stack owns this room, so
    // it must never reach a deallocator.
    alignas(MarkedVariable) unsigned char room[sizeof(MarkedVariable)];
    MarkedVariable* placed = new (room) MarkedVariable;
    KZ_PtrVectorObject* hostPart = placed;
    EXPECT_EQ(hostPart->DeletingDestructor(0), static_cast<void*>(room));
    EXPECT_EQ(MarkedVariable::destroyed, destroyed + 1);
}

}  // namespace
