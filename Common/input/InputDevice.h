#pragma once
// The abstract input device: a pad's two sticks with their filters, its raw buttons and the
// command bits they map to, and the history of command-button events. A platform device fills
// the raw values in PollDevice; ReadInput turns them into what actors read.

#include "Common/input/FilteredAxis.h"
#include "Common/base/Flags.h"
#include "Common/input/InputState.h"
#include "Common/base/Types.h"
#include "Common/math/Vector.h"

// The device's own flag bits (its Flags base).
enum : u32
{
    INPUT_DEVICE_FROZEN = 1, // readings keep the filtered sticks and buttons as they are
};

class InputDevice : public Flags
{
public:
    enum
    {
        AXIS_MAIN = 0,
        AXIS_SECOND = 1,
        AXIS_COUNT = 2,
    };

    InputDevice();
    virtual ~InputDevice() = default;

    virtual void EndFrame();
    virtual void DebugRawRead(Vector2& v);
    virtual bool IsValid() const = 0;
    virtual bool ForceCircular();
    // True when the device builds its button history itself rather than ReadInput.
    virtual bool FillOwnHistory() const;
    // Reads the hardware into the raw axes and m_Buttons; the base form is Reset.
    virtual void PollDevice(f32 time);

    // Sticks, filters, buttons and history cleared; only the dead-stick bit held.
    void Reset();
    // Stores v, each component clamped to [-1, 1], as the raw reading of the axis.
    void SetAxis(int axis, const Vector3& v);
    // The command bits of raw button bits 0-29 through the game's button map and command-mapping
    // table; raw bit 30 (dead stick) is kept and bit 31 dropped.
    static u32 MapButtons(u32 raw);
    // Polar form of a stick position: angle in turns (0 up, 0.25 right) and magnitude, corrected
    // for the gate so that a full push reads 1 in every direction; both clamped to [0, 1].
    static void CalcPolar(f32 x, f32 y, f32& angle, f32& magnitude, bool circular);
    // One reading at `time`, dt seconds after the last: poll (when asked), record or play back,
    // button events, filtering, polar form and dead zone.
    void ReadInput(f32 time, f32 dt, bool poll);

    FilteredAxis m_Axis[AXIS_COUNT];
    Flags m_Buttons;         // raw button bits and the dead-stick bit
    Flags m_Changes;         // raw bits changed by the last reading
    Flags m_commandButtons;  // command bits held
    Flags m_commandChanges;  // command bits changed by the last reading
    History m_ButtonHistory; // command-button events

private:
    void RecordOrPlay();
    void AppendButtonEvents(f32 time);
    void ApplyDeadZone();
};
