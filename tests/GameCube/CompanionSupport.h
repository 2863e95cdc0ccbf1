#pragma once
// The arena's companion beside the player it follows, read from an actor trace and the level
// after each step: where each stands at each micro-step, the companion's state and its AI's stick,
// the follow's own measures, and the check that, while the player stands, the companion comes as
// near it as its follow asks and stands there.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "Common/actor/Actor.h"
#include "Common/ai/AIActionMove.h"
#include "Common/ai/AIController.h"
#include "Common/ai/AIPath.h"
#include "Common/ai/AITask.h"
#include "Common/ai/AIUtils.h"
#include "Common/scene/Scene.h"
#include "tests/support/ActorTraceRunner.h"
#include "tools/sampledata/SampleAnimProject.h"
#include "tools/sampledata/SampleLevel.h"

// One micro-step of the companion and the player.
struct CompanionStep
{
    int step = -1, companionState = -1, playerState = -1, task = -1, dead = -1;
    float t = 0, stick = 0;
    float companionX = 0, companionY = 0, playerX = 0, playerY = 0;
    // The follow's measures after the step: its success radius, and the gap between the goal of
    // its move (the player's leading anchor) and the end of the companion's last path (a goal off
    // the waypoints' paths ends it at the last waypoint, where the move has arrived).
    float radius = 0, endGap = 0;

    float Apart() const { return std::hypot(companionX - playerX, companionY - playerY); }
};

// The follow's measures after a game step, and how many trace lines the run had by then.
struct FollowMeasure
{
    size_t lines = 0;
    float radius = 0, endGap = 0;
};

// The runner's per-step hook that appends the follow's measures to out.
inline std::function<void(Scene&)> MeasureFollow(const ActorTraceRunner& runner, std::vector<FollowMeasure>& out)
{
    return [&runner, &out, pathEnd = Vector3::Zero, bPath = false](Scene& scene) mutable {
        Handle<Actor> player, companion;
        player = scene.FindObject(SampleLevel::Identity(SampleLevel::kCharacterTag, 0));
        companion = scene.FindObject(SampleLevel::Identity(SampleLevel::kCompanionTag, 0));
        ASSERT_TRUE(player.IsValid() && companion.IsValid());
        const auto ai = HandleAs<AIController>(companion->GetController(CLASS_AI_CONTROLLER));
        const AIAction* pAction = ai.IsValid() && ai->m_pTask ? ai->m_pTask->m_pAction : nullptr;
        if (pAction && pAction->GetClassID() == AIAction::CLASS_AIACTION_MOVETOOBJECT)
            if (const AIPath* pPath = static_cast<const AIBaseActionMove*>(pAction)->GetPath())
            {
                pathEnd = pPath->m_vPathGoalPos;
                bPath = true;
            }
        const Vector3 goal = CalcRefPos(Handle<BaseObject>(player), AIUtils_Ref_Leading_Anchor);
        out.push_back({runner.Lines().size(), GetFollowSuccessRadius(companion), bPath ? (pathEnd - goal).Length() : 0.0f});
    };
}

