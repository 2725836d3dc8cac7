/*
 * Checks the option and real parameter types, first against the rows of typetest::ParameterRows
 * and then type by type with expected values written out. For a row, the type and its host base
 * are both built and asked for their defaults; each answer must match the row's cell, or be the
 * base's very same pointer where the row leaves it to the host. The cells run in the order valid
 * list, value, lower bound, upper bound, description. The hand-written tests cover what the rows
 * cannot show, such as member order after parsing and the sharing of one list between objects.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tests/types/type_table.h"
#include "types/parameter_types.h"

namespace {

using namespace typetest;

// Returns a copy in stored order, so the members of a temporary set value can be kept after it is
// gone.
std::vector<std::string> Members(const TWValue& set) { return set.Members(); }

TEST(ParameterTypes, TableHasSixteenOptionAndTwoRealParameterTypes) {
    const auto& rows = typetest::ParameterRows();
    EXPECT_EQ(rows.size(), 18u);
    int options = 0, reals = 0, optionValues = 0;
    for (const auto& row : rows) {
        if (row.base == "STRINGPARAMETER") {
            ++options;
            // Counts the options with a default value of their own. KZ_COMPONENTS and
            // KZ_SOLVENTTYPE_ORVALEN leave theirs to the host, hence 14 of 16.
            if (row.defines[1] == "V") ++optionValues;
        } else if (row.base == "REALPARAMETER") {
            ++reals;
        }
    }
    // 16 and 2 add up to the 18 rows, so no row has a third kind of base.
    EXPECT_EQ(options, 16);
    EXPECT_EQ(reals, 2);
    EXPECT_EQ(optionValues, 14);
}

// Every row: valid list, value, bounds and description as its cells say;
// what the row leaves to the host is the host base's answer.
TEST(ParameterTypes, EveryRowAnswersItsCells) {
    for (const auto& row : typetest::ParameterRows()) {
        SCOPED_TRACE(row.type);
        const auto object = row.make(true);
        const auto base = row.makeBase();
        const Answers a = Ask(*object);
        const Answers b = Ask(*base);

        if (row.defines[0] == "S") {
            // A failed ASSERT leaves the whole test, not just this row; it is used where the next
            // lines dereference the pointer.
            ASSERT_NE(a.valid, nullptr);
            EXPECT_TRUE(a.valid->IsSet());
            // The cell is parsed by KZ_StrSetValue, so this compares contents only. The next check
            // asks the same of the VALID attribute, which a built object must already carry.
            EXPECT_EQ(Members(*a.valid), Members(KZ_StrSetValue(std::get<const char*>(row.cells[0]))));
            EXPECT_EQ(Members(object->attr(KZ_Attr::VALID)), Members(*a.valid));
        } else {
            // Compares pointers: the type must hand out the host's own object, not an equal copy.
            EXPECT_EQ(a.valid, b.valid);
        }

        // Three cases: no value of its own, a real number, or a text. The double has to be tested
        // for before the text is read, because std::get throws when the variant holds the other
        // type.
        if (row.defines[1] == "_") {
            EXPECT_EQ(a.value, b.value);
        } else if (std::holds_alternative<double>(row.cells[1])) {
            ASSERT_NE(a.value, nullptr);
            EXPECT_EQ(a.value->kind(), TWValue::Kind::Real);
            EXPECT_EQ(a.value->Real(), std::get<double>(row.cells[1]));
        } else {
            ASSERT_NE(a.value, nullptr);
            EXPECT_EQ(a.value->kind(), TWValue::Kind::String);
            EXPECT_STREQ(a.value->String(), std::get<const char*>(row.cells[1]));
            EXPECT_STREQ(object->fv().String(), std::get<const char*>(row.cells[1]));
        }

        const KZ_Value* bounds[] = {a.lower, a.upper};
        const KZ_Value* baseBounds[] = {b.lower, b.upper};
        for (int i = 0; i < 2; ++i) {
            // Cell 2 is the lower bound and cell 3 the upper, in step with the order of the two
            // arrays above.
            const Cell& cell = row.cells[static_cast<std::size_t>(2 + i)];
            if (IsHost(cell)) {
                EXPECT_EQ(bounds[i], baseBounds[i]);
            } else {
                ASSERT_NE(bounds[i], nullptr);
                EXPECT_EQ(bounds[i]->Real(), std::get<double>(cell));
            }
        }

        if (IsHost(row.cells[4])) {
            EXPECT_EQ(a.description, b.description);
        } else {
            EXPECT_STREQ(a.description, std::get<const char*>(row.cells[4]));
        }
        // None of the parameter types has a unit or a quantity, so null is expected for each row
        // without looking at a cell.
        EXPECT_EQ(a.unit, nullptr);
        EXPECT_EQ(a.quantity, nullptr);

        EXPECT_EQ(a.initCount, 1);
        // The constructor flag decides: true initialises exactly once, false not at all.
        EXPECT_EQ(row.make(false)->InitializeCount(), 0);
    }
}

// Valid lists are stored in ascending byte order, each member once.
TEST(ParameterTypes, ValidListsAreInAscendingByteOrder) {
    for (const auto& row : typetest::ParameterRows()) {
        if (row.defines[0] != "S") continue;
        SCOPED_TRACE(row.type);
        const auto members = Members(KZ_StrSetValue(std::get<const char*>(row.cells[0])));
        // Starting at 1 lets empty and one-member lists pass. The comparison is strict, so a
        // repeated member fails as well as a misplaced one.
        for (std::size_t i = 1; i < members.size(); ++i)
            EXPECT_LT(std::strcmp(members[i - 1].c_str(), members[i].c_str()), 0) << members[i];
    }
}

TEST(ParameterTypes, FeedSpecDefaultsToOneSpace) {
    const KZ_FEEDSPECTYPE_ORVALEN feed(true);
    ASSERT_NE(feed.KZ_DefaultVALUE(), nullptr);
    // The single space is a real member of the valid list, and the first in byte order, so the
    // default is a permitted choice and differs from an empty string.
    EXPECT_STREQ(feed.KZ_DefaultVALUE()->String(), " ");
    EXPECT_STREQ(feed.fv().String(), " ");
    const std::vector<std::string> expected{" ", "PV", "PVm", "TP", "TV", "TVm"};
    EXPECT_EQ(Members(*feed.KZ_DefaultVALID()), expected);
}

TEST(ParameterTypes, YesNoListAndDefault) {
    const KZ_YESNO yesno(true);
    EXPECT_EQ(Members(*yesno.KZ_DefaultVALID()), (std::vector<std::string>{"No", "Yes"}));
    EXPECT_STREQ(yesno.KZ_DefaultVALUE()->String(), "Yes");
    // An escaped quote is one character: 2 for No, 3 for Yes and one quote after each make 7.
    EXPECT_EQ(std::strlen("No\"Yes\""), 7u);
}

TEST(ParameterTypes, PhaseListsKeepByteOrder) {
    const KZ_PROPPHASETYPE_STRMSENSOR phase(true);
    EXPECT_EQ(Members(*phase.KZ_DefaultVALID()),
              (std::vector<std::string>{"1st liquid", "2nd liquid", "Liquid", "Total", "Vapor"}));
    const KZ_VALIDFWPHASETYPE valid(true);
    const auto m = Members(*valid.KZ_DefaultVALID());
    ASSERT_EQ(m.size(), 7u);
    // "Vapor-Liquid" at index 3 is a prefix of the next two and so comes before them; then F sorts
    // before L, and "Vapor-Only" is last because O follows L.
    EXPECT_EQ(m[4], "Vapor-Liquid-FreeWater");
    EXPECT_EQ(m[5], "Vapor-Liquid-Liquid");
    EXPECT_EQ(m[6], "Vapor-Only");
    EXPECT_STREQ(valid.KZ_DefaultVALUE()->String(), "Vapor-Liquid");
}

TEST(ParameterTypes, ComponentsAndSolventHaveEmptyListsAndTheHostsValue) {
    const KZ_COMPONENTS components(true);
    const KZ_SOLVENTTYPE_ORVALEN solvent(true);
    const KZ_STRINGPARAMETER host(true);
    for (const KZ_STRINGPARAMETER* p : {static_cast<const KZ_STRINGPARAMETER*>(&components),
                                        static_cast<const KZ_STRINGPARAMETER*>(&solvent)}) {
        // An empty list is still a set object of size 0, whereas the missing default value is a
        // null pointer and fv() then equals that of a plain host parameter.
        ASSERT_NE(p->KZ_DefaultVALID(), nullptr);
        EXPECT_TRUE(p->KZ_DefaultVALID()->IsSet());
        EXPECT_EQ(p->KZ_DefaultVALID()->SetSize(), 0);
        EXPECT_EQ(p->KZ_DefaultVALUE(), nullptr);
        EXPECT_TRUE(p->fv() == host.fv());
    }
    // Both lists are empty, yet each type keeps its own object.
    EXPECT_NE(components.KZ_DefaultVALID(), solvent.KZ_DefaultVALID());
}

TEST(ParameterTypes, RealParameterDescriptionsAndDefaultsWithinBounds) {
    const KZ_TIMESCALERPARAMETER scaler(true);
    const KZ_FLASHSMOOTHTOL tol(true);
    const KZ_REALPARAMETER host(true);
    EXPECT_STREQ(scaler.KZ_DefaultDESCRIPTION(), "Seconds per model time unit");
    // Pointer equality on purpose: KZ_FLASHSMOOTHTOL defines no description, so the host's own
    // text must come back.
    EXPECT_EQ(tol.KZ_DefaultDESCRIPTION(), host.KZ_DefaultDESCRIPTION());
    EXPECT_EQ(scaler.fv().Real(), 3600.0);
    EXPECT_EQ(scaler.attr(KZ_Attr::LOWER).Real(), 1e-09);
    EXPECT_EQ(scaler.attr(KZ_Attr::UPPER).Real(), 1e+09);
    EXPECT_EQ(tol.fv().Real(), 1e-06);
    EXPECT_EQ(tol.attr(KZ_Attr::LOWER).Real(), 0.0);
    EXPECT_EQ(tol.attr(KZ_Attr::UPPER).Real(), 0.1);
    // The bounds themselves are allowed: 1e-09 <= 3600 <= 1e+09 for the scaler and 0 <= 1e-06 <=
    // 0.1 for the tolerance.
    for (const KZ_VarParam* p : {static_cast<const KZ_VarParam*>(&scaler), static_cast<const KZ_VarParam*>(&tol)}) {
        EXPECT_GE(p->fv().Real(), p->attr(KZ_Attr::LOWER).Real());
        EXPECT_LE(p->fv().Real(), p->attr(KZ_Attr::UPPER).Real());
    }
}

TEST(ParameterTypes, AllOptionsOfATypeShareOneValidList) {
    // b is built without initialisation and still answers with the same objects, since these
    // defaults belong to the type and not to the instance.
    KZ_ONOFF a(true), b(false);
    EXPECT_EQ(a.KZ_DefaultVALID(), b.KZ_DefaultVALID());
    EXPECT_EQ(a.KZ_DefaultVALUE(), b.KZ_DefaultVALUE());
    EXPECT_EQ(&*a, &a);
    static_assert(std::is_same_v<decltype(*a), KZ_ONOFF&>);
}

// The valid list is two statics (the set and the value built from it); many
// threads asking first at once all get the one value.
TEST(ParameterTypes, ConcurrentFirstCallsOfTheValidListBuildOneObject) {
    const auto seen = typetest::AskAtOnce<KZ_PASSTHROUGHVAL_ORVALEN>(
        [](const KZ_PASSTHROUGHVAL_ORVALEN& p) { return p.KZ_DefaultVALID(); });
    // Compares addresses, so two lists with equal members would still fail.
    for (const KZ_Value* v : seen) EXPECT_EQ(v, seen[0]);
    EXPECT_EQ(Members(*seen[0]), (std::vector<std::string>{"Cut", "Normal", "Tear_ForwardP", "Tear_ReverseP"}));
}

}  // namespace
