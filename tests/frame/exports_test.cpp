// The built library as the host sees it: its export table, the factory
// protocol, the property-info cells and compatibility words, and that its
// memory comes from and goes back to the host allocator.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "tests/frame/loaded_library.h"

namespace {

// The empty prefix is a model type too: its exports are the bare names, such as "Factory" and
// "_JacData".
const char* const kPrefixes[] = {"",           "STRMSENSOR",    "PROPS_VAPOR", "PROPS_LWE", "PROPS_LIQUID",
                                 "PROPS_FLASH3", "PROPS_FLASH2W", "PROPS_FLASH2", "BLEND",     "ASSAY"};

// The prefix leads in the two function names and trails in the two data names: "BLEND" gives
// "BLENDFactory" but "_JacDataBLEND". The factory must stay first, because the whole-or-nothing
// check takes element 0 as its reference.
std::vector<std::string> ExportNames(const std::string& prefix) {
    return {prefix + "Factory", prefix + "PropertyInfo", "_Compatibility" + prefix, "_JacData" + prefix};
}

using PropertyInfoFn = void** (*)();

// Collects the prefixes whose factory the loader finds, so tests that loop over m_present also
// work on a library holding only some of the types. An empty list fails in SetUp, since those
// loops would otherwise pass without checking anything.
class LibraryFrame : public LoadedLibrary {
protected:
    void SetUp() override {
        LoadedLibrary::SetUp();
        for (const char* prefix : kPrefixes)
            if (Symbol(std::string(prefix) + "Factory")) m_present.push_back(prefix);
        ASSERT_FALSE(m_present.empty()) << "the library exports no model type";
    }
    std::vector<std::string> m_present;
};

// The names the dynamic symbol table defines, as nm reads the file.
std::set<std::string> DefinedDynamicSymbols() {
    // Undefined symbols, which the library imports from elsewhere, are left out by --defined-only
    // and so are not taken for exports.
    const std::string command = std::string("nm -D --defined-only ") + ORVALEN_LIBRARY_PATH;
    FILE* pipe = popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    std::set<std::string> exported;
    if (!pipe) return exported;
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
        char address[64], kind[8], name[400];
        // Each width is one less than its buffer, leaving room for the closing NUL. A line without
        // all three fields is skipped.
        if (std::sscanf(line, "%63s %7s %399s", address, kind, name) == 3) exported.insert(name);
    }
    // A failing nm would otherwise look like a library with few or no exports, which the subset
    // test could accept.
    EXPECT_EQ(pclose(pipe), 0);
    return exported;
}

std::set<std::string> FortyNames() {
    std::set<std::string> names;
    for (const char* prefix : kPrefixes)
        for (const auto& name : ExportNames(prefix)) names.insert(name);
    return names;
}

TEST_F(LibraryFrame, ExportsOnlyNamesOfTheFortyNameList) {
    const std::set<std::string> allowed = FortyNames();
    // Ten prefixes times four names make 40 only if no two coincide, because the set would swallow
    // a duplicate.
    ASSERT_EQ(allowed.size(), 40u);
    const std::set<std::string> exported = DefinedDynamicSymbols();
    // Checks one direction only: a listed name may be absent here, and the next test demands them
    // all.
    for (const auto& name : exported) EXPECT_TRUE(allowed.count(name)) << "unexpected export " << name;
    // A type is exported whole or not at all.
    for (const char* prefix : kPrefixes) {
        const auto names = ExportNames(prefix);
        const bool first = exported.count(names[0]) > 0;
        for (const auto& name : names) EXPECT_EQ(exported.count(name) > 0, first) << name;
    }
}

// The finished library: all ten types, so every one of the forty names, each
// found by the loader.
TEST_F(LibraryFrame, ExportsEveryOneOfTheFortyNames) {
    const std::set<std::string> names = FortyNames();  // in byte order
    ASSERT_EQ(names.size(), 40u);
    // Capitals sort before the underscore, so the first name starts with A, and the last is a
    // "_JacData" name with the highest prefix.
    EXPECT_EQ(*names.begin(), "ASSAYFactory");
    EXPECT_EQ(*names.rbegin(), "_JacDataSTRMSENSOR");
    EXPECT_EQ(DefinedDynamicSymbols(), names);
    for (const auto& name : names) EXPECT_NE(Symbol(name), nullptr) << name;
    EXPECT_EQ(m_present.size(), 10u);
}