// The companion's and the player's micro-steps of a run of the arena, in order, each with the
// follow's measure after its game step; empty when a line cannot be read or the lists do not pair
// up.
inline std::vector<CompanionStep> CompanionSteps(const std::vector<std::string>& lines,
                                                 const std::vector<FollowMeasure>& measures)
{
    const std::string companion = ActorTraceRunner::GuidText(SampleLevel::Identity(SampleLevel::kCompanionTag, 0));
    VEK_GUID character;
    character.Set(0, 0x53414D50, 0x43485253, 0);
    const std::string player = ActorTraceRunner::GuidText(character);
    std::vector<CompanionStep> steps, players, ais;
    size_t measure = 0;
    for (size_t k = 0; k < lines.size(); ++k)
    {
        const std::string& line = lines[k];
        while (measure < measures.size() && measures[measure].lines <= k)
            ++measure;
        if (measure == measures.size())
            return {};
        CompanionStep s;
        s.radius = measures[measure].radius;
        s.endGap = measures[measure].endGap;
        char guid[40] = {};
        if (ActorTraceRunner::IsAILine(line))
        {
            if (std::sscanf(line.c_str(), "ai %d t=%g guid=%39s task=%d status=%*s queue=%*d stick=%*g,%g dead=%d",
                            &s.step, &s.t, guid, &s.task, &s.stick, &s.dead) != 6)
                return {};
            if (guid == companion)
                ais.push_back(s);
        }
        else if (ActorTraceRunner::IsActorLine(line))
        {
            if (std::sscanf(line.c_str(), "%d t=%g guid=%39s state=%d anim=%*d@%*g base=%g,%g", &s.step, &s.t, guid,
                            &s.companionState, &s.companionX, &s.companionY) != 6)
                return {};
            if (guid == companion)
                steps.push_back(s);
            else if (guid == player)
                players.push_back(s);
        }
    }
    if (players.size() != steps.size() || ais.size() != steps.size())
        return {};
    for (size_t i = 0; i < steps.size(); ++i)
    {
        steps[i].playerState = players[i].companionState;
        steps[i].playerX = players[i].companionX;
        steps[i].playerY = players[i].companionY;
        steps[i].task = ais[i].task;
        steps[i].stick = ais[i].stick;
        steps[i].dead = ais[i].dead;
    }
    return steps;
}

// While the player stands still in "stand" from steps[from] to steps[to] (included), the
// companion comes within the follow's success radius plus the gap between the player and the end
// of its path (the anchors the follow measures stand over the bases) within fArrival seconds of
// steps[from], and from then to steps[to] stands there: its base does not move, its stick is let
// go but for a turn to face the player (at most kFacingTurn seconds), and at the end it is in
// "stand" (or ends a turn on the spot) with its stick let go.
inline void ExpectCompanionStandsBy(const std::vector<CompanionStep>& steps, size_t from, size_t to, float fArrival)
{
    constexpr float kFacingTurn = 1.0f;
    ASSERT_LT(to, steps.size());
    ASSERT_LE(from, to);
    for (size_t i = from; i <= to; ++i)
    {
        ASSERT_EQ(steps[i].playerState, SampleAnimProject::kStandState) << "at " << steps[i].t;
        ASSERT_EQ(steps[i].playerX, steps[from].playerX) << "at " << steps[i].t;
        ASSERT_EQ(steps[i].playerY, steps[from].playerY) << "at " << steps[i].t;
    }
    const auto Where = [&](size_t i) {
        return "at " + std::to_string(steps[i].t) + " the companion stands " + std::to_string(steps[i].Apart()) +
               " from the player (the radius " + std::to_string(steps[i].radius) + ", its path's end " +
               std::to_string(steps[i].endGap) + " from the player) in state " +
               std::to_string(steps[i].companionState) + ", its stick at " + std::to_string(steps[i].stick);
    };
    const CompanionStep& last = steps[to];
    ASSERT_TRUE(last.dead == 1 && (last.companionState == SampleAnimProject::kStandState ||
                                   last.companionState == SampleAnimProject::kTurnState))
        << Where(to);
    size_t arrived = to;
    while (arrived > from && steps[arrived - 1].companionX == last.companionX &&
           steps[arrived - 1].companionY == last.companionY)
        --arrived;
    EXPECT_LT(last.Apart(), last.radius + last.endGap) << Where(to);
    EXPECT_LE(steps[arrived].t - steps[from].t, fArrival) << "it came " << Where(arrived);
    float liveSince = -1.0f;
    for (size_t i = arrived; i <= to; ++i)
    {
        if (steps[i].dead == 1)
            liveSince = -1.0f;
        else if (liveSince < 0.0f)
            liveSince = steps[i].t;
        EXPECT_TRUE(liveSince < 0.0f || steps[i].t - liveSince <= kFacingTurn) << Where(i);
    }
}
