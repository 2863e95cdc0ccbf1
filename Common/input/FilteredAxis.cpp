/*
 * Smooths a stick's readings. Filter pushes the raw reading into a ring of 32 and averages the
 * items younger than the damping time, weighted by a raised cosine of their age.
 */
#include "Common/input/FilteredAxis.h"

#include <cmath>

#include "Common/input/InputManager.h"

FilteredAxis::FilteredAxis()
    : m_vFilteredAxis(Vector3::Zero), m_nFilterStart(kFilterItems - 1), m_vAxis(Vector3::Zero),
      m_vPolar(Vector2::Zero)
{
    Clear();
}

void FilteredAxis::Clear()
{
    // Ages beyond the damping time keep cleared items out of every average.
    const f32 tooOld = 1.0f + InputManager::GetSettings().fInputDampTime;
    for (FilterItem& item : m_aFilteredInput)
        item = {Vector3::Zero, tooOld};
    m_nFilterStart = kFilterItems - 1;
    m_vFilteredAxis = Vector3::Zero;
}

void FilteredAxis::Filter(f32 dt)
{
    m_nFilterStart = (m_nFilterStart + 1) % kFilterItems;
    // The reading is stored at -dt so that the ageing loop below brings it to 0.
    m_aFilteredInput[m_nFilterStart] = {m_vAxis, -dt};

    const f32 span = InputManager::GetSettings().fInputDampTime;
    const f32 k = VEK_PI / span;
    // A span too short for its weights to be finite (or none at all) means no damping.
    const bool damped = span > 0.0f && std::isfinite(k);
    Vector3 sum = Vector3::Zero;
    f32 weight = 0.0f;
    for (FilterItem& item : m_aFilteredInput)
    {
        item.m_fTimeSinceRead += dt;
        if (damped && item.m_fTimeSinceRead < span)
        {
            // The weight is 1 at age 0, 0.5 at half the span and near 0 at the span; the newest
            // item's weight of 1 keeps the divisor positive.
            const f32 w = 0.5f * (1.0f + std::cos(k * item.m_fTimeSinceRead));
            sum += item.m_vInput * w;
            weight += w;
        }
    }
    m_vFilteredAxis = damped ? sum * (1.0f / weight) : m_vAxis;
}
