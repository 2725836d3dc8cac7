/*
 * Checks the variable types in two ways: by walking the type table and comparing objects with
 * their row's cells, and by picking single types whose numbers are written out here. Ask collects
 * the pointers an object's getters return, and comparing those pointers between a type and its
 * base shows which class supplies a default, even where the numbers are equal. Objects built with
 * the init flag also hold copies of the defaults, which are read back through fv, attr and Unit.
 * The last tests cover typed access, allocation counts and getters called from many threads.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <type_traits>
#include <vector>

#include "host/ruvuvu/alloc.h"
#include "tests/types/type_table.h"
#include "types/variable_types.h"

namespace {

using namespace typetest;
// Throws if the cell holds anything but a number. Integer cells such as columns and rows pass,
// because MakeCell stores them as doubles.
double Num(const Cell& c) { return std::get<double>(c); }
// A host cell makes std::get throw, and a null text cannot become a string, so callers test IsHost
// first.
std::string Text(const Cell& c) { return std::get<const char*>(c); }

// The host's own answers, for the cells marked HOST.
const KZ_REALVARIABLE& HostVariable() {
    // Built on the first call and kept until the program ends, so pointers taken from its getters
    // can be compared in any test.
    static const KZ_REALVARIABLE v(false);
    return v;
}

void ExpectReal(const KZ_Value* v, double expected, const std::string& what) {
    ASSERT_NE(v, nullptr) << what;
    EXPECT_EQ(v->kind(), TWValue::Kind::Real) << what;
    EXPECT_EQ(v->Real(), expected) << what;
}

// Null is ruled out before String is called through the pointer; the failure ends this helper, not
// the test that called it.
void ExpectText(const KZ_Value* v, const char* expected, const std::string& what) {
    ASSERT_NE(v, nullptr) << what;
    EXPECT_STREQ(v->String(), expected) << what;
}

TEST(VariableTypes, TableHasEveryTypeWithItsBaseBeforeIt) {
    const auto& rows = typetest::VariableRows();
    // The totals are fixed by hand, so adding or removing a row means updating them: 53 rows, of
    // which 34 sit directly on the host class and the other 19 on an earlier row.
    EXPECT_EQ(rows.size(), 53u);
    int onHost = 0, withQuantity = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].base == "REALVARIABLE") {
            ++onHost;
        } else {
            // Only the rows before this one are searched, and the end of that range is the row
            // itself, so reaching it means that the base is missing or comes later. For the first
            // row the range is empty, so it must be based on REALVARIABLE.
            auto base = std::find_if(rows.begin(), rows.begin() + static_cast<long>(i),
                                     [&](const typetest::Row& r) { return r.type == rows[i].base; });
            EXPECT_NE(base, rows.begin() + static_cast<long>(i)) << rows[i].type;
        }
        if (!IsHost(rows[i].cells[3])) ++withQuantity;
    }
    EXPECT_EQ(onHost, 34);
    EXPECT_EQ(withQuantity, 38);
}

// Every row: the answers match its cells; a getter the row defines is the
// type's own object, one it leaves to its base is the base's very object.
TEST(VariableTypes, EveryRowAnswersItsCellsAndSharesInheritedObjects) {
    const Answers host = Ask(HostVariable());
    for (const auto& row : typetest::VariableRows()) {
        SCOPED_TRACE(row.type);
        const auto object = row.make(true);
        const auto base = row.makeBase();
        const Answers a = Ask(*object);
        const Answers b = Ask(*base);

        ExpectReal(a.value, Num(row.cells[0]), "value");
        ExpectReal(a.lower, Num(row.cells[1]), "lower");
        ExpectReal(a.upper, Num(row.cells[2]), "upper");
        // The unit cell decides for all four answers: a row without a unit takes quantity, column
        // and row from the host too, and its other cells are not read.
        if (IsHost(row.cells[3])) {
            EXPECT_EQ(a.unit, nullptr);
            EXPECT_EQ(a.quantity, nullptr);
            EXPECT_EQ(a.col, host.col);
            EXPECT_EQ(a.row, host.row);
        } else {
            // The string made by Text lives until the end of the statement, so the pointer from
            // c_str stays valid throughout the call.
            ExpectText(a.unit, Text(row.cells[3]).c_str(), "unit");
            ExpectText(a.quantity, Text(row.cells[4]).c_str(), "quantity");
            EXPECT_EQ(a.col, static_cast<int>(Num(row.cells[5])));
            EXPECT_EQ(a.row, static_cast<int>(Num(row.cells[6])));
        }
        // No variable type has a description of its own.
        EXPECT_EQ(a.description, host.description);

        // The order matches the row's defines: value, lower, upper, then unit for the shared unit
        // and quantity column.
        const std::pair<const KZ_Value*, const KZ_Value*> getters[] = {
            {a.value, b.value}, {a.lower, b.lower}, {a.upper, b.upper}, {a.unit, b.unit}};
        for (int i = 0; i < 4; ++i) {
            // An underscore marks a getter left to the base. The comparison is by address, so a
            // type that redefines a getter with the same number still counts as having its own.
            if (row.defines[static_cast<std::size_t>(i)] == "_") {
                EXPECT_EQ(getters[i].first, getters[i].second) << "column " << i << " is inherited";
            } else {
                EXPECT_NE(getters[i].first, getters[i].second) << "column " << i << " is the type's own";
            }
        }
        // Quantity has no column of its own, so it is compared only when the shared column is
        // inherited.
        if (row.defines[3] == "_") {
            EXPECT_EQ(a.quantity, b.quantity);
        }
    }
}

// While a base constructor runs, virtual calls reach the base's getters, not the derived ones. A
// count of one together with the row's own numbers shows that the copying happened once and with
// the final type's answers.
TEST(VariableTypes, InitialisationCopiesTheMostDerivedDefaultsOnce) {
    for (const auto& row : typetest::VariableRows()) {
        SCOPED_TRACE(row.type);
        const auto built = row.make(true);
        EXPECT_EQ(built->InitializeCount(), 1);
        EXPECT_EQ(built->fv().Real(), Num(row.cells[0]));
        EXPECT_EQ(built->attr(KZ_Attr::LOWER).Real(), Num(row.cells[1]));
        EXPECT_EQ(built->attr(KZ_Attr::UPPER).Real(), Num(row.cells[2]));
        EXPECT_EQ(built->Unit(), IsHost(row.cells[3]) ? std::string() : Text(row.cells[3]));

        // Without the flag nothing is copied: the object has no value, though its getters can
        // still be asked, as the base objects in these tests are.
        const auto bare = row.make(false);
        EXPECT_EQ(bare->InitializeCount(), 0);
        EXPECT_FALSE(bare->fv().HasValue());
    }
}

// Three levels below the host class: initialised once, with its own upper bound.
TEST(VariableTypes, DeepTypeInitialisesOnceWithItsOwnGetters) {
    KZ_MASSFRACTION_WIDE wide(true);
    EXPECT_EQ(wide.InitializeCount(), 1);
    EXPECT_EQ(wide.attr(KZ_Attr::UPPER).Real(), 1e30);
    EXPECT_EQ(wide.Unit(), "kg/kg");
    KZ_MASSFRACTION_WIDE bare(false);
    EXPECT_EQ(bare.InitializeCount(), 0);
}

// The defaults come from several levels. Value and lower bound are the very objects of KZ_FRACTION
// and the unit is that of KZ_MOLEFRACTION, while the upper bound is checked by its number, 1e30.
TEST(VariableTypes, MoleFractionWideMixesItsOwnAndInheritedDefaults) {
    const KZ_MOLEFRACTION_WIDE wide(true);
    const KZ_MOLEFRACTION mole(false);
    const KZ_FRACTION fraction(false);
    ExpectReal(wide.KZ_DefaultVALUE(), 0.5, "value");
    ExpectReal(wide.KZ_DefaultLOWER(), 0.0, "lower");
    ExpectReal(wide.KZ_DefaultUPPER(), 1e30, "upper");
    ExpectText(wide.KZ_DefaultBASEUOMNAME(), "kmol/kmol", "unit");
    ExpectText(wide.KZ_DefaultPHYSICALQUANTITY(), "MoleFraction", "quantity");
    EXPECT_EQ(wide.KZ_PQCol(), 1);
    EXPECT_EQ(wide.KZ_PQRow(), 85);
    EXPECT_EQ(wide.KZ_DefaultVALUE(), fraction.KZ_DefaultVALUE());
    EXPECT_EQ(wide.KZ_DefaultLOWER(), fraction.KZ_DefaultLOWER());
    EXPECT_EQ(wide.KZ_DefaultBASEUOMNAME(), mole.KZ_DefaultBASEUOMNAME());
}

// The range is symmetric, from -1e10 to 1e10, so reverse flow is allowed. The unit is still the
// base's object, so a change to the unit of KZ_FLOW_MOL reaches this type as well.
TEST(VariableTypes, ReversibleMolarFlowHasNegativeLowerBoundAndItsBasesUnit) {
    const KZ_FLOW_MOL_REV rev(true);
    const KZ_FLOW_MOL flow(false);
    ExpectReal(rev.KZ_DefaultVALUE(), 10.0, "value");
    ExpectReal(rev.KZ_DefaultLOWER(), -1e10, "lower");
    ExpectReal(rev.KZ_DefaultUPPER(), 1e10, "upper");
    EXPECT_NE(rev.KZ_DefaultVALUE(), flow.KZ_DefaultVALUE());  // its own object, same number
    ExpectText(rev.KZ_DefaultBASEUOMNAME(), "kmol/hr", "unit");
    ExpectText(rev.KZ_DefaultPHYSICALQUANTITY(), "MoleFlow", "quantity");
    EXPECT_EQ(rev.KZ_DefaultBASEUOMNAME(), flow.KZ_DefaultBASEUOMNAME());
    EXPECT_EQ(rev.KZ_PQCol(), 3);
    EXPECT_EQ(rev.KZ_PQRow(), 11);
}

// Column and row zero do not mean that the type lacks a unit: here both unit and quantity are
// present.
TEST(VariableTypes, MolarWeightNamesItsQuantityButAnswersColumnAndRowZero) {
    const KZ_MOLWEIGHT mw(true);
    EXPECT_EQ(mw.KZ_PQCol(), 0);
    EXPECT_EQ(mw.KZ_PQRow(), 0);
    ExpectText(mw.KZ_DefaultBASEUOMNAME(), "kg/kmol", "unit");
    ExpectText(mw.KZ_DefaultPHYSICALQUANTITY(), "MolarWeight", "quantity");
    ExpectReal(mw.KZ_DefaultLOWER(), 1e-5, "lower");
}

// All five pointers match, so this type has no defaults of its own and a change to those of
// KZ_DENS_MASS changes it too.
TEST(VariableTypes, LiquidMassDensityAnswersWithTheVeryObjectsOfMassDensity) {
    const KZ_DENS_MASS_LIQ liq(true);
    const KZ_DENS_MASS mass(false);
    EXPECT_EQ(liq.KZ_DefaultVALUE(), mass.KZ_DefaultVALUE());
    EXPECT_EQ(liq.KZ_DefaultLOWER(), mass.KZ_DefaultLOWER());
    EXPECT_EQ(liq.KZ_DefaultUPPER(), mass.KZ_DefaultUPPER());
    EXPECT_EQ(liq.KZ_DefaultBASEUOMNAME(), mass.KZ_DefaultBASEUOMNAME());
    EXPECT_EQ(liq.KZ_DefaultPHYSICALQUANTITY(), mass.KZ_DefaultPHYSICALQUANTITY());
    EXPECT_EQ(liq.KZ_PQCol(), 1);
    EXPECT_EQ(liq.KZ_PQRow(), 3);
    ExpectReal(liq.KZ_DefaultVALUE(), 1000.0, "value");
    ExpectReal(liq.KZ_DefaultLOWER(), 1e-30, "lower");
    ExpectReal(liq.KZ_DefaultUPPER(), 5e7, "upper");
}

TEST(VariableTypes, FractionTypesShareFractionDefaultsButWideVaporHasItsOwn) {
    const KZ_FRACTION fraction(true);
    const KZ_MOLEFRACTION mole(true);
    const KZ_LIQFRACTION liq(true);
    const KZ_VAPFRACTION_WIDE wide(true);
    // The casts give both pointers one type, which the braced list needs; the virtual getters
    // still answer for the real class.
    for (const KZ_VarParam* v : {static_cast<const KZ_VarParam*>(&mole), static_cast<const KZ_VarParam*>(&liq)}) {
        EXPECT_EQ(v->KZ_DefaultVALUE(), fraction.KZ_DefaultVALUE());
        EXPECT_EQ(v->KZ_DefaultLOWER(), fraction.KZ_DefaultLOWER());
        EXPECT_EQ(v->KZ_DefaultUPPER(), fraction.KZ_DefaultUPPER());
    }
    // Both defaults are 0.5, so only the address tells the wide type's own object from the one the
    // fraction types share.
    EXPECT_NE(wide.KZ_DefaultVALUE(), fraction.KZ_DefaultVALUE());
    ExpectReal(wide.KZ_DefaultVALUE(), 0.5, "value");
    ExpectReal(wide.KZ_DefaultLOWER(), -1.0, "lower");
    ExpectReal(wide.KZ_DefaultUPPER(), 1001.0, "upper");
}

TEST(VariableTypes, TypesWithoutUnitLeaveUnitQuantityColumnAndRowToTheHost) {
    const KZ_NOTYPE notype(true);
    const KZ_FRACTION fraction(true);
    for (const KZ_VarParam* v : {static_cast<const KZ_VarParam*>(&notype), static_cast<const KZ_VarParam*>(&fraction)}) {
        EXPECT_EQ(v->KZ_DefaultBASEUOMNAME(), nullptr);
        EXPECT_EQ(v->KZ_DefaultPHYSICALQUANTITY(), nullptr);
        EXPECT_EQ(v->KZ_PQCol(), HostVariable().KZ_PQCol());
        EXPECT_EQ(v->KZ_PQRow(), HostVariable().KZ_PQRow());
    }
    ExpectReal(notype.KZ_DefaultLOWER(), -1e30, "lower");
}

// Defaults belong to the type and not to the variable, so changing one through any variable would
// show in the others.
TEST(VariableTypes, TwoVariablesOfOneTypeShareTheDefaultObject) {
    const KZ_TEMPERATURE a(true), b(true);
    EXPECT_EQ(a.KZ_DefaultVALUE(), b.KZ_DefaultVALUE());
    ExpectReal(a.KZ_DefaultVALUE(), 25.0, "value");
    ExpectReal(a.KZ_DefaultLOWER(), -246.0, "lower");
    EXPECT_EQ(a.KZ_DefaultVALUE()->PassB(), 0u);
}

TEST(VariableTypes, TypedAccessReturnsTheObjectItself) {
    KZ_TEMPERATURE t(true);
    KZ_POS_LARGE w(true);
    // Checked when compiling: dereferencing gives the variable's own class, not the host class.
    // The address checks below add that it is the same object and not a copy.
    static_assert(std::is_same_v<decltype(*t), KZ_TEMPERATURE&>);
    static_assert(std::is_same_v<decltype(*w), KZ_POS_LARGE&>);
    EXPECT_EQ(&*t, &t);
    EXPECT_EQ(&*w, &w);
}

TEST(VariableTypes, DeletingThroughTheHostClassFreesToTheHostAllocator) {
    const auto before = host::allocStats();
    // Held through the host class on purpose, so that the delete has to find the derived
    // destructor and the matching operator delete through the base pointer.
    KZ_REALVARIABLE* v = new KZ_MASSFRACTION_WIDE(true);
    ASSERT_NE(v, nullptr);
    delete v;
    const auto after = host::allocStats();
    // Differences are used because earlier tests also allocate. Building the variable may cost
    // just one host allocation, so a second one made along the way would fail here.
    EXPECT_EQ(after.allocations - before.allocations, 1u);
    EXPECT_EQ(after.frees - before.frees, 1u);
}

// Many threads asking one getter first at once all get the one object.
TEST(VariableTypes, ConcurrentFirstCallsBuildOneObject) {
    // AskAtOnce gives each of its 16 threads an object of its own, built before the latch opens,
    // so only the getter calls run against each other.
    const auto seen = typetest::AskAtOnce<KZ_SMOM_MASS>([](const KZ_SMOM_MASS& v) { return v.KZ_DefaultUPPER(); });
    for (const KZ_Value* v : seen) EXPECT_EQ(v, seen[0]);
    // If every thread had received null, the loop above would still pass; the null check in here
    // catches that.
    ExpectReal(seen[0], 1e8, "upper");
}

}  // namespace
