/*
 * Calls the tree functions on a four-record tree and reads back which records changed. The fixture
 * rebuilds the tree for each test, and the reach differs by call: size and override effect go down
 * to the grandchild, invisibility stops at direct children, and a fixed detail level stays on one
 * record. Size also scales by ratio, so a size of zero blocks it.
 */
#include "engine3d/instance_tree.h"

#include <gtest/gtest.h>

#include "tests/engine3d/engine3d_fixture.h"

namespace {
class InstanceTreeTest : public Engine3DTest {
protected:
    // root -> (child -> grandchild), other
    void SetUp() override
    {
        Engine3DTest::SetUp();
        root_ = B3D_InstAlloc();
        child_ = B3D_InstAlloc();
        grandchild_ = B3D_InstAlloc();
        other_ = B3D_InstAlloc();
        B3D_InstAddToInst(child_, root_);
        B3D_InstAddToInst(grandchild_, child_);
        B3D_InstAddToInst(other_, root_);
        // Sizes are written straight into the fields, because B3D_InstSetSize on a linked parent
        // would rescale the children too.
        root_->size = 2 * kFixedOne;
        child_->size = kFixedOne;
        grandchild_->size = kFixedOne / 2;
        other_->size = 3 * kFixedOne;
    }
    B3DInstance* root_ = nullptr;
    B3DInstance* child_ = nullptr;
    B3DInstance* grandchild_ = nullptr;
    B3DInstance* other_ = nullptr;
};
} // namespace

TEST_F(InstanceTreeTest, ScalesEveryDescendantInProportion)
{
    EXPECT_EQ(B3D_InstSetSize(root_, 4 * kFixedOne), 1);
    EXPECT_EQ(root_->size, 4 * kFixedOne);
    EXPECT_EQ(child_->size, 2 * kFixedOne);
    EXPECT_EQ(grandchild_->size, kFixedOne);
    EXPECT_EQ(other_->size, 6 * kFixedOne);
    // A third: the quotients truncate.
    EXPECT_EQ(B3D_InstSetSize(root_, 4 * kFixedOne / 3), 1);
    // 4.0 / 3 is 87381, and the child stood at 2.0 under a root of 4.0: 87381 * 131072 / 262144 =
    // 43690.5, cut to 43690. The product needs 64 bits.
    EXPECT_EQ(child_->size,
        static_cast<Fixed>(static_cast<int64_t>(4 * kFixedOne / 3) * 2 * kFixedOne / (4 * kFixedOne)));
}

TEST_F(InstanceTreeTest, ARecordOfSizeZeroKeepsItsSizeAndItsChildrens)
{
    B3DInstance* light = B3D_LightAlloc();
    B3DInstance* under = B3D_InstAlloc();
    B3D_InstAddToInst(under, light);
    under->size = kFixedOne;
    EXPECT_EQ(B3D_InstSetSize(light, 5 * kFixedOne), 0);
    EXPECT_EQ(light->size, 0);
    EXPECT_EQ(under->size, kFixedOne);
    EXPECT_EQ(B3D_InstSetSize(nullptr, kFixedOne), 0);
    // A child of size 0 stays 0 and shields its own children.
    child_->size = 0;
    // The root goes from 2.0 to 1.0, so an unshielded grandchild would have been halved from 0.5
    // to 0.25.
    EXPECT_EQ(B3D_InstSetSize(root_, kFixedOne), 1);
    EXPECT_EQ(child_->size, 0);
    EXPECT_EQ(grandchild_->size, kFixedOne / 2);
}

TEST_F(InstanceTreeTest, TheOverrideEffectReachesTheWholeTree)
{
    EXPECT_EQ(B3D_InstSetOverrideEffect(root_, 3), 1);
    for (B3DInstance* r : {root_, child_, grandchild_, other_})
        EXPECT_EQ(r->overrideEffect, 3);
    // Setting the child afterwards replaces the value in its own subtree and leaves the root above
    // it at 3.
    EXPECT_EQ(B3D_InstSetOverrideEffect(child_, 0), 1);
    EXPECT_EQ(root_->overrideEffect, 3);
    EXPECT_EQ(child_->overrideEffect, 0);
    EXPECT_EQ(grandchild_->overrideEffect, 0);
}

TEST_F(InstanceTreeTest, InvisibilityReachesTheDirectChildrenOnly)
{
    B3D_SetInstTreeInvis(root_, 1);
    EXPECT_TRUE(root_->flags & B3DF_INVISIBLE);
    EXPECT_TRUE(child_->flags & B3DF_INVISIBLE);
    EXPECT_TRUE(other_->flags & B3DF_INVISIBLE);
    EXPECT_FALSE(grandchild_->flags & B3DF_INVISIBLE);
    // The flag is set by hand so that the clearing call can be seen to stop at the direct children
    // as well.
    grandchild_->flags |= B3DF_INVISIBLE;
    B3D_SetInstTreeInvis(root_, 0);
    EXPECT_FALSE(root_->flags & B3DF_INVISIBLE);
    EXPECT_FALSE(child_->flags & B3DF_INVISIBLE);
    EXPECT_TRUE(grandchild_->flags & B3DF_INVISIBLE) << "the grandchild keeps its flag";
}

TEST_F(InstanceTreeTest, FixesTheLevelOfDetail)
{
    B3D_SetInstFixedLod(child_, 1);
    EXPECT_EQ(child_->detailLevel, 1);
    EXPECT_TRUE(child_->flags & B3DF_DETAIL_FIXED);
    EXPECT_FALSE(root_->flags & B3DF_DETAIL_FIXED);
    EXPECT_FALSE(grandchild_->flags & B3DF_DETAIL_FIXED) << "one record only";
}
