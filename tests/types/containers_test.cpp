/*
 * Exercises the typed arrays, externals and globals through real objects built on the host's
 * allocator. Some tests call NewElement or NewGlobal directly, own the result and give it back
 * with DeletingDestructor(1); others let SetDim or AddProperty build the objects and then look
 * them up by index tuple or through ptr(). Injected refusals, globals and logs are shared by the
 * whole process, so the fixture clears them after each test, while allocation counters are read as
 * differences from a snapshot. The small classes at the top make constructor calls and link
 * resolution visible to the tests.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "frame/skeleton.h"
#include "host/ruvuvu/alloc.h"
#include "host/ruvuvu/record.h"
#include "types/containers.h"
#include "types/types.h"

namespace {

// An element class that counts its constructions.
struct CountedVariable : KZ_REALVARIABLE {
    // Goes up with each construction and is not lowered by destruction, so a test sets it to zero
    // just before the calls it measures.
    static inline int built = 0;
    explicit CountedVariable(bool init) : KZ_REALVARIABLE(init) { ++built; }
};

// A model element: records how it was built.
class ProbeModel : public KZ_Generated<ProbeModel, KZ_GENERICMODEL> {
public:
    ProbeModel(bool construct, KZ_Container* container) : KZ_Generated(construct, container) {
        lastConstruct = construct;
        // Finish runs in the constructor body, after the member initialisers, so X is already a
        // built object. In the base class constructor it would be too early, because X would not
        // exist yet.
        Finish(construct, container);
    }
    static const char* TypeNameText() { return "Model PROBE\tV12"; }
    template <class V>
    void VisitMembers(V&& declare) {
        declare(X, "X");
    }
    KZ_FRACTION X{true};
    // One flag for all instances, overwritten by each construction. The test clears it first, so a
    // true value afterwards can only come from the element NewElement built.
    static inline bool lastConstruct = false;
};

// A model holding a temperature, and one linking to it by name.
class Inner : public KZ_Generated<Inner, KZ_GENERICMODEL> {
public:
    Inner() : KZ_Generated(true, nullptr) { Finish(true, nullptr); }
    static const char* TypeNameText() { return "Model INNER\tV12"; }
    template <class V>
    void VisitMembers(V&& declare) {
        // This name is the link: the external finds the member declared under the same name in the
        // parent model, here the "T" of Outer. Changing one of the two names alone would leave
        // ptr() null.
        declare(T, "T");
    }
    KZ_External<KZ_TEMPERATURE> T;
};
class Outer : public KZ_Generated<Outer, KZ_GENERICMODEL> {
public:
    Outer() : KZ_Generated(true, nullptr) { Finish(true, nullptr); }
    static const char* TypeNameText() { return "Model OUTER\tV12"; }
    template <class V>
    void VisitMembers(V&& declare) {
        declare(T, "T");
    }
    KZ_TEMPERATURE T{true};
};

// TearDown also runs when an ASSERT has ended the test body early, so a refusal left pending
// cannot reach the next test.
class Containers : public ::testing::Test {
protected:
    void TearDown() override {
        // The first argument is how many allocations still succeed, the second how many after
        // those are refused; (0, 0) refuses none.
        host::injectAllocFailure(0, 0);
        host::resetGlobals();
        host::clearLogs();
    }
};

// Each member in the literal is followed by one double quote, so A"B"C" gives the three members A,
// B and C.
void Fill(KZ_Set& set, const char* literal) { set.attr(KZ_Attr::VALUE) = KZ_StrSetValue(literal); }
// Both ends belong to the set: 1 and 2 give the two members 1 and 2.
void FillInts(KZ_Set& set, int first, int last) { set.attr(KZ_Attr::VALUE) = KZ_IntSetValue(first, last); }

TEST_F(Containers, NewElementBuildsAnInitialisedElementWithoutAReference) {
    KZ_ARRAY_S<KZ_MOLEFRACTION> z;
    KZ_Type* first = z.NewElement();
    KZ_Type* second = z.NewElement();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    auto* mole = dynamic_cast<KZ_MOLEFRACTION*>(first);
    ASSERT_NE(mole, nullptr);
    EXPECT_EQ(mole->InitializeCount(), 1);
    EXPECT_EQ(mole->fv().Real(), 0.5);
    EXPECT_EQ(mole->Unit(), "kmol/kmol");
    EXPECT_EQ(first->RefCount(), 0);
    // No array holds these elements and their reference count is 0, so the test must destroy them
    // itself.
    first->DeletingDestructor(1);
    second->DeletingDestructor(1);
}

// Each template builds its element class, host parameter classes included.
TEST_F(Containers, EveryArrayTemplateBuildsItsElementClass) {
    struct Case {
        const char* name;
        std::function<KZ_Type*()> make;
        // NewElement returns a plain KZ_Type pointer for each template, so only a dynamic cast can
        // tell which element class was built.
        std::function<bool(KZ_Type*)> isElement;
    };
    KZ_ARRAY_I<KZ_POS_LARGE> i;
    KZ_ARRAY_S<KZ_REALPARAMETER> s;
    KZ_ARRAY_SI<KZ_FLOW_MOL> si;
    KZ_ARRAY_IS<KZ_POLATTRIBUTES> is;
    KZ_ARRAY_SS<KZ_POLATTRIBUTES> ss;
    KZ_ARRAY_SIS<KZ_POLATTRIBUTES> sis;
    KZ_ARRAY_I<KZ_INTEGERPARAMETER> ints;
    // The lambdas capture the arrays by reference, so the arrays must be declared before the table
    // and outlive it.
    const Case cases[] = {
        {"I", [&] { return i.NewElement(); }, [](KZ_Type* e) { return dynamic_cast<KZ_POS_LARGE*>(e) != nullptr; }},
        {"S", [&] { return s.NewElement(); }, [](KZ_Type* e) { return dynamic_cast<KZ_REALPARAMETER*>(e) != nullptr; }},
        {"SI", [&] { return si.NewElement(); }, [](KZ_Type* e) { return dynamic_cast<KZ_FLOW_MOL*>(e) != nullptr; }},
        {"IS", [&] { return is.NewElement(); }, [](KZ_Type* e) { return dynamic_cast<KZ_POLATTRIBUTES*>(e) != nullptr; }},
        {"SS", [&] { return ss.NewElement(); }, [](KZ_Type* e) { return dynamic_cast<KZ_POLATTRIBUTES*>(e) != nullptr; }},
        {"SIS", [&] { return sis.NewElement(); }, [](KZ_Type* e) { return dynamic_cast<KZ_POLATTRIBUTES*>(e) != nullptr; }},
        {"I<INTEGERPARAMETER>", [&] { return ints.NewElement(); },
         [](KZ_Type* e) { return dynamic_cast<KZ_INTEGERPARAMETER*>(e) != nullptr; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KZ_Type* e = c.make();
        ASSERT_NE(e, nullptr);
        EXPECT_TRUE(c.isElement(e));
        // This cast is not checked at run time: a row whose element class does not derive from
        // KZ_VarParam would be undefined behaviour here.
        EXPECT_EQ(static_cast<KZ_VarParam*>(e)->InitializeCount(), 1);
        // Taken after the element is built, so the difference shows the deletion alone: exactly
        // one block goes back to the host.
        const auto before = host::allocStats();
        e->DeletingDestructor(1);
        EXPECT_EQ(host::allocStats().frees - before.frees, 1u);
    }
}

TEST_F(Containers, ModelElementsAreBuiltWithConstructAndNoContainer) {
    KZ_ARRAY_I<ProbeModel> models;
    ProbeModel::lastConstruct = false;
    KZ_Type* e = models.NewElement();
    ASSERT_NE(e, nullptr);
    auto* model = dynamic_cast<ProbeModel*>(e);
    ASSERT_NE(model, nullptr);
    EXPECT_TRUE(ProbeModel::lastConstruct);
    // The member is declared and has its parent as soon as NewElement returns, with no further
    // call on the model.
    EXPECT_TRUE(model->X.IsDeclared());
    EXPECT_EQ(model->X.Parent(), model);
    EXPECT_EQ(model->m_container, nullptr);
    EXPECT_EQ(model->RefCount(), 0);
    e->DeletingDestructor(1);
}

// Without memory: null, and no constructor runs.
TEST_F(Containers, NewElementAndNewGlobalWithoutMemoryBuildNothing) {
    KZ_ARRAY_S<CountedVariable> array;
    KZ_Global<CountedVariable> global;
    // Reset after the array and the global exist, so only elements built by the two calls below
    // would count.
    CountedVariable::built = 0;
    const auto before = host::allocStats();

    // One refusal for each of the two calls. The refused counter rises by 2 while the allocations
    // counter stands still, so a refused request is not counted as an allocation.
    host::injectAllocFailure(0, 2);
    EXPECT_EQ(array.NewElement(), nullptr);
    EXPECT_EQ(global.NewGlobal(), nullptr);

    EXPECT_EQ(CountedVariable::built, 0);
    EXPECT_EQ(host::allocStats().refused - before.refused, 2u);
    EXPECT_EQ(host::allocStats().allocations, before.allocations);
}

// Sizing with one allocation refused leaves that element missing; lookups
// of it answer null.
TEST_F(Containers, SizingWithoutMemoryLeavesTheElementMissing) {
    KZ_STRINGSET names(true);
    Fill(names, "A\"B\"C\"");
    KZ_ARRAY_S<KZ_MOLEFRACTION> z;
    // Set after the names are filled, so that filling cannot use it up. A takes the one allocation
    // let through, B meets the refusal, and C succeeds again, which shows that SetDim carries on
    // past a failed element.
    host::injectAllocFailure(1, 1);
    z.SetDim(names);
    EXPECT_NE(z("A"), nullptr);
    EXPECT_EQ(z("B"), nullptr);
    EXPECT_NE(z("C"), nullptr);
}

TEST_F(Containers, ElementAccessPassesTheIndexTupleInOrder) {
    KZ_STRINGSET segs(true), atts(true);
    KZ_INTEGERSET sites;
    Fill(segs, "A\"B\"");
    Fill(atts, "x\"y\"");
    FillInts(sites, 1, 2);

    KZ_ARRAY_I<KZ_POS_LARGE> i;
    KZ_ARRAY_S<KZ_POLATTRIBUTES> s;
    KZ_ARRAY_SI<KZ_FLOW_MOL> si;
    KZ_ARRAY_IS<KZ_POLATTRIBUTES> is;
    KZ_ARRAY_SS<KZ_POLATTRIBUTES> ss;
    KZ_ARRAY_SIS<KZ_POLATTRIBUTES> sis;
    i.SetDim(sites);
    s.SetDim(atts);
    si.SetDim(segs, sites);
    is.SetDim(sites, atts);
    ss.SetDim(segs, atts);
    sis.SetDim(segs, sites, atts);

    struct Case {
        const char* expected;
        KZ_Type* found;
    };
    // An element's name is its index tuple in declaration order, so an index passed in the wrong
    // position would give another name or no element at all.
    const Case cases[] = {
        {"(2)", i(2)},
        {"(y)", s("y")},
        {"(B,1)", si("B", 1)},
        {"(2,x)", is(2, "x")},
        {"(A,y)", ss("A", "y")},
        {"(B,2,x)", sis("B", 2, "x")},
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.found, nullptr) << c.expected;
        EXPECT_EQ(c.found->Name(), c.expected);
    }
    // Tuples outside the index sets have no element.
    EXPECT_EQ(i(3), nullptr);
    // A null string index is answered like an unknown member, with null.
    EXPECT_EQ(s(nullptr), nullptr);
    EXPECT_EQ(si("C", 1), nullptr);
    // "A" is a member of segs but not of atts: each index is looked up in the set of its own
    // position.
    EXPECT_EQ(is(1, "A"), nullptr);
    EXPECT_EQ(sis("B", 3, "x"), nullptr);
    // Two segments, two sites and two attributes make 2 x 2 x 2 = 8 elements, and the failed
    // lookup above has not added one.
    EXPECT_EQ(sis.Size(), 8u);
}

TEST_F(Containers, TypedAccessOfAnArrayIsTheArrayItself) {
    KZ_ARRAY_SIS<KZ_POLATTRIBUTES> sis;
    static_assert(std::is_same_v<decltype(*sis), KZ_ARRAY_SIS<KZ_POLATTRIBUTES>&>);
    // The second template argument defaults to the element class, so both spellings name one type.
    static_assert(std::is_same_v<KZ_ARRAY_S<KZ_MOLEFRACTION>, KZ_ARRAY_S<KZ_MOLEFRACTION, KZ_MOLEFRACTION>>);
    EXPECT_EQ(&*sis, &sis);
}

TEST_F(Containers, ExternalsNameTheLinkedClassesContainerId) {
    // Variable types answer with the id of their host base, whatever the derived class, and arrays
    // answer with that of KZ_Matrix. A string parameter has no such id, so its null is compared as
    // a pointer and not as text.
    EXPECT_STREQ(KZ_External<KZ_TEMPERATURE>().LinkedContainerId(), KZ_REALVARIABLE::KZ_ContainerId());
    EXPECT_STREQ(KZ_External<KZ_FLOW_MOL_REV>().LinkedContainerId(), KZ_REALVARIABLE::KZ_ContainerId());
    EXPECT_STREQ(KZ_External<KZ_ARRAY_S<KZ_MOLWEIGHT>>().LinkedContainerId(), KZ_Matrix::KZ_ContainerId());
    EXPECT_EQ(KZ_External<KZ_STRINGPARAMETER>().LinkedContainerId(), nullptr);
}

TEST_F(Containers, ExternalFollowsItsLinkAndAnswersNullWhenUnresolved) {
    KZ_External<KZ_TEMPERATURE> t;
    EXPECT_EQ(t.ptr(), nullptr);
    KZ_TEMPERATURE target(true);
    t.LinkTo(&target);
    EXPECT_EQ(t.ptr(), &target);
    EXPECT_EQ(&*t, &target);

    // A link to an object of another class is no link.
    KZ_PRESSURE pressure(true);
    KZ_External<KZ_TEMPERATURE> wrong;
    // Both classes derive from KZ_REALVARIABLE, so a check of the common base would accept this
    // link; ptr() has to check for the external's own class.
    wrong.LinkTo(&pressure);
    EXPECT_EQ(wrong.ptr(), nullptr);
}

// The external resolves to the member of its name in the model that holds
// the model declaring it.
TEST_F(Containers, ExternalResolvesTheSameNamedMemberOfTheContainingModel) {
    Outer outer;
    Inner inner;
    EXPECT_EQ(inner.T.ptr(), nullptr);  // standalone: no containing model
    Inner nested;
    // The parent is set after nested has been fully built, so the link cannot be fixed during
    // construction; it must be found afterwards.
    nested.SetParent(&outer);
    EXPECT_EQ(nested.T.ptr(), &outer.T);
}

TEST_F(Containers, NewGlobalBuildsAHostParameterThatFreesToTheHostAllocator) {
    KZ_Global<KZ_REALPARAMETER> g;
    // Taken once g exists, so the single allocation counted below is the parameter itself.
    const auto before = host::allocStats();
    KZ_Type* made = g.NewGlobal();
    ASSERT_NE(made, nullptr);
    auto* real = dynamic_cast<KZ_REALPARAMETER*>(made);
    ASSERT_NE(real, nullptr);
    EXPECT_EQ(real->InitializeCount(), 1);
    EXPECT_EQ(made->RefCount(), 0);
    made->DeletingDestructor(1);
    const auto after = host::allocStats();
    EXPECT_EQ(after.allocations - before.allocations, 1u);
    EXPECT_EQ(after.frees - before.frees, 1u);
}

// Two declarations of one name share the one global object.
TEST_F(Containers, GlobalsOfOneNameShareOneObject) {
    KZ_Global<KZ_YESNO> a, b;
    // No global of this name exists yet, so this declaration creates the object and the next one
    // finds it; globals() therefore holds one entry for two declarations.
    a.AddProperty(nullptr, "GLOBALLIQHEAD", nullptr, 0, false);
    b.AddProperty(nullptr, "GLOBALLIQHEAD", nullptr, 0, false);
    ASSERT_NE(a.ptr(), nullptr);
    EXPECT_EQ(a.ptr(), b.ptr());
    EXPECT_EQ(&*a, a.ptr());
    EXPECT_STREQ((*a).fv().String(), "Yes");
    EXPECT_EQ(host::globals().size(), 1u);
}

TEST_F(Containers, GlobalWithoutMemoryIsDeclaredButAbsent) {
    KZ_Global<KZ_REALPARAMETER> g;
    host::injectAllocFailure(0, 1);
    // The refusal hits the global's object but not its declaration, so a true IsDeclared() does
    // not promise a non-null ptr().
    g.AddProperty(nullptr, "T_MAX", nullptr, 0, false);
    EXPECT_TRUE(g.IsDeclared());
    EXPECT_EQ(g.ptr(), nullptr);
}

}  // namespace
