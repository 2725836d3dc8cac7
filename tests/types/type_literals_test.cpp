// Every type's answers against the hand-written literal tables: values, bounds, units, quantities,
// coordinates, valid lists and descriptions, and which getters the type owns. The library's own rows only
// name the classes here; every expected value comes from the literals.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tests/types/type_literals.h"
#include "tests/types/type_table.h"
#include "types/parameter_types.h"
#include "types/variable_types.h"

namespace {

using namespace orvalen::type_literals;
using typetest::Answers;
using typetest::Ask;
using typetest::Row;

// The library row that builds the class of a literal's type ("KZ_" and the row's name).
const Row* LibraryRow(const std::vector<Row>& rows, std::string_view type) {
    // The table macro stringises its names without the prefix, so it is put back before comparing:
    // a row named TEMPERATURE matches the literal KZ_TEMPERATURE. The result points into rows,
    // which callers pass as the static table, so it stays valid after the call.
    for (const Row& row : rows)
        if ("KZ_" + row.type == type) return &row;
    // Null for an unknown name; callers assert on it before they use the row.
    return nullptr;
}

// A set drops duplicates and order, so a type listed twice in the table looks the same here as one
// listed once.
std::set<std::string> LibraryTypeNames(const std::vector<Row>& rows) {
    std::set<std::string> names;
    for (const Row& row : rows) names.insert("KZ_" + row.type);
    return names;
}

// A failed ASSERT returns from this helper only, so the calling test carries on with its next
// check. The numbers are compared exactly, without tolerance.
void ExpectReal(const KZ_Value* v, double expected, const char* what) {
    ASSERT_NE(v, nullptr) << what;
    EXPECT_EQ(v->kind(), TWValue::Kind::Real) << what;
    EXPECT_EQ(v->Real(), expected) << what;
}

// The kind is checked as well as the characters, so a value of another kind that happened to give
// matching text would still fail.
void ExpectText(const KZ_Value* v, const char* expected, const char* what) {
    ASSERT_NE(v, nullptr) << what;
    EXPECT_EQ(v->kind(), TWValue::Kind::String) << what;
    EXPECT_STREQ(v->String(), expected) << what;
}

// The members of a stored set literal: each ends at its double quote.
std::vector<std::string> LiteralMembers(const char* literal) {
    std::vector<std::string> members;
    // A type without a literal list is expected to have an empty one, so it gives no members and
    // the loop never reads it.
    if (literal == kHost) return members;
    std::string member;
    for (const char* c = literal; *c; ++c) {
        // The quote closes a member rather than opening one: A"B" gives A and B, an empty literal
        // gives nothing, and two quotes in a row give an empty member.
        if (*c == '"') {
            members.push_back(member);
            member.clear();
        } else {
            member += *c;
        }
    }
    // Text left over after the last quote is reported here and left out of the result.
    EXPECT_TRUE(member.empty()) << "member without its closing quote in " << literal;
    return members;
}

// Comparing whole sets catches a type missing on either side. Parameters come from two literal
// tables but from one library table, so both are merged before comparing.
TEST(TypeLiterals, LibraryDefinesExactlyTheListedTypes) {
    std::set<std::string> variables, parameters;
    for (const auto& t : kVariableTypes) variables.insert(t.type);
    for (const auto& t : kOptionTypes) parameters.insert(t.type);
    for (const auto& t : kRealParameterTypes) parameters.insert(t.type);
    EXPECT_EQ(LibraryTypeNames(typetest::VariableRows()), variables);
    EXPECT_EQ(LibraryTypeNames(typetest::ParameterRows()), parameters);
}

TEST(TypeLiterals, VariableTypesAnswerTheirLiteralDefaults) {
    // The baseline is a plain host variable built without the init flag; only its getters and unit
    // strings are used, as the expected answers for cells left to the host.
    const KZ_REALVARIABLE host(false);
    const Answers h = Ask(host);
    for (const auto& lit : kVariableTypes) {
        SCOPED_TRACE(lit.type);
        const Row* row = LibraryRow(typetest::VariableRows(), lit.type);
        ASSERT_NE(row, nullptr);
        // The row stores its base without the prefix while the literal spells the full class name.
        EXPECT_EQ("KZ_" + row->base, lit.base);
        const auto object = row->make(true);
        const Answers a = Ask(*object);

        ExpectReal(a.value, lit.value, "value");
        ExpectReal(a.lower, lit.lower, "lower");
        ExpectReal(a.upper, lit.upper, "upper");
        if (lit.unit == kHost) {
            // These compare addresses, not contents: the type must hand back the same pointer as
            // the host class.
            EXPECT_EQ(a.unit, h.unit);
            EXPECT_EQ(a.quantity, h.quantity);
        } else {
            ExpectText(a.unit, lit.unit, "unit");
            ExpectText(a.quantity, lit.quantity, "quantity");
        }
        // Column and row fall back to the host separately, so a literal may fix one of them and
        // leave the other.
        EXPECT_EQ(a.col, lit.column == kHostCoordinate ? h.col : lit.column);
        EXPECT_EQ(a.row, lit.row == kHostCoordinate ? h.row : lit.row);
        EXPECT_EQ(a.description, h.description);

        // What the host copies into a variable built with the construct flag.
        EXPECT_EQ(object->fv().Real(), lit.value);
        // The getters were checked above; these read the copies held by the object, so a default
        // that is right but was never copied in fails here.
        EXPECT_EQ(object->attr(KZ_Attr::LOWER).Real(), lit.lower);
        EXPECT_EQ(object->attr(KZ_Attr::UPPER).Real(), lit.upper);
        EXPECT_EQ(object->Unit(), lit.unit == kHost ? host.Unit() : lit.unit);
        EXPECT_EQ(object->Quantity(), lit.quantity == kHost ? host.Quantity() : lit.quantity);
    }
}

// A getter the type defines answers with an object of its own; one it does not is its base's very object.
TEST(TypeLiterals, VariableTypesOwnExactlyTheGettersTheyDefine) {
    for (const auto& lit : kVariableTypes) {
        SCOPED_TRACE(lit.type);
        const Row* row = LibraryRow(typetest::VariableRows(), lit.type);
        ASSERT_NE(row, nullptr);
        // Both objects are temporaries and are gone after their statements. The loop below only
        // compares the addresses they answered and never reads through them.
        const Answers a = Ask(*row->make(true));
        const Answers b = Ask(*row->makeBase());
        const std::string_view defines = lit.defines;
        // Q stands for two getters, because unit and quantity are defined together. A type whose
        // letters are VQ must own its value, unit and quantity and share its lower and upper
        // bounds with its base.
        const struct {
            char letter;
            const KZ_Value *own, *base;
        } getters[] = {{'V', a.value, b.value},
                       {'L', a.lower, b.lower},
                       {'U', a.upper, b.upper},
                       {'Q', a.unit, b.unit},
                       {'Q', a.quantity, b.quantity}};
        for (const auto& g : getters) {
            if (defines.find(g.letter) != std::string_view::npos)
                EXPECT_NE(g.own, g.base) << g.letter << " is the type's own";
            else
                EXPECT_EQ(g.own, g.base) << g.letter << " is the base's";
        }
    }
}

TEST(TypeLiterals, OptionTypesAnswerTheirLiteralListsAndDefaults) {
    // Option types add only a list and perhaps a default value; bounds, unit and description must
    // be the host parameter's own pointers, checked at the end of the loop.
    const KZ_STRINGPARAMETER host(false);
    const Answers h = Ask(host);
    for (const auto& lit : kOptionTypes) {
        SCOPED_TRACE(lit.type);
        const Row* row = LibraryRow(typetest::ParameterRows(), lit.type);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->base, "STRINGPARAMETER");
        const auto object = row->make(true);
        const Answers a = Ask(*object);

        // Every option type has a list of its own, empty where the literal is absent.
        ASSERT_NE(a.valid, nullptr);
        EXPECT_TRUE(a.valid->IsSet());
        EXPECT_EQ(a.valid->Members(), LiteralMembers(lit.valid));
        // The same list is expected twice, from the getter and from the attribute copied into the
        // object. Order counts, since vectors are compared.
        EXPECT_EQ(object->attr(KZ_Attr::VALID).Members(), LiteralMembers(lit.valid));
        if (lit.value == kHost) {
            EXPECT_EQ(a.value, h.value);
            // A fresh parameter is built with the init flag set, as object was; host was built
            // without it and so is no match for an initialised value.
            EXPECT_TRUE(object->fv() == KZ_STRINGPARAMETER(true).fv());
        } else {
            ExpectText(a.value, lit.value, "value");
            EXPECT_STREQ(object->fv().String(), lit.value);
        }
        EXPECT_EQ(a.lower, h.lower);
        EXPECT_EQ(a.upper, h.upper);
        EXPECT_EQ(a.description, h.description);
        EXPECT_EQ(a.unit, h.unit);
    }
}

