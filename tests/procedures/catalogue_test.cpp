// The procedure catalogue: the 87 entries read back through the classes'
// accessors, against the totals and the named sets the entries must form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "procedures/procedures.h"

namespace {

// Flattens the compile-time properties of the procedure classes into plain run-time rows, so that
// ordinary predicates can count and select them. Rows() builds one row per class; the tests then
// check the rows three ways: as totals, as exact sets of class names through NamesWhere and
// Prefixed, and as agreement between the marks and the answers of the hook functions. The last
// test bypasses the rows and asks chosen classes directly about single arguments, out-of-range
// indices and the names their objects report. No state is shared between tests, as the rows are
// built anew on each call.
struct Row {
    std::string name, entry, library;
    int inputs, args, dims, level, mode, flag;
    bool list, derivs, presets, postsets, prePost;
    std::vector<int> types, argDims;
    std::vector<bool> postset;
    bool derivAnswer, postsetAnswer;
};

// Row order is the order in which ForEachProcedure visits the classes, which the sortedness check
// in the first test relies on. The lambda takes the class as a template parameter and no argument,
// so everything read here must be static or constant; hooks that need an object are tested
// separately.
std::vector<Row> Rows() {
    std::vector<Row> rows;
    procedures::ForEachProcedure([&]<class P>() {
        // The initialiser is positional and must follow the member order of Row. Neighbouring
        // members share a type, so swapping two of them, such as level and mode, would still
        // compile and put values under the wrong name.
        Row r{P::ClassName(), KZ_ProcCatalogue<P>::kEntryPoint, KZ_ProcCatalogue<P>::kLibrary, P::NumInputs(),
              P::NumArgs(), KZ_ProcCatalogue<P>::kDimensions, P::kLevel, P::kMode, P::kCallFlag,
              P::kTakesComponentList, P::kDerivatives, P::kPresetsOutputs, P::kPostsetsInputs, P::kPrePostCalls,
              {}, {}, {}, P::ReturnsDerivatives(), P::PostsetInputs()};
        // Argument indices run over inputs and outputs together, while the copy-back flags below
        // exist for inputs alone, hence the two different loop bounds.
        for (int i = 0; i < P::NumArgs(); ++i) {
            r.types.push_back(P::ArgType(i));
            r.argDims.push_back(P::ArgDims(i));
        }
        for (int i = 0; i < P::NumInputs(); ++i) r.postset.push_back(P::InputPostset(i));
        rows.push_back(r);
    });
    return rows;
}

// Returning a set makes comparisons independent of catalogue order, and a mismatch prints the
// names involved rather than a bare count.
template <class Pred>
std::set<std::string> NamesWhere(Pred pred) {
    std::set<std::string> out;
    for (const Row& r : Rows())
        if (pred(r)) out.insert(r.name);
    return out;
}

// Takes names without the common class prefix and adds it, since the rows hold full class names:
// "PYKX" becomes "KZProc_PYKX".
std::set<std::string> Prefixed(std::initializer_list<const char*> names) {
    std::set<std::string> out;
    for (const char* n : names) out.insert(std::string("KZProc_") + n);
    return out;
}

TEST(Catalogue, HasEightySevenClassesWithDistinctEntryPoints) {
    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 87u);
    std::set<std::string> entries;
    for (const Row& r : rows) {
        // Searching backwards from position 0 can match at index 0 alone, so this is a starts-with
        // test; any other name yields npos.
        EXPECT_EQ(r.entry.rfind("TW55IF_", 0), 0u) << r.name;
        entries.insert(r.entry);
    }
    EXPECT_EQ(entries.size(), 87u);
    // Names compare by character code: digits come before capitals and the underscore after them,
    // so PFLASH3 precedes PFLASHP_MOL, and PFLASHPVP does too. A new class has to be listed at its
    // place in this order.
    EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.name < b.name; }));
}

