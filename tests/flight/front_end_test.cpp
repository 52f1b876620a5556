// The front end's page machine: the transition table, the keys on each kind of page and whole runs
// of FE_RunFrontEnd over written page cuts, with the clock moved 20 ms and keys typed per frame.

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine3d/services.h"
#include "flight/front_end.h"
#include "graphics2d/services.h"
#include "input/services.h"
#include "location/services.h"
#include "platform/os/scripted_os.h"
#include "tests/engine3d/jobs_fixture.h"

namespace {
constexpr int kFrameMs = 20;
constexpr int kFrameLimit = 20000; // no run of these tests comes near it; it only stops a runaway loop

// Every page of the English and German graphs.
std::vector<int16_t> all_pages()
{
    std::vector<int16_t> pages = {898, 899, 900, kQuotationPage};
    for (int16_t p = 2130; p <= 2142; ++p)
        pages.push_back(p);
    for (int16_t p = 2082; p <= 2094; ++p)
        pages.push_back(p);
    for (int16_t p = 2126; p <= 2128; ++p)
        pages.push_back(p);
    for (int16_t p = 2221; p <= 2223; ++p)
        pages.push_back(p);
    for (int16_t p = 901; p <= 946; ++p)
        pages.push_back(p);
    for (int16_t p = 2218; p <= 2220; ++p)
        pages.push_back(p);
    return pages;
}

// A page whose camera moves for the given time, with a light and a bodiless actor beside it.
std::string page_cut(int ms)
{
    return "VER:2;\nP 0; B -1;\n{ 0; 0; 0; -655360; 0; 0; 0; " + std::to_string(ms)
        + "; 1; }\n{ 0; 0; 0; 0; 0; 0; 0; 0; -1; }\n"
          "P 1; B 1999; { 0; 0; 655360; -655360; 0; 0; 0; 0; -1; }\n"
          "P 2; B 7777; { 0; 0; 0; 0; 0; 0; 0; 0; -1; }\n";
}

struct PageRun;
PageRun* current_run = nullptr;

// One run of the front end: the pages in the order they were entered and the frame script.
struct PageRun {
    std::vector<int16_t> visits;
    int frame = 0;
    int pageFrame = 0; // frames into the current page visit
    std::function<void(PageRun&)> script;
    void key(int16_t code) { IN_QueueKey(code, 0); }
    void virtualKey(int16_t code) { IN_QueueKey(code, 1); }
    bool on(int16_t page) const { return !visits.empty() && visits.back() == page; }
    int count(int16_t page) const
    {
        int n = 0;
        for (int16_t v : visits)
            n += v == page;
        return n;
    }
};

void frame_start(bool firstOfPage)
{
    PageRun& run = *current_run;
    gSystemBase->gameTime += kFrameMs;
    if (firstOfPage) {
        run.visits.push_back(gFEPage);
        run.pageFrame = 0;
    } else
        ++run.pageFrame;
    if (++run.frame >= kFrameLimit) {
        ADD_FAILURE() << "the front end ran away on page " << gFEPage;
        FE_Leave(-1);
        return;
    }
    if (run.script)
        run.script(run);
}

class FrontEndTest : public JobsTest {
protected:
    void SetUp() override
    {
        JobsTest::SetUp();
        savedActive_ = gAppActive;
        gAppActive = 1; // the message pump drains the queue instead of waiting
        scripted_os().queue.clear(); // the test window's own messages
        system_.base().description = &gSystemDescription;
        gSceneSlots = &slots_;
        gFrontEndFrameStart = frame_start;
        gIntroLocation = 77; // no such program: the front end goes on without one
        gKeyCount = 0;
        gKeyReadIndex = gKeyWriteIndex = -1;
        system_.base().gameTime = 1000;
        system_.base().language = 0;
        for (int16_t page : all_pages())
            folder_.write(name(page), page_cut(40));
    }
    void TearDown() override
    {
        gFrontEndFrameStart = nullptr;
        gSceneSlots = nullptr;
        gIntroLocation = kFrontEndLocation;
        current_run = nullptr;
        gAppActive = savedActive_;
        JobsTest::TearDown();
    }
    static std::string name(int16_t page)
    {
        char text[32];
        std::snprintf(text, sizeof text, "cut/%05d.bod", page);
        return text;
    }
    // Runs the front end from the page; the first pass of the script sees frame 1 of the first page.
    FrontEndChoice play(PageRun& run, int16_t start)
    {
        current_run = &run;
        testing::internal::CaptureStdout();
        FrontEndChoice choice = FE_RunFrontEnd(start);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(gFrontEndActive, 0);
        for (B3DScene* scene : slots_.scenes)
            EXPECT_EQ(scene, nullptr);
        return choice;
    }

