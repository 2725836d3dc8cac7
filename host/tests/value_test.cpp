#include <gtest/gtest.h>

#include "host/ruvuvu/value.h"

TEST(SetValue, LiteralKeepsOrderAndMembershipIgnoresCase) {
    KZ_StrSetValue s("No\"Yes\"");
    ASSERT_EQ(s.SetSize(), 2);
    EXPECT_EQ(s.Members()[0], "No");
    EXPECT_EQ(s.Members()[1], "Yes");
    EXPECT_TRUE(s >= "yes");
    EXPECT_FALSE(s >= "Maybe");
    EXPECT_EQ(KZ_StrSetValue(nullptr).SetSize(), 0);
}
