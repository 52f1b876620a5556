#pragma once
// Runs a load on a heap that hands out only the first `allowed` blocks and refuses the rest, with the
// standard output and error (the out-of-memory message and box) captured; the standard heap is back
// afterwards. Meant for use under FastMemoryMode(false), where every block comes from the heap.

#include <gtest/gtest.h>

#include <cstddef>

#include "system/memory.h"

template<class Load> auto load_with_blocks(int allowed, Load load)
{
    static int left;
    left = allowed;
    gHeap.allocate = [](size_t size) -> void* { return left-- > 0 ? kStandardHeap.allocate(size) : nullptr; };
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    auto result = load();
    testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    gHeap = kStandardHeap;
    return result;
}
