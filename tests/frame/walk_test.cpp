#include <gtest/gtest.h>

#include "frame/equation_walk.h"

TEST(EquationWalk, MissingOperandOutsideSumSkipsEquation) {
    frame::Expr e{EOp_Minus, static_cast<const KZ_VarParam*>(nullptr), 1.0};
    EXPECT_TRUE(frame::HasMissing(e));
}