    SceneSlots slots_ {};
    int32_t savedActive_ = 0;
};

std::vector<int16_t> range(int16_t from, int16_t to)
{
    std::vector<int16_t> pages;
    for (int16_t p = from; p <= to; ++p)
        pages.push_back(p);
    return pages;
}

std::vector<int16_t> join(std::initializer_list<std::vector<int16_t>> parts)
{
    std::vector<int16_t> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}
} // namespace

TEST(FrontEndPages, TheTransitionTableLeadsThroughTheStoryToTheMenu)
{
    struct Case {
        int16_t page;
        bool moved;
        int16_t next;
    };
    const Case cases[] = {{897, false, 898}, {898, false, 899}, {899, false, 900}, {900, false, 2255},
        {2255, false, 2130}, {2131, false, 2132}, {2132, false, 2082}, {2133, false, 2134},
        {2087, false, 2088}, {2088, false, 2091}, {2091, false, 2092}, {2092, false, 2089},
        {2089, false, 2093}, {2093, false, 2094}, {2094, false, 2090}, {2090, false, 2133},
        {2141, false, 2142}, {2142, false, 2126}, {2143, false, 2144}, {2125, false, 2126},
        {2126, false, 2127}, {2127, false, 2128}, {2127, true, 2127}, {2128, false, 901}, {2128, true, 901},
        {2129, false, 2130}, {900, true, 2255}, {945, false, 946}, {946, false, 2126}, {947, false, 948},
        {2217, false, 2218}, {2218, false, 2219}, {2219, false, 2219}, {2220, false, 2126},
        {2221, false, 2222}, {2222, false, 2128}, {2222, true, 2127}, {2223, false, 901},
        {2224, false, 2225}};
    for (const Case& c : cases)
        EXPECT_EQ(FE_NextPage(c.page, c.moved), c.next) << c.page << (c.moved ? " moved" : "");
}

TEST_F(FrontEndTest, GermanLeadsIntoTheGermanMenuPages)
{
    system_.base().language = 49;
    EXPECT_EQ(FE_NextPage(2142, false), 2221);
    EXPECT_EQ(FE_NextPage(946, false), 2221);
    EXPECT_EQ(FE_NextPage(2220, false), 2221);
    EXPECT_EQ(FE_NextPage(2127, true), 2222);
    EXPECT_EQ(FE_NextPage(2127, false), 2223);
    EXPECT_EQ(FE_NextPage(2222, false), 2223);
    EXPECT_EQ(FE_MenuPage(0), 2221);
    system_.base().language = 48;
    EXPECT_EQ(FE_MenuPage(0), 2126);
}

TEST_F(FrontEndTest, AnIdleFrontEndPlaysEveryPageOfTheGraphInOrderAndComesBackToTheMenu)
{
    PageRun run;
    run.script = [](PageRun& r) {
        if (r.count(2126) == 2 && r.on(2126))
            FE_Leave(kChoiceQuit);
    };
    EXPECT_EQ(play(run, 898), kChoiceQuit);
    const std::vector<int16_t> expected = join(
        {{898, 899, 900, 2255, 2130, 2131, 2132}, range(2082, 2088), {2091, 2092, 2089, 2093, 2094, 2090},
            range(2133, 2142), {2126, 2127, 2128}, range(901, 946), {2126}});
    EXPECT_EQ(run.visits, expected);
}

