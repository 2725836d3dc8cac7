// The built library when the host allocator refuses a block in the middle of
// an operation the host drives: the operation answers, nothing is thrown back
// into the host, and the model stays usable and returns its memory.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/frame/loaded_library.h"

namespace {

using HostBoundary = LoadedLibrary;

struct Phase {
    const char* name;
    std::function<void(KZ_ModelType&, std::vector<std::int64_t>&)> run;
};

const Phase kPhases[] = {
    {"ExecuteAssignments", [](KZ_ModelType& m, std::vector<std::int64_t>&) { m.ExecuteAssignments(1000, 1); }},
    {"SetDims", [](KZ_ModelType& m, std::vector<std::int64_t>&) { m.SetDims(); }},
    {"SetUpEquations",
     [](KZ_ModelType& m, std::vector<std::int64_t>&) {
         m.StartStructure();
         m.SetUpEquations();
     }},
    {"JacPattern",
     [](KZ_ModelType& m, std::vector<std::int64_t>& pattern) {
         std::int64_t* p = pattern.data();
         std::int64_t* q = nullptr;
         m.StartPattern(pattern.data() + pattern.size());
         m.JacPattern(p, q, nullptr);
     }},
};

TEST_F(HostBoundary, ARefusedBlockMidOperationThrowsNothingIntoTheHost) {
    for (const char* prefix : {"PROPS_VAPOR", "PROPS_LIQUID", "PROPS_LWE"}) {
        const auto before = host::allocStats();
        KZ_ModelType* model = Driven(prefix);
        ASSERT_NE(model, nullptr) << prefix;
        host::injectAllocFailure(0, 1);
        model->StartStructure();
        EXPECT_LT(model->SetUpEquations(), 0) << prefix << ": a refused block answers a negative count";
        host::injectAllocFailure(0, 0);
        std::vector<std::int64_t> pattern(4096);
        for (const Phase& phase : kPhases) {
            for (std::uint64_t k = 0; k < 40; ++k) {
                host::injectAllocFailure(k, 1);
                EXPECT_NO_THROW(phase.run(*model, pattern)) << prefix << " " << phase.name << " block " << k;
                host::injectAllocFailure(0, 0);
            }
        }
        // With memory again the model counts and emits as it always does.
        model->StartStructure();
        const int count = model->SetUpEquations();
        EXPECT_GT(count, 0) << prefix;
        std::int64_t* p = pattern.data();
        std::int64_t* q = nullptr;
        model->StartPattern(pattern.data() + pattern.size());
        EXPECT_EQ(model->JacPattern(p, q, nullptr), count) << prefix;
        EXPECT_TRUE(model->ExpressionErrors().empty()) << prefix;
        model->StartPattern(nullptr);
        EXPECT_EQ(model->Release(), 0);
        host::resetGlobals();
        const auto after = host::allocStats();
        EXPECT_EQ(after.allocations - before.allocations, after.frees - before.frees) << prefix;
    }
}

}  // namespace
