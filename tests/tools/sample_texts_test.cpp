// The sample data's text pages parse, and hold the texts the engine shows itself.
// (3751 is the take viewer's name for a take that no type uses.)

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "script/text_pages.h"

namespace {
bool collect(void* context, int32_t id, const char* text)
{
    (*static_cast<std::map<int32_t, std::string>*>(context))[id] = text;
    return true;
}
} // namespace

TEST(SampleTexts, ThePageHoldsTheEnginesOwnTexts)
{
    std::ifstream file(std::string(CORVANE_DATA_ROOT) + "/T/1.txt", std::ios::binary);
    ASSERT_TRUE(file) << "the sample data has text page 1";
    std::vector<char> page((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    auto size = static_cast<uint32_t>(page.size());
    page.push_back(0);
    std::map<int32_t, std::string> texts;
    SE_ParseTextPage(page.data(), size, collect, &texts);
    for (int32_t id : {580, 581, 582, 583, 584, 585, 590, 591, 882, 3751}) {
        ASSERT_TRUE(texts.count(id)) << id;
        EXPECT_FALSE(texts[id].empty()) << id;
    }
    EXPECT_EQ(texts[585], "Graphics");
}
