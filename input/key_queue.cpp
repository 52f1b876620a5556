/*
 * Keeps the newest key presses in a small ring and turns them into game key codes as they are
 * read. IN_PushKey hands a producer a cleared slot, which IN_QueueKey fills for window messages;
 * IN_ReadKey consumes a slot and picks the device tables or the virtual-key table. The write index
 * stays gKeyCount steps ahead of the read index around the ring, so the two indexes and the count
 * must change together.
 */
#include "input/key_queue.h"

#include <array>

#include "input/input.h"

KeyEvent gKeyQueue[kKeyQueueEntries];
int16_t gKeyWriteIndex = -1;
int16_t gKeyReadIndex = -1;
int16_t gKeyCount = 0;
// Non-zero selects the shifted device table. It is looked at when a key is read, not when it is
// queued.
int32_t gShiftDown = 0;

namespace {
int16_t advance(int16_t index)
{
    // Index 3 goes back to 0, and the starting value -1 also moves to 0, so the first key lands in
    // entry 0.
    return index < kKeyQueueEntries - 1 ? static_cast<int16_t>(index + 1) : 0;
}

struct DeviceKey {
    uint8_t scanCode;
    int16_t code;
    int16_t shifted; // 0: the same code shifted or not
};

// Device key codes to game key codes.
constexpr DeviceKey kDeviceKeys[] = {
    {1, 27, 0},
    {2, '1', '!'},
    {3, '2', '"'},
    {4, '3', 167},
    {5, '4', '$'},
    {6, '5', '%'},
    {7, '6', '&'},
    {8, '7', '/'},
    {9, '8', '('},
    {10, '9', ')'},
    {11, '0', '='},
    {12, '-', 0},
    {13, '=', 0},
    {14, 8, 0},
    {15, 9, 0},
    {16, 'q', 'Q'},
    {17, 'w', 'W'},
    {18, 'e', 'E'},
    {19, 'r', 'R'},
    {20, 't', 'T'},
    {21, 'y', 'Y'},
    {22, 'u', 'U'},
    {23, 'i', 'I'},
    {24, 'o', 'O'},
    {25, 'p', 'P'},
    {26, '(', 0},
    {27, ')', 0},
    {28, 13, 0},
    {29, 411, 0},
    {30, 'a', 'A'},
    {31, 's', 'S'},
    {32, 'd', 'D'},
    {33, 'f', 'F'},
    {34, 'g', 'G'},
    {35, 'h', 'H'},
    {36, 'j', 'J'},
    {37, 'k', 'K'},
    {38, 'l', 'L'},
    {39, ';', 0},
    {40, '"', 0},
    {41, 39, 0},
    {43, '\\', 0},
    {44, 'z', 'Z'},
    {45, 'x', 'X'},
    {46, 'c', 'C'},
    {47, 'v', 'V'},
    {48, 'b', 'B'},
    {49, 'n', 'N'},
    {50, 'm', 'M'},
    {51, ',', 0},
    {52, '.', 0},
    {53, '/', 0},
    {55, '*', 0},
    {56, 409, 0},
    {57, 32, 0},
    {58, 415, 0},
    {59, 265, 0},
    {60, 266, 0},
    {61, 267, 0},
    {62, 268, 0},
    {63, 269, 0},
    {64, 270, 0},
    {65, 271, 0},
    {66, 272, 0},
    {67, 273, 0},
    {68, 274, 0},
    {69, 416, 0},
    {70, 417, 0},
    {71, 418, 0},
    {72, 419, 0},
    {73, 420, 0},
    {74, 421, 0},
    {75, 422, 0},
    {76, 423, 0},
    {77, 424, 0},
    {78, 425, 0},
    {79, 426, 0},
    {80, 427, 0},
    {81, 428, 0},
    {82, 429, 0},
    {83, 430, 0},
    {87, 275, 0},
    {88, 276, 0},
    {100, 277, 0},
    {101, 278, 0},
    {102, 279, 0},
    {156, 431, 0},
    {157, 412, 0},
    {181, 432, 0},
    {183, 433, 0},
    {184, 410, 0},
    {197, 437, 0},
    {199, 262, 0},
    {200, 259, 0},
    {201, 339, 0},
    {203, 260, 0},
    {205, 261, 0},
    {207, 360, 0},
    {208, 258, 0},
    {209, 338, 0},
    {210, 331, 0},
    {211, 330, 0},
    {219, 434, 0},
    {220, 435, 0},
    {221, 436, 0},
};

constexpr std::array<int16_t, 256> build_device_table(bool shifted)
{
    // Zero-filled first, so scan codes with no row in kDeviceKeys translate to 0.
    std::array<int16_t, 256> table {};
    // Scan code 2 gives '1' or, shifted, '!'; scan code 14 has no shifted code and gives 8 in both
    // tables.
    for (const DeviceKey& key : kDeviceKeys)
        table[key.scanCode] = (shifted && key.shifted) ? key.shifted : key.code;
    return table;
}

constexpr auto kDeviceTable = build_device_table(false);
constexpr auto kDeviceTableShifted = build_device_table(true);

struct VirtualKey {
    uint8_t vk;
    int16_t code;
};

// Virtual keys with a game key code of their own; the rest answer as their own number.
constexpr VirtualKey kVirtualKeys[] = {
    {19, 256},
    {33, 339},
    {34, 338},
    {35, 360},
    {36, 262},
    {37, 260},
    {38, 259},
    {39, 261},
    {40, 258},
    {42, 256},
    {44, 256},
    {45, 331},
    {46, 330},
    {47, 256},
    {112, 265},
    {113, 266},
    {114, 267},
    {115, 268},
    {116, 269},
    {117, 270},
    {118, 271},
    {119, 272},
    {120, 273},
    {121, 274},
    {122, 275},
    {123, 276},
    {144, 256},
    {145, 256},
};

int16_t translate_virtual_key(int32_t vk)
{
    // 19 and 145 are the lowest and highest numbers in the table, so others skip the search. For
    // example 112 becomes 265, while 65 is searched for, not found and stays 65.
    if (vk >= 19 && vk <= 145)
        for (const VirtualKey& key : kVirtualKeys)
            if (key.vk == vk)
                return key.code;
    return static_cast<int16_t>(vk);
}
} // namespace

