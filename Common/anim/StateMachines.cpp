/*
 * Defines the seven built-in machine tables and their zero-terminated requestable lists, gathers
 * both by machine type into pointer and byte-size arrays, and derives each machine's state count N
 * from its size. Next reads one transition byte, and Physicals walks to one state's requestable
 * list. Both check the type and ranges first and answer -1 or null outside them.
 */
#include "Common/anim/StateMachines.h"

// clang-format off
const s8 StateMachines::TwoStateOneWay[] = {
    2,
    -1, 2, -1,
    -1, -1, -1,
    1, -1, -1};
const s8 StateMachines::TwoStateTwoWay[] = {
    2,
    -1, 2, -1, 0,
    -1, -1, 3, -1,
    1, -1, -1, -1};
const s8 StateMachines::TwoStateTwoWayEntry[] = {
    3,
    -1, 2, -1, 4, -1, 2,
    -1, -1, -1, -1, -1, -1,
    1, -1, -1, -1, 5, -1,
    -1, -1, 3, -1, -1, -1};
const s8 StateMachines::OneStateOneWay[] = {
    1,
    -1, 0,
    1, -1};
const s8 StateMachines::TwoStateTwoWayEntryLoop[] = {
    3,
    -1, 2, -1, 4, -1, 2, 0,
    6, -1, -1, -1, -1, -1, -1,
    1, -1, -1, -1, 5, -1, -1,
    -1, -1, 3, -1, -1, -1, -1};
const s8 StateMachines::ThreeStateTwoWay[] = {
    3,
    -1, 2, -1, 0, 5, -1, 2,
    -1, -1, 3, -1, -1, -1, -1,
    1, -1, -1, -1, -1, 6, -1,
    -1, -1, 4, -1, -1, -1, -1};
const s8 StateMachines::Flower[] = {
    2,
    -1, 2, -1, 0, 2, 2, 2, 2,
    -1, -1, 3, -1, -1, -1, -1, -1,
    1, -1, 68, -1, -1, -1, -1, -1};

const s8 StateMachines::TwoStateOneWayPhysicals[] = {2, 0, -1, 0, -1, 0};
const s8 StateMachines::TwoStateTwoWayPhysicals[] = {2, 0, -1, 0, 1, 0, -1, 0};
const s8 StateMachines::TwoStateTwoWayEntryPhysicals[] = {2, 0, -1, 0, 3, 0, -1, 0, 2, 0, -1, 0};
const s8 StateMachines::OneStateOneWayPhysicals[] = {1, 0, -1, 0};
const s8 StateMachines::TwoStateTwoWayEntryLoopPhysicals[] = {1, 2, 0, -1, 0, 3, 0, -1, 0, 2, 0, -1, 0, -1, 0};
const s8 StateMachines::ThreeStateTwoWayPhysicals[] = {2, 0, -1, 0, 1, 3, 0, -1, 0, -1, 0, 2, 0, -1, 0};
const s8 StateMachines::FlowerPhysicals[] = {2, 0, -1, 0, 1, 2, 0, -1, 0, -1, 0, -1, 0, -1, 0, -1, 0};
// clang-format on

const s8* const StateMachines::sm_apMachines[kMachines] = {
    TwoStateOneWay, TwoStateTwoWay, TwoStateTwoWayEntry, OneStateOneWay, TwoStateTwoWayEntryLoop, ThreeStateTwoWay,
    Flower};
// s8 is one byte, so each sizeof is the table's length in entries.
const int StateMachines::sm_anSizes[kMachines] = {
    int(sizeof(TwoStateOneWay)),          int(sizeof(TwoStateTwoWay)),   int(sizeof(TwoStateTwoWayEntry)),
    int(sizeof(OneStateOneWay)),          int(sizeof(TwoStateTwoWayEntryLoop)), int(sizeof(ThreeStateTwoWay)),
    int(sizeof(Flower))};
const s8* const StateMachines::sm_apPhysicals[kMachines] = {
    TwoStateOneWayPhysicals,          TwoStateTwoWayPhysicals,   TwoStateTwoWayEntryPhysicals, OneStateOneWayPhysicals,
    TwoStateTwoWayEntryLoopPhysicals, ThreeStateTwoWayPhysicals, FlowerPhysicals};
const int StateMachines::sm_anPhysicalSizes[kMachines] = {
    int(sizeof(TwoStateOneWayPhysicals)),          int(sizeof(TwoStateTwoWayPhysicals)),
    int(sizeof(TwoStateTwoWayEntryPhysicals)),     int(sizeof(OneStateOneWayPhysicals)),
    int(sizeof(TwoStateTwoWayEntryLoopPhysicals)), int(sizeof(ThreeStateTwoWayPhysicals)),
    int(sizeof(FlowerPhysicals))};

namespace
{
int CountStates(int type)
{
    // Byte 0 is R and the rest is R + 1 rows of N, so R = 1 with 9 bytes gives (9 - 1) / 2 = 4
    // states. The arrays it reads are defined above, so they are set before sm_anCounts.
    return (StateMachines::sm_anSizes[type] - 1) / (StateMachines::sm_apMachines[type][0] + 1);
}
}

const int StateMachines::sm_anCounts[kMachines] = {CountStates(0), CountStates(1), CountStates(2), CountStates(3),
                                                   CountStates(4), CountStates(5), CountStates(6)};

int StateMachines::Next(int type, int current, int request)
{
    if (!Valid(type))
        return -1;
    const int n = sm_anCounts[type];
    const s8* table = sm_apMachines[type];
    // request may equal R, since there are R + 1 rows; current must be below N.
    if (current < 0 || current >= n || request < 0 || request > table[0])
        return -1;
    // The rows follow byte 0 in row-major order: with N = 3, request 2 in state 1 reads byte 1 + 2
    // * 3 + 1 = 8.
    return table[1 + request * n + current];
}

const s8* StateMachines::Physicals(int type, int state)
{
    if (!Valid(type) || state < 0 || state >= sm_anCounts[type])
        return nullptr;
    const s8* p = sm_apPhysicals[type];
    // Steps past one list per earlier state, each up to and including its 0, so state 2 skips two
    // terminators.
    for (int s = 0; s < state; ++s)
        while (*p++ != 0)
        {
        }
    return p;
}