TEST_F(FrontEndTest, EveryPageIsReachedAndEveryChoiceCodeAnswered)
{
    std::set<int16_t> reached;
    auto collect = [&](const PageRun& r) { reached.insert(r.visits.begin(), r.visits.end()); };
    {
        // Idle through the whole English graph.
        PageRun run;
        run.script = [](PageRun& r) {
            if (r.count(2126) == 2)
                r.key('q');
        };
        EXPECT_EQ(play(run, 898), kChoiceQuit);
        collect(run);
    }
    {
        // The soundtrack page: its list repeats until Esc, then it closes to the menu.
        PageRun run;
        run.script = [](PageRun& r) {
            if (r.on(2219) && r.count(2219) == 3 && r.pageFrame == 0)
                r.key(27);
            if (r.on(2126))
                r.key('Q');
        };
        EXPECT_EQ(play(run, 2218), kChoiceQuit);
        EXPECT_EQ(run.visits, (std::vector<int16_t> {2218, 2219, 2219, 2219, 2220, 2126}));
        collect(run);
    }
    {
        // German: the menu pages of its own.
        system_.base().language = 49;
        PageRun run;
        run.script = [](PageRun& r) {
            if (r.on(901))
                r.key('s');
        };
        EXPECT_EQ(play(run, 2142), kChoiceNewGame);
        EXPECT_EQ(run.visits, (std::vector<int16_t> {2142, 2221, 2222, 2223, 901}));
        collect(run);
        system_.base().language = 0;
    }
    for (int16_t page : all_pages())
        EXPECT_TRUE(reached.count(page)) << "page " << page << " was never reached";

    struct Case {
        std::vector<int16_t> keys; // one a frame, on the menu page
        FrontEndChoice choice;
    };
    const Case cases[]
        = {{{'s'}, kChoiceNewGame}, {{'l'}, kChoiceLoadGame}, {{'q'}, kChoiceQuit}, {{'Q'}, kChoiceQuit},
            {{'S', 'h', 'o', 'w'}, kChoiceBodyViewer}, {{'S', 'h', 'o', 'W'}, kChoiceTakeViewer},
            {{'S', 'k', 'h', 'o', 'w'}, kChoiceBodyViewer}, {{13}, kChoiceNewGame}};
    for (const Case& c : cases) {
        PageRun run;
        const std::vector<int16_t> keys = c.keys;
        run.script = [keys](PageRun& r) {
            if (r.frame <= static_cast<int>(keys.size()))
                r.key(keys[r.frame - 1]);
        };
        // A long menu page, so that the keys land on it.
        folder_.write(name(2127), page_cut(2000));
        J3D_ReleaseCut(J3D_FindCut(2127));
        EXPECT_EQ(play(run, 2127), c.choice) << "first key " << c.keys[0];
    }
    // A missing cut answers 0 after the page before it.
    std::remove((folder_.path() + "/" + name(2131)).c_str());
    PageRun run;
    testing::internal::CaptureStderr();
    EXPECT_EQ(play(run, 2130), kChoiceNone);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("2131"), std::string::npos);
    EXPECT_EQ(run.visits, (std::vector<int16_t> {2130}));
}

namespace {
constexpr int16_t kUp = -38; // negative: the virtual key of that number
constexpr int16_t kDown = -40;

// Types one key a frame (0 for none) from the first frame of the start page on; ends the run with 'q'
// once the pages include the stop page.
void type(PageRun& run, std::vector<int16_t> keys, int16_t stopPage = -1)
{
    run.script = [keys, stopPage](PageRun& r) {
        const size_t i = static_cast<size_t>(r.frame - 1);
        if (i < keys.size() && keys[i] != 0)
            keys[i] < 0 ? r.virtualKey(static_cast<int16_t>(-keys[i])) : r.key(keys[i]);
        else if (i >= keys.size() && r.on(stopPage))
            r.key('q');
    };
}
} // namespace

