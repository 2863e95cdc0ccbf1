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

// The responses of the sample skeleton's call-and-response set (SampleAnimProject.h): bars of
// time-bar type kResponseType (they receive [other actor, object]), each one general line on one
// actor whose one section, kResponseLength long, sends the AI's on command 0x110003 at its start
// (a spoken line's stand-in that changes nothing). The leader's call addresses the character,
// the answer and the arrival the arena's companion.
constexpr const char* kCallName = "Call.tmb";
constexpr const char* kAnswerName = "Answer.tmb";
constexpr const char* kArriveName = "Arrive.tmb";
constexpr u8 kResponseType = 1;
constexpr float kResponseLength = 1.0f;
constexpr unsigned kResponseMessage = 0x110003;
bool WriteResponse(Archive& ar, const VEK_GUID& actor);
}
