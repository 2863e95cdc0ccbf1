#pragma once
// StateMachines: the seven object state machines built into the game, as byte tables. Byte 0 of
// a machine is R, the highest physical state that may be requested; then come R + 1 rows of N
// signed bytes, row r for request r (0: continue after a state's animation), column c for the
// current internal state, each the next internal state or -1. A value 0x40 + s goes to s and
// makes the states from s on that continue alike alternatives for choosing a manipulation. Each
// machine's companion list gives, per internal state, the physical states requestable from it,
// zero-terminated; the list -1 offers none. The machine type stored with an object is the
// position in these tables.

#include "Common/base/Types.h"

class StateMachines
{
public:
    static constexpr int kMachines = 7;
    // Marks the next internal state as the first of a run of alternatives.
    static constexpr int kAlternatives = 0x40;

    static const s8 TwoStateOneWay[];
    static const s8 TwoStateTwoWay[];
    static const s8 TwoStateTwoWayEntry[];
    static const s8 OneStateOneWay[];
    static const s8 TwoStateTwoWayEntryLoop[];
    static const s8 ThreeStateTwoWay[];
    static const s8 Flower[];

    static const s8 TwoStateOneWayPhysicals[];
    static const s8 TwoStateTwoWayPhysicals[];
    static const s8 TwoStateTwoWayEntryPhysicals[];
    static const s8 OneStateOneWayPhysicals[];
    static const s8 TwoStateTwoWayEntryLoopPhysicals[];
    static const s8 ThreeStateTwoWayPhysicals[];
    static const s8 FlowerPhysicals[];

    // By machine type.
    static const s8* const sm_apMachines[kMachines];
    static const int sm_anSizes[kMachines]; // bytes of each machine table
    static const s8* const sm_apPhysicals[kMachines];
    static const int sm_anPhysicalSizes[kMachines]; // bytes of each requestable list
    // N of each machine: (size - 1) / (R + 1), computed when the program starts.
    static const int sm_anCounts[kMachines];

    // True for a built-in machine type.
    static bool Valid(int type) { return type >= 0 && type < kMachines; }
    // The next internal state of the built-in machine, or -1 outside its states and requests.
    static int Next(int type, int current, int request);
    // The requestable list of the internal state (zero-terminated), or null outside the states.
    static const s8* Physicals(int type, int state);
};
