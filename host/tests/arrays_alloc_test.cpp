// Arrays with element factories over one and two index sets, lookups that
// miss, shrinking and reordering; the host allocator's counters and
// injected failures.
#include <gtest/gtest.h>

#include "host/basekit/generic.h"
#include "host/tests/toy/toy_models.h"

namespace {

using Keys = std::vector<std::vector<std::string>>;

Keys KeysOf(const KZ_Matrix& m) {
    Keys out;
    for (const auto& e : m.Elements()) out.push_back(e.key);
    return out;
}

void Fill(KZ_STRINGSET& s, const char* literal) { s.attr(KZ_Attr::VALUE) = KZ_StrSetValue(literal); }

TEST(Arrays, ElementsFollowTheIndexSet) {
    toy::VarArray x;
    x.SetName("X");
    KZ_STRINGSET set(true);
    Fill(set, "A\"B\"");
    const unsigned long version = KZ_Matrix::StructureVersion();
    x.SetDim(set);
    EXPECT_EQ(KeysOf(x), (Keys{{"A"}, {"B"}}));
    EXPECT_GT(KZ_Matrix::StructureVersion(), version);
    ASSERT_TRUE(x("b"));  // keys ignore case
    EXPECT_EQ(x("b")->Name(), "X(B)");
    EXPECT_EQ(x("b")->Parent(), &x);
    EXPECT_EQ(x("C"), nullptr);
    EXPECT_EQ(x(nullptr), nullptr);

    KZ_REALVARIABLE* b = x("B");
    const unsigned long sized = KZ_Matrix::StructureVersion();
    x.SetDim(set);  // the same set: nothing made, nothing dropped
    EXPECT_EQ(KZ_Matrix::StructureVersion(), sized);

    const host::AllocStats before = host::allocStats();
    set.attr(KZ_Attr::VALUE) = KZ_StrSetValue("C\"B\"");
    x.SetDim(set);
    EXPECT_EQ(KeysOf(x), (Keys{{"C"}, {"B"}}));  // A dropped, C made, in the set's order
    EXPECT_EQ(x("B"), b);                         // kept elements stay the same objects
    EXPECT_EQ(x("A"), nullptr);
    EXPECT_EQ(host::allocStats().frees - before.frees, 1u);

    set.attr(KZ_Attr::VALUE) = KZ_StrSetValue(nullptr);
    x.SetDim(set);
    EXPECT_EQ(x.Size(), 0u);
}

class VarArraySI : public KZ_BASE_SI {
public:
    KZ_Type* NewElement() override { return new KZ_REALVARIABLE(true); }
};

class VarArraySS : public KZ_BASE_SS {
public:
    KZ_Type* NewElement() override { return new KZ_REALVARIABLE(true); }
};

TEST(Arrays, TwoIndexArraysRunTheLastIndexFastest) {
    VarArraySI k;
    k.SetName("K");
    KZ_STRINGSET comps(true);
    Fill(comps, "A\"B\"");
    KZ_INTEGERSET stages;
    stages.attr(KZ_Attr::VALUE) = KZ_IntSetValue(1, 2);
    k.SetDim(comps, stages);
    EXPECT_EQ(KeysOf(k), (Keys{{"A", "1"}, {"A", "2"}, {"B", "1"}, {"B", "2"}}));
    ASSERT_TRUE(k.Find("b", 2));
    EXPECT_EQ(k.Find("b", 2)->Name(), "K(B,2)");
    EXPECT_EQ(k.Find("B", 3), nullptr);
}

// Keys are indexed by their folded parts: a member spelt in another case is
// the same element (kept, under its first spelling), and parts do not run
// into each other ("AB","1" is no "A","B1").
TEST(Arrays, KeysCompareByPartIgnoringCase) {
    VarArraySS k;
    k.SetName("K");
    KZ_STRINGSET rows(true), columns(true);
    Fill(rows, "A\"AB\"");
    Fill(columns, "B1\"1\"");
    k.SetDim(rows, columns);
    ASSERT_EQ(k.Size(), 4u);
    KZ_Type* ab1 = k.Find("ab", "1");
    ASSERT_TRUE(ab1);
    EXPECT_EQ(ab1->Name(), "K(AB,1)");
    EXPECT_EQ(k.Find("a", "b1")->Name(), "K(A,B1)");
    EXPECT_EQ(k.Find("A", "B"), nullptr);

    const unsigned long version = KZ_Matrix::StructureVersion();
    Fill(rows, "ab\"a\"");  // the same members, respelt and reordered
    k.SetDim(rows, columns);
    EXPECT_EQ(KZ_Matrix::StructureVersion(), version);
    EXPECT_EQ(KeysOf(k), (Keys{{"AB", "B1"}, {"AB", "1"}, {"A", "B1"}, {"A", "1"}}));
    EXPECT_EQ(k.Find("AB", "1"), ab1);
}

TEST(Arrays, ElementWithoutMemoryStaysMissingUntilTheNextSizing) {
    toy::VarArray x;
    KZ_STRINGSET set(true);
    Fill(set, "A\"B\"");
    host::injectAllocFailure(1, 1);  // A is made, B is refused
    x.SetDim(set);
    host::injectAllocFailure(0, 0);
    EXPECT_TRUE(x("A"));
    EXPECT_EQ(x("B"), nullptr);
    x.SetDim(set);
    EXPECT_TRUE(x("B"));
    EXPECT_EQ(KeysOf(x), (Keys{{"A"}, {"B"}}));
}

// Counts its constructions, to show that none runs without memory.
struct Counted : KZ_PtrVectorObject {
    Counted() { ++made; }
    ~Counted() override { ++destroyed; }
    static inline int made = 0, destroyed = 0;
};

TEST(Allocator, CountsAndInjectedFailures) {
    const host::AllocStats start = host::allocStats();
    const int made = Counted::made;
    void* block = MyAllocate(24);
    ASSERT_TRUE(block);
    MyFree(block);
    MyFree(nullptr);  // not a release
    host::AllocStats now = host::allocStats();
    EXPECT_EQ(now.allocations - start.allocations, 1u);
    EXPECT_EQ(now.frees - start.frees, 1u);

    host::injectAllocFailure(1, 2);  // one success, two refusals, then normal again
    void* first = MyAllocate(8);
    void* second = MyAllocate(8);
    Counted* third = new Counted;
    void* fourth = MyAllocate(8);
    EXPECT_TRUE(first);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(third, nullptr);
    EXPECT_EQ(Counted::made, made);  // no constructor on null
    EXPECT_TRUE(fourth);
    MyFree(first);
    MyFree(fourth);
    now = host::allocStats();
    EXPECT_EQ(now.refused - start.refused, 2u);
    EXPECT_EQ(now.allocations - start.allocations, 3u);
    EXPECT_EQ(now.frees - start.frees, 3u);
}

TEST(Allocator, ReferencesAndDeletingDestructor) {
    const host::AllocStats start = host::allocStats();
    const int destroyed = Counted::destroyed;
    Counted* c = new Counted;
    ASSERT_TRUE(c);
    EXPECT_EQ(c->AddRef(), 1);
    EXPECT_EQ(c->AddRef(), 2);
    EXPECT_EQ(c->Release(), 1);
    EXPECT_EQ(Counted::destroyed, destroyed);
    EXPECT_EQ(c->Release(), 0);
    EXPECT_EQ(Counted::destroyed, destroyed + 1);
    EXPECT_EQ(host::allocStats().frees - start.frees, 1u);

    alignas(Counted) unsigned char room[sizeof(Counted)];
    Counted* placed = new (room) Counted;
    EXPECT_EQ(placed->DeletingDestructor(0), static_cast<void*>(room));  // runs the destructor, frees nothing
    EXPECT_EQ(Counted::destroyed, destroyed + 2);
    Counted* heap = new Counted;
    ASSERT_TRUE(heap);
    heap->DeletingDestructor(1);
    EXPECT_EQ(Counted::destroyed, destroyed + 3);
    EXPECT_EQ(host::allocStats().frees - start.frees, 2u);
}

}  // namespace