TEST_F(LibraryFrame, CompatibilityWordsAndPropertyInfoCells) {
    // A cell shared by two types would collapse in this set and leave it smaller than m_present.
    std::set<void**> cells;
    for (const auto& prefix : m_present) {
        auto* word = static_cast<const std::int32_t*>(Symbol("_Compatibility" + prefix));
        ASSERT_NE(word, nullptr) << prefix;
        EXPECT_EQ(*word, 6) << prefix;
        EXPECT_NE(Symbol("_JacData" + prefix), nullptr) << prefix;
        auto info = reinterpret_cast<PropertyInfoFn>(Symbol(prefix + "PropertyInfo"));
        ASSERT_NE(info, nullptr) << prefix;
        void** cell = info();
        EXPECT_EQ(info(), cell) << prefix << ": the same cell on every call";
        EXPECT_EQ(*cell, nullptr) << prefix << ": zero until the host writes it";
        cells.insert(cell);
    }
    EXPECT_EQ(cells.size(), m_present.size()) << "one cell per type";
}

TEST_F(LibraryFrame, EachFactoryCallIsAnIndependentObjectWithOneReference) {
    for (const auto& prefix : m_present) {
        // Counters are compared as differences from this reading, so allocations made before it do
        // not matter.
        const auto before = host::allocStats();
        KZ_ModelType* first = Factory(prefix)();
        KZ_ModelType* second = Factory(prefix)();
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        EXPECT_NE(first, second);
        EXPECT_EQ(first->RefCount(), 1);
        EXPECT_EQ(second->RefCount(), 1);
        EXPECT_EQ(first->Release(), 0);
        EXPECT_EQ(second->RefCount(), 1) << "releasing one leaves the other";
        EXPECT_FALSE(second->Members().empty());
        EXPECT_EQ(second->Release(), 0);
        // Must precede the second reading, so that blocks still held by globals do not count as
        // unreturned.
        host::resetGlobals();
        const auto after = host::allocStats();
        // Keeps the balance below from passing as 0 == 0 when the library bypasses the host
        // allocator.
        EXPECT_GT(after.allocations, before.allocations) << prefix;
        EXPECT_EQ(after.allocations - before.allocations, after.frees - before.frees)
            << prefix << ": every block the library took went back to the host allocator";
    }
}

TEST_F(LibraryFrame, AFailedAllocationBuildsNothingAndTakesNoReference) {
    for (const auto& prefix : m_present) {
        const auto before = host::allocStats();
        // Refuses the very first block: the first argument is how many requests succeed
        // beforehand, the second how many are then refused. The call with 0, 0 ends the refusals
        // and must come before anything else allocates.
        host::injectAllocFailure(0, 1);
        EXPECT_EQ(Factory(prefix)(), nullptr) << prefix;
        host::injectAllocFailure(0, 0);
        const auto after = host::allocStats();
        // Exactly one refusal also shows that the factory did not go on to ask for another block.
        EXPECT_EQ(after.refused - before.refused, 1u) << prefix;
        EXPECT_EQ(after.allocations, before.allocations) << prefix << ": no constructor ran";
    }
}

TEST_F(LibraryFrame, ADrivenModelReturnsAllItsMemory) {
    for (const auto& prefix : m_present) {
        const auto before = host::allocStats();
        KZ_ModelType* model = Driven(prefix);
        ASSERT_NE(model, nullptr);
        model->StartStructure();
        // The structure pass comes first because its count is the expected result of the pattern
        // pass, which must emit the same number of equations.
        const int count = model->SetUpEquations();
        EXPECT_GE(count, 0) << prefix;
        std::vector<std::int64_t> pattern(4096);
        std::int64_t* p = pattern.data();
        std::int64_t* q = nullptr;
        // Receives the end of the buffer, while p marks where writing starts.
        model->StartPattern(pattern.data() + pattern.size());
        EXPECT_EQ(model->JacPattern(p, q, nullptr), count) << prefix;
        EXPECT_TRUE(model->ExpressionErrors().empty()) << prefix;
        model->StartPattern(nullptr);  // the host lets go of the registered equations
        EXPECT_EQ(model->Release(), 0);
        host::resetGlobals();
        const auto after = host::allocStats();
        EXPECT_EQ(after.allocations - before.allocations, after.frees - before.frees) << prefix;
    }
}

}  // namespace
