// The characters at the walls: however one came to stand against a wall, in a corner, in the slot
// behind the glass pane or at the pool's edge, a stick pushed out of the middle sets it moving again.
// The levels run through the actor trace under pad scripts the tests write: PlayerRun.pad's stick
// lines repeated on the sample level; a seeded table of generated rows (runs, turns and jumps into
// the walls, the lock-on held with the stick), each followed by the stick held in each of four
// directions, on the sample level; and PartyRun.pad's stick lines repeated in the arena, whose
// companion and enemy follow and chase the player to the walls. Each game run is a test suite of
// its own: the frame count of a run goes on in the next run of the same process.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "Common/actor/Actor.h"
#include "Common/input/InputState.h"
#include "Common/scene/Scene.h"
#include "Console/DEMO.h"
#include "Console/PAD.h"
#include "tests/Common/base/ArchiveTestSupport.h"
#include "tests/GameCube/TraceViewSupport.h"
#include "tests/support/ActorTraceRunner.h"
#include "tests/support/PadScript.h"
#include "tests/support/TestPaths.h"
#include "tools/sampledata/SampleAnimProject.h"

namespace
{
constexpr int kFramesASecond = 10; // --fixed-step=0.1
constexpr int kPushed = 110;       // the scripts' full push of the stick

// An actor after one game step: the stick it read and where the trace put it.
struct WallStep
{
    int frame = 0; // the pad script's frame the step read
    float t = 0.0f;
    bool asked = false; // the stick in the walk, turn or run zones (live, not the lock-on's dead stick)
    float stick = 0.0f; // the stick's direction (turns)
    int state = -1;
    Vector3 base, centre;
    float yaw = 0.0f;
    bool lockedOn = false; // locked onto an object or a point, the aim let go
};

// A run's actors game step by game step, by their GUIDs as the trace writes them.
struct WallTrace
{
    std::string player;
    std::map<std::string, std::vector<WallStep>> actors;

    const std::vector<WallStep>& Player() const { return actors.at(player); }
};

bool ParseWallLine(const std::string& line, const std::string& guid, WallStep& s)
{
    char g[40] = {};
    return std::sscanf(line.c_str(),
                       "%*d t=%g guid=%39s state=%d anim=%*s base=%g,%g,%g yaw=%g action=%*s trans=%*s "
                       "centre=%g,%g,%g",
                       &s.t, g, &s.state, &s.base.x, &s.base.y, &s.base.z, &s.yaw, &s.centre.x, &s.centre.y,
                       &s.centre.z) == 10 &&
           guid == g;
}

Handle<BaseTarget> CollectActor(Handle<BaseTarget> target, const AxisAlignedBoundingBox*, void* pData)
{
    Handle<Actor> actor;
    actor = target;
    static_cast<std::vector<Handle<Actor>>*>(pData)->push_back(actor);
    return Handle<BaseTarget>();
}

// Runs the game on a level under a pad script through the actor trace and gives its actors game
// step by game step: each reads its last line of the step and the stick its input controller (the
// pad's or the AI's) holds.
bool RunWalls(const char* level, const std::string& script, int frames, WallTrace& run)
{
    ActorTraceRunner runner;
    std::size_t read = 0;
    bool parsed = true;
    runner.m_onStep = [&](Scene& scene) {
        std::vector<Handle<Actor>> actors;
        scene.ContainObjects(CLASSOF(Actor), &CollectActor, &actors, nullptr);
        std::map<std::string, WallStep> step;
        for (; read < runner.Lines().size(); ++read)
        {
            const std::string& line = runner.Lines()[read];
            const std::size_t at = line.find(" guid=");
            if (ActorTraceRunner::IsActorLine(line) && at != std::string::npos)
            {
                const std::string guid = line.substr(at + 6, line.find(' ', at + 6) - at - 6);
                parsed = parsed && ParseWallLine(line, guid, step[guid]);
            }
        }
        for (const Handle<Actor>& actor : actors)
        {
            const std::string guid = ActorTraceRunner::GuidText(actor->m_GUID);
            const auto s = step.find(guid);
            if (s == step.end())
                continue;
            const InputState& in = *actor->GetInput();
            s->second.frame = int(DEMOGetFrameCount()) - 1; // the step's frame is presented, the script moved on
            s->second.stick = in.m_fAngle;
            s->second.asked = !in.m_Down.TestFlags(INPUT_DEAD_STICK) && in.m_fMagnitude >= SampleAnimProject::kWalkZoneRadius;
            s->second.lockedOn = actor->IsLockon() && !actor->IsLookat();
            run.actors[guid].push_back(s->second);
            if (actor == Actor::FindPlayerActor())
                run.player = guid;
        }
    };
    return runner.Run({"--level", level, "--pad", WritePadScript(script), "--frames", std::to_string(frames),
                       "--fixed-step=0.1"}) &&
           runner.Failure() == nullptr && parsed && run.actors.count(run.player) != 0;
}

// Whether two stick directions (turns) differ by more than an eighth of a turn: a new direction.
bool NewDirection(float a, float b)
{
    const float d = std::fabs(a - b);
    return std::min(d, 1.0f - d) > 0.125f;
}

// Within a second of each new direction of the stick out of the middle, a standing actor walks,
// runs (turned away from what blocks it) or turns on the spot: by the stand's next transition
// point. Its body keeps out of
// the walls: the centre never lies beyond one by more than the body's half width (a slide may
// carry it up against a wall, where the idle sways it).
void ExpectMovesWhenAsked(const std::string& who, const std::vector<WallStep>& steps)
{
    int held = 0;
    float direction = 0.0f;
    for (const WallStep& s : steps)
    {
        if (!s.asked || s.state != SampleAnimProject::kStandState || (held > 0 && NewDirection(s.stick, direction)))
            held = 0;
        if (s.asked && s.state == SampleAnimProject::kStandState && held++ == 0)
            direction = s.stick;
        EXPECT_LE(held, kFramesASecond) << who << " stands with the stick held for a second at t=" << s.t << " at "
                                        << s.base.x << "," << s.base.y << " yaw " << s.yaw;
        const bool bInside = InsideRooms(s.centre) > -SampleAnimProject::kBodyHalfSize.x;
        EXPECT_TRUE(bInside) << who << "'s centre in a wall at t=" << s.t;
        if (held > kFramesASecond || !bInside)
            return;
    }
}

std::string PadLine(int frame, unsigned buttons, int x, int y)
{
    char line[96];
    std::snprintf(line, sizeof line, "frame %d port 0 buttons %x stick %d %d cstick 0 0\n", frame, buttons, x, y);
    return line;
}
} // namespace

