// The sample list of the sound effect base, as the device re-open looks into it.
#include "sound/sound_effect_base.h"

#include <gtest/gtest.h>

namespace {
class SampleList : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(SFX_OpenSoundEffectBase(), nullptr); }
    void TearDown() override
    {
        for (SFXCacheNode& node : nodes)
            SYS_Remove(&node.link);
        SFX_CloseSoundEffectBase();
    }
    SFXCacheNode* add(int32_t id, void* sample)
    {
        SFXCacheNode& node = nodes[count++];
        node = {};
        node.id = id;
        node.sample = static_cast<SFXSample*>(sample);
        SYS_AddTail(&gSoundEffectBase->samples, &node.link);
        return &node;
    }
    SFXCacheNode nodes[4];
    int count = 0;
};
} // namespace

TEST_F(SampleList, TheFirstNodeOfTheIdThatHoldsASampleIsFound)
{
    int sampleA = 0, sampleB = 0;
    add(7, nullptr); // a node whose sample is not loaded
    SFXCacheNode* loaded = add(7, &sampleA);
    add(7, &sampleB);
    add(-3, &sampleB); // speech texts have negative ids
    EXPECT_EQ(SFX_FindCachedSample(7), loaded);
    EXPECT_EQ(SFX_FindCachedSample(-3), &nodes[3]);
    EXPECT_EQ(SFX_FindCachedSample(8), nullptr);
    EXPECT_EQ(SFX_FindCachedSample(0), nullptr);
}

TEST(SampleListClosed, NothingIsFoundWithoutTheBase)
{
    ASSERT_EQ(gSoundEffectBase, nullptr);
    EXPECT_EQ(SFX_FindCachedSample(7), nullptr);
}
