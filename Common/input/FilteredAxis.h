#pragma once
// One stick of an input device: its latest raw reading and a smoothed value, a raised-cosine
// weighted average of the readings of the last input-damping time.

#include "Common/base/Types.h"
#include "Common/math/Vector.h"

class FilteredAxis
{
public:
    static constexpr int kFilterItems = 32;

    struct FilterItem
    {
        Vector3 m_vInput;       // a raw reading
        f32 m_fTimeSinceRead;   // seconds since it was taken
    };

    FilteredAxis();

    // Forgets every reading: all items too old to count, the filtered value zero.
    void Clear();
    // Takes m_vAxis as the newest reading, ages the others by dt and averages those younger
    // than the damping time. Without a positive damping time the newest reading is taken as is.
    void Filter(f32 dt);

    FilterItem m_aFilteredInput[kFilterItems]; // a ring
    Vector3 m_vFilteredAxis;
    u32 m_nFilterStart; // ring index of the newest item
    Vector3 m_vAxis;    // latest raw reading, each component within [-1, 1]
    Vector2 m_vPolar;   // x: angle in turns, y: magnitude
};
