#pragma once
// The sample time bar of the sample data set, "Sample.tmb" in the time-bar folder of the sample
// pack. It drives one object of the level, named by a fixed GUID, through two sections:
//   a specific line of code 0xA0006 (an AI order, 0xB0001 with [VarInt 100, p0]): section 0 a block
//   at 0.25 s for 0.5 s with p0 = 1, section 1 a block at 2.0 s for 0.5 s with p0 = 2;
//   a general line sending 0x30001 with a VarInt: section 0 at 1.0 s for 0.25 s with 7, section 1
//   at 2.5 s for 0.25 s with 8.
// Section 1 may be ended early by the next-section message.

#include "Common/base/Guid.h"

class Archive;

namespace SampleTimeBar
{
constexpr const char* kName = "Sample.tmb";
// Data1 of the GUID of the object the bar drives (the other parts are 0).
constexpr u32 kObjectGuid = 0x5A3B1E01;
// The class ID stored with the object's handle.
constexpr u32 kObjectClassID = 1007;

// Writes the bar with the engine's own TimeBar::Serialize (chunk "TIMB", version 4).
bool Write(Archive& ar);
}
