#pragma once
// The P_ time library of registry slot 9: delays and waits, the game clock, random numbers and the
// time warp. Waits are wait nodes of the program base; the program tick answers them when they are due.

#include <cstdint>

// Function indices, in the order of the slot's name table.
enum PTimeFunction : int32_t {
    PT_DELAY,
    PT_WAIT_FOR_START,
    PT_WAIT_FOR_INTERRUPT,
    PT_INTERRUPT,
    PT_RANDOM,
    PT_RANDOM_LOW_NORM,
    PT_GET_ABS_SEC,
    PT_GET_ABS_MILLISEC,
    PT_GET_ABS_TIME,
    PT_GET_LAST_FRAME_DELAY,
    PT_SET_TIME_WARP_FACTOR,
    PT_GET_TIME_WARP_FACTOR,
    PT_CMP_SEC,
    PT_ADD_SEC,
    PT_CMP_TIME,
    PT_ADD_TIME,
    PT_SET_ABS_TIME,
    PT_SET_TIME_WARP_FACTOR_DISPLAY,
    PT_GET_TIME_WARP_FACTOR_DISPLAY,
    PT_FUNCTION_COUNT
};

// Answers every call once, at once or through a wait node; returns 1.
int32_t P_TimeDispatch(int32_t callerSlot, int32_t callerHandle, int32_t index, int32_t count, int32_t* args);

// A number 0..n-1 from the random sequence, 0 when n < 1. A draw is one number of the sequence for
// n <= 32768 and that number times 65536 above; draws at or above the largest multiple of n are drawn
// again, 21 draws in all, and 0 is answered when none was accepted.
int32_t P_RandomBelow(int32_t n);
// a - b on the 32,400-second circle, folded into -16,200..16,200; 16-bit operands and result.
int16_t P_CmpSec(int16_t a, int16_t b);
// t + d on the 32,400-second circle; 16-bit operands and result.
int16_t P_AddSec(int16_t t, int16_t d);
