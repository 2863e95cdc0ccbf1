#pragma once
// What the player sees in an actor trace of the sample level (ActorTraceRunner's camera lines):
// the camera's view at a micro-step, whether a level surface hides the look-at point, where a
// point falls in the frame, how much of the frame a character covers, how far a point lies inside
// the rooms.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Common/effects/RayCollisionContext.h"
#include "Common/math/Vector.h"
#include "Common/render/Transformer.h"
#include "Common/scene/Camera.h"
#include "Common/scene/Scene.h"
#include "tests/support/ActorTraceRunner.h"
#include "tools/sampledata/SampleLevel.h"

constexpr float kLevelFade = 2.0f; // seconds: the level comes out of black over its first seconds

// The level's camera after a micro-step, as its trace line gives it.
struct CameraView
{
    int mode = -1;
    Vector3 lookAt, eye;
    float zoom = 0.0f, blend = 0.0f, fov = 0.0f;
};

inline bool ParseCamera(const std::string& line, int& step, CameraView& v)
{
    return std::sscanf(line.c_str(), "camera %d t=%*g mode=%d lookat=%g,%g,%g eye=%g,%g,%g zoom=%g blend=%g fov=%g",
                       &step, &v.mode, &v.lookAt.x, &v.lookAt.y, &v.lookAt.z, &v.eye.x, &v.eye.y, &v.eye.z, &v.zoom,
                       &v.blend, &v.fov) == 11;
}

// Whether a surface of the level (its geometry, the glass among it; no object) lies between two
// points, met from either side.
inline bool LevelBetween(Scene& scene, const Vector3& a, const Vector3& b)
{
    for (const auto& [from, to] : {std::pair{a, b}, std::pair{b, a}})
    {
        RayCollisionContext ray;
        ray.m_Ray.Start = from;
        ray.m_Ray.Delta = to - from;
        ray.SetupContext(true);
        if (scene.CollideRoot(ray, Scene::kNoRoot, false))
            return true;
    }
    return false;
}

// Where a point falls in the view from the eye toward the look-at point (level, no roll), as a
// share of the frame's half-width and half-height from its middle: both at most 1 inside it.
inline Vector2 InView(const CameraView& v, const Vector3& point, float aspect)
{
    const Vector3 ahead = (v.lookAt - v.eye).GetNormalised();
    const Vector3 right = ahead.CrossProduct(Vector3(0.0f, 0.0f, 1.0f)).GetNormalised();
    const Vector3 up = right.CrossProduct(ahead);
    const Vector3 d = point - v.eye;
    const float depth = d.DotProduct(ahead);
    const float halfWidth = depth * std::tan(0.5f * v.fov);
    return depth > 0.0f ? Vector2(d.DotProduct(right) / halfWidth, d.DotProduct(up) * aspect / halfWidth)
                        : Vector2(1e9f, 1e9f);
}

inline bool InFrame(const Vector2& at)
{
    return std::fabs(at.x) <= 1.0f && std::fabs(at.y) <= 1.0f;
}

// The sample character's height: its hips 100 above its base, its head's bone 60 above them and
// its head 30 tall.
constexpr float kCharacterHeight = 190.0f;

// The share of the frame's height that a character standing on base covers in the view (more
// than 1 when it reaches past the frame's edges); 1 when it reaches behind the eye.
inline float ShareOfFrame(const CameraView& v, const Vector3& base, float aspect)
{
    const Vector2 feet = InView(v, base, aspect), head = InView(v, base + Vector3(0.0f, 0.0f, kCharacterHeight), aspect);
    if (feet.y > 1e8f || head.y > 1e8f)
        return 1.0f;
    return 0.5f * std::fabs(head.y - feet.y);
}

// The most of the frame's height the actor of a trace (by its GUID as the trace writes it) covers
// at a step of the follow camera from a scene time on (by default once the level's fade is over),
// standing on its base of that step, and that step.
inline std::pair<float, int> LargestShareOfFrame(const std::vector<std::string>& lines, const std::string& guid,
                                                 float aspect, float from = kLevelFade)
{
    std::map<int, Vector3> bases;
    std::map<int, std::pair<float, CameraView>> views;
    for (const std::string& line : lines)
    {
        int n = -1;
        float t = 0.0f;
        char who[40] = {};
        Vector3 base;
        CameraView v;
        const std::size_t at = line.find(" base=");
        if (ActorTraceRunner::IsCameraLine(line) && ParseCamera(line, n, v) &&
            std::sscanf(line.c_str(), "camera %*d t=%g", &t) == 1)
            views[n] = {t, v};
        else if (ActorTraceRunner::IsActorLine(line) && at != std::string::npos &&
                 std::sscanf(line.c_str(), "%d t=%*g guid=%39s", &n, who) == 2 && guid == who &&
                 std::sscanf(line.c_str() + at, " base=%g,%g,%g", &base.x, &base.y, &base.z) == 3)
            bases[n] = base;
    }
    std::pair<float, int> largest(0.0f, -1);
    for (const auto& [n, view] : views)
        if (const auto base = bases.find(n);
            view.first >= from && view.second.mode == Camera::MODE_FOLLOW && base != bases.end())
            largest = std::max(largest, std::pair(ShareOfFrame(view.second, base->second, aspect), n));
    return largest;
}

// How far a point lies inside the rooms' outer walls (negative: outside them).
inline float InsideRooms(const Vector3& p)
{
    using namespace SampleLevel;
    return std::min(kRoomLength - std::fabs(p.x), kRoomHalfWidth - std::fabs(p.y));
}

// The runner's per-step hook that reads the lines each game step adds into steps (a Step is a
// CameraView with the actor's fields and a flag `blocked`; parseActor fills the actor's fields
// from its line): the camera's view, with whether a level surface lay between the eye and the
// look-at point (asked while the level is there), and the window's aspect.
template <class Step, class ParseActor>
auto ReadTraceSteps(const ActorTraceRunner& runner, std::map<int, Step>& steps, float& aspect, ParseActor parseActor)
{
    return [&runner, &steps, &aspect, parseActor, read = std::size_t(0)](Scene& scene) mutable {
        aspect = Transformer::windowAspect;
        for (; read < runner.Lines().size(); ++read)
        {
            const std::string& line = runner.Lines()[read];
            int n = -1;
            Step s;
            if (ActorTraceRunner::IsCameraLine(line))
            {
                ASSERT_TRUE(ParseCamera(line, n, s)) << line;
                static_cast<CameraView&>(steps[n]) = s;
                steps[n].blocked = LevelBetween(scene, s.eye, s.lookAt);
                continue;
            }
            ASSERT_TRUE(parseActor(line, n, s)) << line;
            Step& at = steps[n];
            const CameraView view = at;
            s.blocked = at.blocked;
            at = s;
            static_cast<CameraView&>(at) = view;
        }
    };
}
