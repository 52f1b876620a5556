#pragma once
// A settings record of the start-up's own, the scripted dialog host and the scripted window system,
// with no screen and no input base unless a test opens them.

#include <gtest/gtest.h>

#include "dialogs/services.h"
#include "graphics2d/services.h"
#include "platform/dialog/scripted_dialogs.h"
#include "platform/os/scripted_os.h"
#include "system/services.h"

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        scripted_os_reset();
        scripted_dialogs_reset();
        gMainWindow = 0;
        gDialogOpen = 0;
        gAppActive = 1;
        gReopenRequest = 0;
        gDialogWindow = 0;
        static char arg0[] = "WinCalled";
        static char* args[] = {arg0, nullptr};
        ASSERT_NE(SYS_OpenSystemBase(1, args, 0, &gSystemDescription), nullptr);
    }
    void TearDown() override
    {
        SYS_CloseSystemBase(1);
        gDialogOpen = 0;
        gAppActive = 0;
    }
    static void script(std::vector<ScriptedStep> steps) { scripted_dialogs().steps = std::move(steps); }
    static const DialogItem* seenItem(size_t look, int32_t id)
    {
        const auto& seen = scripted_dialogs().seen;
        if (look >= seen.size())
            return nullptr;
        for (const DialogItem& item : seen[look].items)
            if (item.id == id)
                return &item;
        return nullptr;
    }
};