KeyEvent* IN_PushKey()
{
    // When full, the oldest entry is skipped and the count stays at 4. After four unread pushes
    // the indexes are read -1 and write 3; a fifth push makes both 0, and the next read takes
    // entry 1, the second key pushed.
    if (gKeyCount >= kKeyQueueEntries)
        gKeyReadIndex = advance(gKeyReadIndex);
    else
        ++gKeyCount;
    gKeyWriteIndex = advance(gKeyWriteIndex);
    // Cleared, so that the fields the producer does not write never carry an older key.
    gKeyQueue[gKeyWriteIndex] = {};
    return &gKeyQueue[gKeyWriteIndex];
}

void IN_QueueKey(int32_t code, int32_t isVirtualKey)
{
    KeyEvent* entry = IN_PushKey();
    entry->code = code;
    entry->isVirtualKey = isVirtualKey;
}

int16_t IN_ReadKey()
{
    if (gKeyCount <= 0)
        return 0;
    gKeyReadIndex = advance(gKeyReadIndex);
    --gKeyCount;
    if (gInputBase && (gInputBase->flags & INF_NEWEST_KEY_ONLY)) {
        // Jumping to the write index with a count of 0 leaves the ring in its ordinary empty
        // state.
        gKeyReadIndex = gKeyWriteIndex;
        gKeyCount = 0;
    }
    const KeyEvent& entry = gKeyQueue[gKeyReadIndex];
    if (gInputBase && gInputBase->directInput && gInputBase->keyboardDevice) {
        // Entries from IN_QueueKey keep a scan code of 0 and so read as 0 in this mode. The entry
        // is already consumed at this point, so a 0 answer does not prove that the queue is empty.
        uint8_t scan = entry.scanCode;
        if (scan < 1 || scan > 221)
            return 0;
        return gShiftDown ? kDeviceTableShifted[scan] : kDeviceTable[scan];
    }
    return entry.isVirtualKey ? translate_virtual_key(entry.code) : static_cast<int16_t>(entry.code);
}