namespace
{
// Plays a pad script's stick lines (those that push the stick, of which it has `lines`) repeated
// every `period` frames for `frames` frames on the level: every new stick direction sets each
// actor moving again within a second.
void PlayRepeated(const char* pad, std::size_t lines, const char* level, int period, int frames, WallTrace& run)
{
    std::ifstream in(TestDataFolder().string() + "/GameCube/" + pad);
    std::vector<std::pair<int, std::string>> sticks;
    for (std::string line; std::getline(in, line);)
    {
        int frame = 0, x = 0, y = 0;
        if (std::sscanf(line.c_str(), "frame %d port 0 buttons %*x stick %d %d", &frame, &x, &y) == 3 && (x || y))
            sticks.push_back({frame, line.substr(line.find(" port"))});
    }
    ASSERT_EQ(sticks.size(), lines);
    ASSERT_LT(sticks.back().first, period);
    std::string script = PadLine(0, 0, 0, 0);
    for (int at = 0; at < frames; at += period)
        for (const auto& [frame, rest] : sticks)
            if (at + frame < frames)
                script += "frame " + std::to_string(at + frame) + rest + "\n";
    script += "end " + std::to_string(frames) + "\n";

    DialogRecorder dialogs;
    ASSERT_TRUE(RunWalls(level, script, frames, run));
    EXPECT_TRUE(dialogs.Quiet());
    ASSERT_GT(run.Player().size(), std::size_t(frames - kFramesASecond));
    for (const auto& [guid, steps] : run.actors)
        ExpectMovesWhenAsked(guid == run.player ? "the character" : "actor " + guid, steps);
}
} // namespace

// PlayerRun.pad's seven stick lines every 93 frames, five times over 400 frames: the runs end
// beside walls and in corners, and every new stick direction sets the character moving again
// within a second.
TEST(WallEscape, TheRepeatedPlayerRunKeepsTheCharacterMoving)
{
    WallTrace run;
    PlayRepeated("PlayerRun.pad", 7, "sample.gcx", 93, 400, run);
}