TEST_F(FrontEndTest, MenuSelectionWrapsAndEnterCarriesOutTheItem)
{
    folder_.write(name(2127), page_cut(4000));
    struct Case {
        std::vector<int16_t> keys;
        FrontEndChoice choice;
        int16_t page; // the page the item leads to, -1 for a choice
    };
    // Six items: 0 new game, 1 load, 2 options, 3 quotation, 4 presentation, 5 quit; the arrows wrap.
    const Case cases[] = {{{13}, kChoiceNewGame, -1}, {{kDown, 0, 13}, kChoiceLoadGame, -1},
        {{kDown, 0, kDown, 0, kDown, 0, 13}, kChoiceQuit, kQuotationPage},
        {{kDown, 0, kDown, 0, kDown, 0, kDown, 0, 13}, kChoiceQuit, kPresentationStartPage},
        {{kDown, 0, kDown, 0, kDown, 0, kDown, 0, kDown, 0, 13}, kChoiceQuit, -1},
        {{kDown, 0, kDown, 0, kDown, 0, kDown, 0, kDown, 0, kDown, 0, 13}, kChoiceNewGame, -1},
        {{kUp, 0, 13}, kChoiceQuit, -1}, {{kUp, 0, kUp, 0, 13}, kChoiceQuit, kPresentationStartPage},
        {{kDown, 0, kUp, 0, 13}, kChoiceNewGame, -1}, {{343}, kChoiceNewGame, -1},
        {{431}, kChoiceNewGame, -1}};
    for (const Case& c : cases) {
        PageRun run;
        type(run, c.keys, c.page);
        EXPECT_EQ(play(run, 2127), c.choice) << "keys " << c.keys.size();
        if (c.page >= 0)
            EXPECT_EQ(run.visits, (std::vector<int16_t> {2127, c.page})) << "keys " << c.keys.size();
        else
            EXPECT_EQ(run.visits, (std::vector<int16_t> {2127}));
    }
}

TEST_F(FrontEndTest, TheSelectionIsKeptAcrossPagesAndResetForEachCall)
{
    folder_.write(name(2127), page_cut(200));
    // Down on 2127 moves the selection, so 2127 plays again; Esc there restarts it with item 1 kept.
    PageRun run;
    type(run, {kDown, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 27, 0, 13});
    EXPECT_EQ(play(run, 2127), kChoiceLoadGame);
    EXPECT_EQ(run.visits, (std::vector<int16_t> {2127, 2127, 2127}));
    PageRun again;
    type(again, {13});
    EXPECT_EQ(play(again, 2127), kChoiceNewGame);
}

TEST_F(FrontEndTest, KeysOnEachKindOfPage)
{
    folder_.write(name(2133), page_cut(200));
    folder_.write(name(2219), page_cut(200));
    struct Case {
        int16_t start;
        std::vector<int16_t> keys;
        std::vector<int16_t> visits; // until 'q' on the last one
    };
    const Case cases[] = {
        {2133, {27}, {2133, 2126}}, // Esc on a story page: the menu
        {2133, {'i'}, {2133, 2255}}, // 'i': the quotation page
        {2219, {27}, {2219, 2220}}, // Esc on the soundtrack list: its close
        {2127, {27}, {2127, 2127}}, // Esc on the menu: the menu again
        {2126, {27}, {2126, 2127}}, {2128, {27}, {2128, 2127}},
        {2133, {32, 98, 'k', kUp, kDown, 13}, {2133, 2134}}, // keys that do nothing there
    };
    for (const Case& c : cases) {
        PageRun run;
        type(run, c.keys, c.visits.back());
        EXPECT_EQ(play(run, c.start), kChoiceQuit) << c.start;
        EXPECT_EQ(run.visits, c.visits) << c.start;
    }
}

TEST_F(FrontEndTest, ARepeatedKeyActsOnceUnlessAFrameWithoutKeyComesBetween)
{
    folder_.write(name(2127), page_cut(400));
    struct Case {
        std::vector<int16_t> keys;
        FrontEndChoice choice;
    };
    // Two Downs in consecutive frames move once (item 1: load); with a gap between, twice (item 2: the
    // options dialog, and the menu stays until 'q').
    const Case cases[] = {{{kDown, kDown, 13}, kChoiceLoadGame}, {{kDown, 0, kDown, 13}, kChoiceQuit},
        {{'S', 'h', 'h', 'o', 'w'}, kChoiceBodyViewer}, {{'S', 'o', 'h', 'o', 'w'}, kChoiceQuit},
        {{'S', 'h', 'o', 'x', 'W'}, kChoiceTakeViewer}, {{'S', 'h', 'w', 'o', 'w'}, kChoiceQuit},
        {{'h', 'o', 'w'}, kChoiceQuit}};
    for (const Case& c : cases) {
        PageRun run;
        type(run, c.keys, 2127);
        EXPECT_EQ(play(run, 2127), c.choice) << "keys " << c.keys.size() << " " << c.keys[1];
    }
}

