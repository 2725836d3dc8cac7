// The solver's kept entries (KeptByKey, behind its kept passes and
// factorisations): the budget holds whatever is kept, and what a run asks
// for again is what stays.
#include "host/solver/kept.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace {

using solver::KeptBudget;
using solver::KeptByKey;

// The keys still kept, of `keys`.
std::vector<int> Found(KeptByKey<int>& kept, const std::vector<int>& keys) {
    std::vector<int> found;
    for (int key : keys) {
        const int* entry = kept.Find(static_cast<std::size_t>(key), [&](int e) { return e == key; });
        if (entry) found.push_back(*entry);
    }
    return found;
}

// Entries 1 to 6 of 10 bytes each kept in order, entry 2 asked for again
// after the fourth: the least recently used go first, by number or by bytes,
// whichever budget is met first; an entry asked for again outlives older
// ones; the newest stays where the budget allows an entry at all.
TEST(KeptByKey, TheLeastRecentlyUsedGoFirstWithinEitherBudget) {
    const struct {
        KeptBudget budget;
        std::vector<int> kept;
    } cases[] = {
        {{3, 1000}, {2, 5, 6}},
        {{1000, 30}, {2, 5, 6}},
        {{1000, 25}, {5, 6}},
        {{4, 40}, {2, 4, 5, 6}},
        {{1000, 1000}, {1, 2, 3, 4, 5, 6}},
        {{1000, 9}, {6}},  // each entry alone beyond it: the newest alone
        {{0, 1000}, {}},
    };
    for (const auto& c : cases) {
        KeptByKey<int> kept(c.budget);
        for (int key = 1; key <= 6; ++key) {
            kept.Keep(static_cast<std::size_t>(key), key, 10);
            if (key == 4) Found(kept, {2});
            EXPECT_LE(kept.Size(), c.budget.entries);
            EXPECT_TRUE(kept.Bytes() <= c.budget.bytes || kept.Size() == 1) << kept.Bytes();
        }
        const std::string budget = std::to_string(c.budget.entries) + " entries, " + std::to_string(c.budget.bytes);
        EXPECT_EQ(Found(kept, {1, 2, 3, 4, 5, 6}), c.kept) << budget;
        EXPECT_EQ(kept.Bytes(), 10 * c.kept.size()) << budget;
    }
}

// Entries under one key told apart by what they were made from: each found
// as itself, and dropping one leaves the other under its key.
TEST(KeptByKey, EntriesSharingAKeyAreFoundAndDroppedEachAlone) {
    KeptByKey<int> kept({2, 1000});
    kept.Keep(7, 70, 1);
    kept.Keep(7, 71, 1);
    const auto find = [&](int value) { return kept.Find(7, [&](int e) { return e == value; }); };
    ASSERT_NE(find(70), nullptr);  // now the most recently used
    kept.Keep(8, 80, 1);           // drops 71, not 70
    EXPECT_EQ(find(71), nullptr);
    ASSERT_NE(find(70), nullptr);
    EXPECT_EQ(*find(70), 70);
    EXPECT_EQ(kept.Size(), 2u);
}

}  // namespace