// Totals over the catalogue: each line is a count that a mistyped entry changes.
TEST(Catalogue, TotalsMatchTheRoutineSet) {
    // The rows are held in a local because both iterators must come from the same vector; two
    // calls to Rows() would give unrelated ranges.
    auto count = [](auto pred) {
        const auto rows = Rows();
        return std::count_if(rows.begin(), rows.end(), pred);
    };
    // Counts classes having at least one argument of the code, not the arguments themselves. The
    // inner lambda copies the code because it outlives the outer call's parameter.
    auto uses = [](int code) { return [code](const Row& r) { return std::count(r.types.begin(), r.types.end(), code) > 0; }; };
    auto arrays = [](const Row& r) { return std::count(r.argDims.begin(), r.argDims.end(), 1); };
    // Several groups split the whole catalogue and must add up to 87: levels 59 + 28, libraries 61
    // + 22 + 3 + 1, modes 60 + 2 + 3 + 1 + 1 + 20, array arguments 13 + 31 + 43. Adding or moving
    // a class therefore changes a line in each group it touches. Library names are compared with
    // case, so "tessary" and "Tessary" are separate lines.
    struct Case {
        const char* what;
        long got, want;
    } cases[] = {
        {"level 2", count([](const Row& r) { return r.level == 2; }), 59},
        {"level 1", count([](const Row& r) { return r.level == 1; }), 28},
        {"library hqx", count([](const Row& r) { return r.library == "hqx"; }), 61},
        {"library DUVuviRev", count([](const Row& r) { return r.library == "DUVuviRev"; }), 22},
        {"library tessary", count([](const Row& r) { return r.library == "tessary"; }), 3},
        {"library Tessary", count([](const Row& r) { return r.library == "Tessary"; }), 1},
        {"component list", count([](const Row& r) { return r.list; }), 73},
        {"hook D", count([](const Row& r) { return r.derivs; }), 30},
        {"hook O", count([](const Row& r) { return r.presets; }), 20},
        {"hook I", count([](const Row& r) { return r.postsets; }), 4},
        {"hook C", count([](const Row& r) { return r.prePost; }), 6},
        {"mode 0", count([](const Row& r) { return r.mode == 0; }), 60},
        {"mode 5", count([](const Row& r) { return r.mode == 5; }), 2},
        {"mode 10", count([](const Row& r) { return r.mode == 10; }), 3},
        {"mode 20", count([](const Row& r) { return r.mode == 20; }), 1},
        {"mode 25", count([](const Row& r) { return r.mode == 25; }), 1},
        {"mode 100", count([](const Row& r) { return r.mode == 100; }), 20},
        {"call flag 1", count([](const Row& r) { return r.flag == 1; }), 9},
        {"integer arguments", count(uses(2)), 9},
        {"string arguments", count(uses(5)), 17},
        {"code 3 unused", count(uses(3)), 0},
        {"no inputs", count([](const Row& r) { return r.inputs == 0; }), 3},
        {"no array argument", count([&](const Row& r) { return arrays(r) == 0; }), 13},
        {"one array argument", count([&](const Row& r) { return arrays(r) == 1; }), 31},
        {"several array arguments", count([&](const Row& r) { return arrays(r) >= 2; }), 43},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

// Totals cannot notice two classes exchanging a property; exact name sets can.
TEST(Catalogue, NamedSetsOfHooksListsModesAndFlags) {
    EXPECT_EQ(NamesWhere([](const Row& r) { return r.derivs; }),
              Prefixed({"PCOND_LIQ", "PCOND_VAP", "PCP_MOL_LIQ", "PCP_MOL_VAP", "PDENS_MASS_LIQL", "PDENS_MASS_WATL",
                        "PDENS_MOL_LIQ", "PDENS_MOL_VAP", "PDENS_MOL_VAPL", "PDENS_MOL_WAT", "PENTH_MOL_LIQ",
                        "PENTH_MOL_LIQL", "PENTH_MOL_VAP", "PENTH_MOL_VAPL", "PENTH_MOL_WAT", "PENTH_MOL_WATL",
                        "PENTR_MOL_LIQ", "PENTR_MOL_VAP", "PKLWVALUEL", "PKVALUES", "PKVALUESL", "PKVALUES_WATL",
                        "PMOLWEIGHTL", "PPHASEFAC", "PVISC_LIQ", "PVISC_VAP", "PYKX", "PYKXL", "PYKX_MURPHREE",
                        "PYKX_MURPHREEL"}));
    const auto flashes = Prefixed({"PFLASH", "PFLASHPH", "PFLASHPHP", "PFLASHPV", "PFLASHPVP", "PFLASHP_MOL",
                                   "PFLASHTV", "PFLASHTVP", "PFLASH3", "PFLASH3KC", "PFLASH3PH", "PFLASH3PHKC",
                                   "PFLASH3PHP", "PFLASH3PV", "PFLASH3PVKC", "PFLASH3PVP", "PFLASH3P_MOL", "PFLASH3TV",
                                   "PFLASH3TVKC", "PFLASH3TVP"});
    EXPECT_EQ(NamesWhere([](const Row& r) { return r.mode == 100; }), flashes);
    // Also 20 names, like the mode 100 set, but not the same ones: PFLASH3PHP, PFLASH3PVP,
    // PFLASH3P_MOL and PFLASH3TVP drop out and four _PAR classes take their place.
    EXPECT_EQ(NamesWhere([](const Row& r) { return r.presets; }),
              Prefixed({"PFLASH", "PFLASHPH", "PFLASHPHP", "PFLASHPV", "PFLASHPVP", "PFLASHP_MOL", "PFLASHTV",
                        "PFLASHTVP", "PFLASH3", "PFLASH3PH", "PFLASH3PV", "PFLASH3TV", "PFLASH3KC", "PFLASH3PHKC",
                        "PFLASH3PVKC", "PFLASH3TVKC", "PVAPOR_PAR", "PLIQUID_PAR", "PFLASH3KC_PAR", "PFLASH2_PAR"}));
    EXPECT_EQ(NamesWhere([](const Row& r) { return r.postsets; }),
              Prefixed({"PLWE_PAR", "PFLASH3KC_PAR", "PFLASH2W_PAR", "PFLASH2_PAR"}));
    const auto par = Prefixed({"PVAPOR_PAR", "PLIQUID_PAR", "PLWE_PAR", "PFLASH3KC_PAR", "PFLASH2W_PAR", "PFLASH2_PAR"});
    EXPECT_EQ(NamesWhere([](const Row& r) { return r.prePost; }), par);
    // Works on a copy of the six _PAR names, giving the nine classes with call flag 1. The three
    // additions carry the full prefix because they do not pass through Prefixed.
    auto flagged = par;
    for (const char* n : {"KZProc_PCOPY1", "KZProc_PCOPYZ", "KZProc_PMOLWEIGHTS"}) flagged.insert(n);
    EXPECT_EQ(NamesWhere([](const Row& r) { return r.flag == 1; }), flagged);
    // The complement of the component list total: 87 - 73 leaves these 14.
    EXPECT_EQ(NamesWhere([](const Row& r) { return !r.list; }),
              Prefixed({"PCOPY1", "PCOPYZ", "PDENS_MASS_LIQL", "PDENS_MASS_WATL", "PDENS_MOL_VAPL", "PENTH_MOL_LIQL",
                        "PENTH_MOL_VAPL", "PENTH_MOL_WATL", "PKLWVALUEL", "PKVALUESL", "PKVALUES_WATL", "PMOLWEIGHTL",
                        "PPHASEFAC", "PSOLMODE"}));
    EXPECT_EQ(NamesWhere([](const Row& r) { return r.mode == 5; }), Prefixed({"PLIQUID_PAR", "PVAPOR_PAR"}));
    EXPECT_EQ(NamesWhere([](const Row& r) { return r.mode == 10; }),
              Prefixed({"PLWE_PAR", "PFLASH2_PAR", "PFLASH2W_PAR"}));
    // Level 1 outside the DUVuviRev library and the host's own routines.
    EXPECT_EQ(NamesWhere([](const Row& r) { return r.level == 1 && r.library == "hqx"; }),
              Prefixed({"PCRIT_PRESS", "PCRIT_TEMP", "PYKXP"}));
}

// The constants mark what a class has, the functions are what a caller gets; the two must agree
// for every row. PresetOutputs is called on objects, so three classes stand as samples: PFLASH and
// PFLASH3PHP share mode 100 yet answer differently, which shows that the answer does not follow
// from the mode.
TEST(Catalogue, HooksAnswerAsMarked) {
    for (const Row& r : Rows()) {
        EXPECT_EQ(r.derivAnswer, r.derivs) << r.name;
        EXPECT_EQ(r.postsetAnswer, r.postsets) << r.name;
    }
    KZ_COMPONENTLISTNAME list;
    EXPECT_TRUE(KZProc_PFLASH(true, 100, &list).PresetOutputs());
    EXPECT_FALSE(KZProc_PFLASH3PHP(true, 100, &list).PresetOutputs());
    EXPECT_FALSE(KZProc_PCOPY1(true, 0).PresetOutputs());
}

// Picks entries where neighbouring values differ, so that a table shifted by one place fails. In
// PFLASH3KC_PAR, for example, the flags at inputs 20, 21 and 22 read 0, 0, 1, and both 21 and 22
// are strings.
TEST(Catalogue, TablesOfTellingEntries) {
    using K = KZProc_PFLASH3KC_PAR;
    EXPECT_EQ(K::NumArgs(), 26);
    EXPECT_EQ(K::ArgType(20), 2);
    EXPECT_EQ(K::ArgType(21), 5);
    EXPECT_EQ(K::ArgType(22), 5);
    EXPECT_EQ(K::ArgDims(22), 1);
    EXPECT_FALSE(K::InputPostset(20));
    EXPECT_FALSE(K::InputPostset(21));
    EXPECT_TRUE(K::InputPostset(22));
    // The arguments from 23 up to the last, 25, are all scalars, directly after the string array
    // at 22.
    for (int i = 23; i < 26; ++i) EXPECT_EQ(K::ArgDims(i), 0) << i;

    // Per-input flags are separate from the class-wide hook: PYKX has flagged inputs although it
    // is not among the classes whose PostsetInputs answers true.
    EXPECT_FALSE(KZProc_PYKX::InputPostset(3));
    EXPECT_TRUE(KZProc_PYKX::InputPostset(2));
    EXPECT_TRUE(KZProc_PYKX::InputPostset(4));
    EXPECT_EQ(KZProc_PYKX::ArgType(6), 5);
    EXPECT_EQ(KZProc_PCRIT_PRESS::ArgType(1), 2);
    // The type does not decide the flag: this integer input is flagged, while the integer at input
    // 20 of PFLASH3KC_PAR is not.
    EXPECT_TRUE(KZProc_PCRIT_PRESS::InputPostset(1));
    EXPECT_FALSE(KZProc_PCOPY1::InputPostset(0));
    EXPECT_TRUE(KZProc_PCOPYZ::InputPostset(0));
    for (int i = 0; i < KZProc_PYKXL::NumArgs(); ++i) EXPECT_EQ(KZProc_PYKXL::ArgDims(i), 0) << i;

    EXPECT_EQ(KZProc_PSOLMODE::NumInputs(), 0);
    EXPECT_EQ(KZProc_PSOLMODE::NumArgs(), 1);
    // With no inputs, even index 0 lies outside the table and must answer false; the class's
    // single argument is an output.
    EXPECT_FALSE(KZProc_PSOLMODE::InputPostset(0));
    // Outside the tables the accessors answer 0.
    EXPECT_EQ(KZProc_PSOLMODE::ArgType(1), 0);
    // A negative index has to be caught as well as one past the end.
    EXPECT_EQ(KZProc_PSOLMODE::ArgDims(-1), 0);

    // Classes that take a component list get its address as a third constructor argument; PSOLMODE
    // and PPHASEFAC, which take none, are built from two.
    KZ_COMPONENTLISTNAME list;
    EXPECT_STREQ(KZProc_PYKX(true, 0, &list).EntryPointName(), "TW55IF_spykxD");
    EXPECT_STREQ(KZProc_PCOND_LIQP(true, 0, &list).EntryPointName(), "TW55IF_GPIPLKX");
    EXPECT_STREQ(KZProc_PYKX_MURPHREE(true, 0, &list).EntryPointName(), "TW55IF_spykx_murphreeD");
    EXPECT_STREQ(KZProc_PSOLMODE(true, 0).LibraryName(), "tessary");
    EXPECT_STREQ(KZProc_PPHASEFAC(true, 20).LibraryName(), "Tessary");
    EXPECT_STREQ(KZProc_PYKX(true, 0, &list).LibraryName(), "DUVuviRev");
}

}  // namespace