TEST(TypeLiterals, RealParameterTypesAnswerTheirLiteralDefaults) {
    const KZ_REALPARAMETER host(false);
    const Answers h = Ask(host);
    for (const auto& lit : kRealParameterTypes) {
        SCOPED_TRACE(lit.type);
        const Row* row = LibraryRow(typetest::ParameterRows(), lit.type);
        ASSERT_NE(row, nullptr);
        // Real parameter types all sit directly on the host class, so there is no chain of bases
        // to follow here.
        EXPECT_EQ(row->base, "REALPARAMETER");
        const auto object = row->make(true);
        const Answers a = Ask(*object);

        ExpectReal(a.value, lit.value, "value");
        ExpectReal(a.lower, lit.lower, "lower");
        ExpectReal(a.upper, lit.upper, "upper");
        // An inherited description must be the host's very pointer, while one of the type's own is
        // compared by its characters.
        if (lit.description == kHost)
            EXPECT_EQ(a.description, h.description);
        else
            EXPECT_STREQ(a.description, lit.description);
        EXPECT_EQ(object->fv().Real(), lit.value);
        EXPECT_EQ(object->attr(KZ_Attr::LOWER).Real(), lit.lower);
        EXPECT_EQ(object->attr(KZ_Attr::UPPER).Real(), lit.upper);
        EXPECT_EQ(a.valid, h.valid);
        EXPECT_EQ(a.unit, h.unit);
        EXPECT_EQ(a.quantity, h.quantity);
    }
}

}  // namespace