namespace
{
constexpr int kHoldFrames = 15; // each direction of the stick after a row: a landing and a second
constexpr float kStride = SampleAnimProject::kRunSpeed * SampleAnimProject::kRunDuration;
constexpr float kMoved = 30.0f;  // the body's centre moved: farther than the idle's sway carries it
constexpr float kTurned = 0.01f; // the character turned (radians of its heading)

// The pad held for a number of frames.
struct PadHold
{
    int frames = 0;
    unsigned buttons = 0;
    int x = 0, y = 0;
};

// One row of the table: a sequence of holds made from its seed, each of a kind a player plays at
// the walls. (The generator's draws are taken from the engine's raw output, which the standard
// fixes, one statement at a time, so that every library and compiler makes the same rows.)
std::vector<PadHold> GenerateRow(unsigned seed)
{
    std::mt19937 rng(seed);
    const auto pick = [&rng](int lo, int hi) { return lo + int(rng() % unsigned(hi - lo + 1)); };
    const auto side = [&rng]() { return rng() % 2 ? kPushed : -kPushed; };
    std::vector<PadHold> row;
    for (int n = pick(3, 5); n > 0; --n)
        switch (rng() % 5)
        {
        case 0: // a run straight on, long enough to meet a wall
            row.push_back({pick(10, 30), 0, 0, kPushed});
            break;
        case 1: // a turn, a fifth of a radian a frame
            row.push_back({pick(2, 8), 0, side(), 0});
            break;
        case 2: // a jump (A) out of the run, flying on
            row.push_back({1, PAD_BUTTON_A, 0, kPushed});
            row.push_back({pick(4, 10), 0, 0, kPushed});
            break;
        case 3: // the lock-on (B) held, the stick turning the aim, let go with the stick held
        {
            const int frames = pick(4, 12), x = side(), y = side();
            const int aimX = x / pick(1, 4), aimY = y / pick(1, 4);
            row.push_back({frames, PAD_BUTTON_B, aimX, aimY});
            row.push_back({pick(2, 10), 0, side(), kPushed});
            break;
        }
        default: // the stick let go: the character stops where it is
            row.push_back({pick(2, 6), 0, 0, 0});
            break;
        }
    return row;
}

// The four directions the stick is held in after each row.
const PadHold kFourWays[] = {{kHoldFrames, 0, 0, kPushed},
                             {kHoldFrames, 0, kPushed, 0},
                             {kHoldFrames, 0, 0, -kPushed},
                             {kHoldFrames, 0, -kPushed, 0}};
const char* const kWayNames[] = {"forward", "right", "back", "left"};

// A course of the table: an opening that takes the character somewhere, then rows of the seeds,
// each followed by the four directions, in one run of the game from the level's start.
class WallCourse
{
public:
    void Add(const PadHold& h)
    {
        m_script += PadLine(m_nFrames, h.buttons, h.x, h.y);
        m_nFrames += h.frames;
    }
    // A row and the four directions; their frames are remembered to check them.
    void AddRow(unsigned seed)
    {
        for (const PadHold& h : GenerateRow(seed))
            Add(h);
        for (const PadHold& h : kFourWays)
        {
            m_holds.push_back({seed, int(&h - kFourWays), m_nFrames});
            Add(h);
        }
    }
    // Plays the course on the level: every actor moves when its stick asks it to, the body in the
    // rooms, and in each direction held after a row the character turns or moves.
    void Play(const char* level, WallTrace& run)
    {
        DialogRecorder dialogs;
        ASSERT_TRUE(RunWalls(level, m_script + "end " + std::to_string(m_nFrames) + "\n", m_nFrames, run));
        EXPECT_TRUE(dialogs.Quiet());
        for (const auto& [guid, steps] : run.actors)
            ExpectMovesWhenAsked(guid == run.player ? "the character" : "actor " + guid, steps);
        for (const Hold& h : m_holds)
            ExpectTurnsOrMoves(h, run.Player());
    }

private:
    struct Hold
    {
        unsigned seed;
        int way;
        int frame;
    };

    static void ExpectTurnsOrMoves(const Hold& h, const std::vector<WallStep>& steps)
    {
        const WallStep* pFirst = nullptr;
        bool bMoved = false;
        for (const WallStep& s : steps)
        {
            if (s.frame < h.frame || s.frame >= h.frame + kHoldFrames)
                continue;
            pFirst = pFirst ? pFirst : &s;
            bMoved = bMoved || (s.centre - pFirst->centre).Length() > kMoved || std::fabs(s.yaw - pFirst->yaw) > kTurned;
        }
        ASSERT_NE(pFirst, nullptr);
        EXPECT_TRUE(bMoved) << "row " << h.seed << ", the stick held " << kWayNames[h.way] << " at t=" << pFirst->t
                            << ": the character at " << pFirst->base.x << "," << pFirst->base.y << " yaw "
                            << pFirst->yaw << " neither turns nor moves";
    }