TEST_F(FrontEndTest, SkipToMenuActsOnlyWhileTheFrontEndRuns)
{
    gFEPage = 2133;
    gFEPageGoesOn = 1;
    FE_SkipToMenu();
    EXPECT_EQ(gFEPage, 2133);
    EXPECT_EQ(gFEPageGoesOn, 1);
    folder_.write(name(2133), page_cut(400));
    PageRun run;
    run.script = [](PageRun& r) {
        if (r.frame == 2)
            FE_SkipToMenu();
        if (r.on(2126))
            r.key('q');
    };
    EXPECT_EQ(play(run, 2133), kChoiceQuit);
    EXPECT_EQ(run.visits, (std::vector<int16_t> {2133, 2126}));
}

TEST_F(FrontEndTest, AStartPageWithoutCutShowsNothingAndAnswersNone)
{
    PageRun run;
    EXPECT_EQ(play(run, 1234), kChoiceNone);
    EXPECT_TRUE(run.visits.empty());
}

TEST_F(FrontEndTest, TheSelectedMenuItemShowsItsHighlightedDetailAndTheSeventhHidesWithoutALongGame)
{
    folder_.write(name(2127),
        "VER:2;\nP 0; B -1;\n{ 0; 0; 0; 0; 0; 0; 0; 400; 1; }\n{ 0; 0; 0; 0; 0; 0; 0; 0; -1; }\n"
        "P 1; B 458; { 0; 0; 0; 0; 0; 0; 0; 0; -1; }\nP 2; B 459; { 0; 0; 0; 0; 0; 0; 0; 0; -1; }\n"
        "P 3; B 523; { 0; 0; 0; 0; 0; 0; 0; 0; -1; }\nP 4; B 478; { 0; 0; 0; 0; 0; 0; 0; 0; -1; }\n");
    struct Seen {
        int32_t detail[4];
        bool seventhHidden;
    };
    std::vector<Seen> seen;
    PageRun run;
    // The location's load frees every body, so the bodies are made on the opening page.
    run.script = [&seen, this](PageRun& r) {
        if (r.on(2126)) {
            if (r.frame == 1)
                for (int32_t body : {458, 459, 523, 478})
                    makeBody({.number = body, .groups = 2});
            return;
        }
        B3DScene* sector = gSceneSlots->scenes[SCENE_SECTOR];
        Seen s {};
        constexpr int32_t kBodies[4] = {458, 459, 523, 478};
        for (ListNode* n = SYS_FirstNode(&sector->instances); n; n = SYS_NextNode(n)) {
            B3DInstance* inst = B3D_InstOf(n);
            for (int i = 0; i < 4; ++i)
                if (inst->bodyNumber == kBodies[i])
                    s.detail[i] = inst->detailLevel;
            if (inst->bodyNumber == 523)
                s.seventhHidden = inst->flags & B3DF_INVISIBLE;
        }
        seen.push_back(s);
        if (r.pageFrame == 2)
            r.virtualKey(40);
        if (r.pageFrame == 5)
            r.key('q');
    };
    EXPECT_EQ(play(run, 2126), kChoiceQuit);
    ASSERT_GE(seen.size(), 6u);
    // Frame 2 saw the first frame's drawing: item 0 (458, and German 478) highlighted; after Down item 1.
    EXPECT_EQ(std::vector<int32_t>(seen[1].detail, seen[1].detail + 4), (std::vector<int32_t> {1, 0, 0, 1}));
    EXPECT_TRUE(seen[1].seventhHidden);
    EXPECT_EQ(std::vector<int32_t>(seen[4].detail, seen[4].detail + 4), (std::vector<int32_t> {0, 1, 0, 0}));
}

TEST_F(FrontEndTest, TheSoundtrackRowWrapsBothWays)
{
    folder_.write(name(2219), page_cut(4000));
    struct Case {
        int16_t from;
        int16_t key;
        int16_t to;
    };
    const Case cases[] = {{0, kDown, 1}, {16, kDown, 17}, {17, kDown, 0}, {1, kUp, 0}, {0, kUp, 17}};
    for (const Case& c : cases) {
        gJukeboxRow = c.from;
        PageRun run;
        type(run, {c.key, 0, 'q'});
        EXPECT_EQ(play(run, 2219), kChoiceQuit);
        EXPECT_EQ(gJukeboxRow, c.to) << c.from;
    }
    gJukeboxRow = 0;
}