    std::string m_script;
    int m_nFrames = 0;
    std::vector<Hold> m_holds;
};

// What the character's run met: how near its base came to a wall of the rooms, to two at once (a
// corner) and to the pane's face; whether it slid, flew and ran locked on.
struct WallsMet
{
    float wall = 1e9f, corner = 1e9f, pane = 1e9f;
    bool slid = false, flew = false, lockedOn = false;

    explicit WallsMet(const std::vector<WallStep>& steps)
    {
        using namespace SampleLevel;
        for (const WallStep& s : steps)
        {
            const Vector3& p = s.base;
            const float across = kRoomHalfWidth - std::fabs(p.y);
            const float middle = std::fabs(p.y) > kDoorHalfWidth ? std::fabs(p.x) : 1e9f;
            const float ends = std::min(kRoomLength - std::fabs(p.x), middle);
            wall = std::min(wall, std::min(ends, across));
            corner = std::min(corner, std::max(ends, across));
            if (p.y > Glass::kY0 && p.y < Glass::kY1 && p.x > Glass::kX)
                pane = std::min(pane, p.x - Glass::kX);
            slid = slid || s.state == SampleAnimProject::kSlideState;
            flew = flew || s.state == SampleAnimProject::kFlightState;
            lockedOn = lockedOn || (s.lockedOn && s.state == SampleAnimProject::kRunState);
        }
    }
};
} // namespace

namespace
{
// Plays a course on the sample level: the opening's holds, then a row of each seed followed by the
// four directions. What the character met on the way.
WallsMet PlayCourse(std::initializer_list<PadHold> opening, std::initializer_list<unsigned> seeds)
{
    WallCourse course;
    for (const PadHold& h : opening)
        course.Add(h);
    for (unsigned seed : seeds)
        course.AddRow(seed);
    WallTrace run;
    course.Play("sample.gcx", run);
    return WallsMet(run.Player());
}
} // namespace

// The second room: the course opens as Slide.pad does (over the ridge), then its rows run, turn,
// jump and lock on into the room's walls and corners; after each row the stick is held in each of
// four directions, and in each the character turns or moves.
TEST(WallEscapeSecondRoom, RowsOverTheRidgeAndIntoTheCorners)
{
    const WallsMet met = PlayCourse({{2, 0, 0, 0},
                                     {25, 0, kPushed, 0}, // round to the north
                                     {12, 0, 0, kPushed},
                                     {4, 0, kPushed, 0}, // onto the ridge's axis
                                     {8, 0, 0, kPushed}}, // over it
                                    {6u, 52u});
    EXPECT_TRUE(met.slid);
    EXPECT_TRUE(met.flew);
    EXPECT_TRUE(met.lockedOn);
    EXPECT_LT(met.wall, kStride);
    EXPECT_LT(met.corner, kStride);
}

// The first room: the course opens as PlayerRun.pad does, through the doorway, and runs on into
// the glass pane; its rows run into the slot between the pane and the end wall, the room's corners
// and walls.
TEST(WallEscapeFirstRoom, RowsAtThePaneAndTheEndWall)
{
    const WallsMet met = PlayCourse({{2, 0, 0, 0},
                                     {6, 0, 0, kPushed},
                                     {9, 0, kPushed, 0},   // toward the doorway
                                     {55, 0, 0, kPushed}}, // through it and on into the pane
                                    {15u, 2u});
    EXPECT_TRUE(met.flew);
    EXPECT_TRUE(met.lockedOn);
    EXPECT_LT(met.pane, kStride);
    EXPECT_LT(met.corner, kStride);
}

// PartyRun.pad's five stick lines every 180 frames, three times, in the arena: the player leads the
// companion (and, through the doorway, the enemy) into the walls and corners, and every actor whose stick
// asks it to move there moves within a second.
TEST(WallEscapeArena, TheRepeatedPartyRunKeepsEveryActorMoving)
{
    WallTrace run;
    PlayRepeated("PartyRun.pad", 5, "arena.gcx", 180, 540, run);
    // The AI actors came to the walls while their sticks asked them to move.
    for (const auto& [guid, steps] : run.actors)
    {
        std::vector<WallStep> asked;
        std::copy_if(steps.begin(), steps.end(), std::back_inserter(asked), [](const WallStep& s) { return s.asked; });
        EXPECT_TRUE(guid == run.player || WallsMet(asked).wall < kStride) << guid;
    }
}