TEST_F(FrontEndTest, APageShowsItsCaptionAndCockpitAndReleasesThemWithThePage)
{
    folder_.write(name(905), page_cut(900));
    char text[] = "Welcome";
    gDemoEntries[0] = {905, 100, 100, text};
    gDemoEntryCount = 1;
    struct Seen {
        size_t cutScene, instruments;
    };
    std::vector<Seen> seen;
    PageRun run;
    run.script = [&seen](PageRun& r) {
        if (r.on(905))
            seen.push_back({members(&gSceneSlots->scenes[SCENE_CUT]->instances).size(),
                members(&gSceneSlots->scenes[SCENE_COCKPIT]->instances).size()});
        if (r.on(906))
            r.key('q');
    };
    EXPECT_EQ(play(run, 905), kChoiceQuit);
    gDemoEntryCount = 0;
    ASSERT_GE(seen.size(), 20u);
    // The cockpit body and one light for the page's white light, from the first frame on.
    EXPECT_EQ(seen[0].instruments, 2u);
    EXPECT_EQ(seen[0].cutScene, 0u);
    // The caption comes after 100 ms, grows, stays 100 ms, shrinks and goes.
    size_t shown = 0;
    for (const Seen& s : seen)
        shown += s.cutScene;
    EXPECT_GE(shown, 20u);
    EXPECT_EQ(seen.back().cutScene, 0u);
    EXPECT_EQ(gCaptionText, nullptr);
}

TEST_F(FrontEndTest, EachPageIsCapturedOnceInARunASecondIntoItsFirstVisit)
{
    // The run flag of the packed data files asks for page pictures: every ordinary run has it.
    SystemDescription description = gSystemDescription;
    description.patterns[PAT_CAPTURE] = "c:\\kcaps\\%06d.tga";
    system_.base().description = &description;
    system_.base().runFlags |= RUNF_PACKED;
    system_.base().screenshotCounter = 0;
    RBM* const previousScreen = gScreenBuffers[0];
    RBM* screen = RBM_AllocBitmap(16, 8, 16, RBMF_CHUNKY);
    ASSERT_NE(screen, nullptr);
    gScreenBuffers[0] = screen;

    // 2133 and 2134 last long enough for a picture, 2135 does not; the run comes back to 2133 and 2134,
    // whose second visits take none, and neither does a second call.
    folder_.write(name(2133), page_cut(1200));
    folder_.write(name(2134), page_cut(1200));
    folder_.write(name(2135), page_cut(900));
    PageRun first;
    first.script = [](PageRun& r) {
        if (r.on(2135) && r.pageFrame == 2)
            FE_GoToPage(2133);
        if (r.count(2134) == 2 && r.pageFrame >= 55)
            r.key('q');
    };
    EXPECT_EQ(play(first, 2133), kChoiceQuit);
    EXPECT_EQ(first.visits, (std::vector<int16_t> {2133, 2134, 2135, 2133, 2134}));
    EXPECT_EQ(system_.base().screenshotCounter, 2u);
    PageRun again;
    again.script = [](PageRun& r) {
        if (r.pageFrame >= 55)
            r.key('q');
    };
    EXPECT_EQ(play(again, 2133), kChoiceQuit);
    EXPECT_EQ(system_.base().screenshotCounter, 2u);

    // Pages not captured before, left by a key in one of their frames: the picture comes a second into
    // the page (the location's clock adds the real time of each logic step to the 20 ms of a frame, so
    // the frames are taken well before and well after it).
    struct Case {
        int16_t page;
        int leaveFrame;
        uint32_t pictures; // in the run so far
    };
    const Case cases[] = {{2136, 40, 2u}, {2137, 60, 3u}, {2138, 60, 4u}};
    for (const Case& c : cases) {
        folder_.write(name(c.page), page_cut(2000));
        PageRun run;
        run.script = [&](PageRun& r) {
            if (r.pageFrame == c.leaveFrame)
                r.key('q');
        };
        EXPECT_EQ(play(run, c.page), kChoiceQuit) << c.page;
        EXPECT_EQ(system_.base().screenshotCounter, c.pictures) << c.leaveFrame;
    }
    gScreenBuffers[0] = previousScreen;
    RBM_FreeBitmap(screen);
}
