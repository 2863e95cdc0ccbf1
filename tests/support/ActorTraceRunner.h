#pragma once
// The actor trace: the game run in the test's own process exactly as `vek` runs it (the same
// start-up and frame loop, GameCube/Program.h, over the same data set, pad script and fixed step)
// while one line per micro-step per actor of the game's level is recorded:
//
//   <step> t=<scene time> guid=<GUID> state=<state> anim=<animation>@<its time>
//       base=<x>,<y>,<z> yaw=<yaw> action=<head action's short name or ->:<its state>
//       trans=<transition> centre=<x>,<y>,<z> lockon=<GUID of the lock-on target, - none>
//       carries=<x>,<y>,<z> of the first object it carries, - none water=<containment level of
//       its centre: 0 dry, 1 water, 2 a float volume> contact=<x>,<y>,<z> of the contact its
//       running action leads to, - none
//
// (one line; the step counts the actor's micro-steps from the first one traced; the base and its
// yaw are those of the base the actor stands on, Actor::StandingBasePose: while a transition or
// cutback blends, the actor's base pose holds the blended root instead, whose rotation is not a
// heading; the transition is the index in its list of the transition taken at a transition point
// evaluated in the step, "none" when the point took none, "-" when the step evaluated none; the
// centre is that of the actor's world bounds), after it for an actor an AI controller drives one
// line of that controller:
//
//   ai <step> t=<scene time> guid=<GUID> task=<current task's class, 0 none> status=<its stored
//       status, - none> queue=<queued tasks> stick=<angle>,<magnitude> dead=<1 dead stick, else 0>
//       target=<the senses' target's GUID, - none> brain=<value>:<deaf time>,... of each
//       integrator of the brain generator's brain, - none> waypoint=<GUID of the current waypoint
//       of the path the current task's move follows, - none>
//
// (one line; an integrator fires in the step in which its deaf time rises from 0, or, deaf for no
// time, its value falls to 0 from 100 or more)
//
// and one line per micro-step of the level's active camera:
//
//   camera <step> t=<scene time> mode=<mode> lookat=<x>,<y>,<z> eye=<x>,<y>,<z> zoom=<zoom>
//       blend=<blend weight> fov=<field of view>
//
// (one line; the look-at point, zoom, blend and field of view of the final pose the view is built
// from, the eye where the world left it). The lines come from a test controller the runner hangs at the end of
// each actor's and the camera's chain once the level is loaded: it reads its owner after the
// owner's own update. The program gains no option for it.

#include <algorithm>
#include <cstdio>
#include <utility>
#include <functional>
#include <string>
#include <vector>

#include "Common/actor/Actor.h"
#include "Common/actor/ActorAnchor.h"
#include "Common/actor/ActorEventAction.h"
#include "Common/actor/ComponentWater.h"
#include "Common/actor/LockonController.h"
#include "Common/ai/AIBrain.h"
#include "Common/ai/AIActionMove.h"
#include "Common/ai/AIController.h"
#include "Common/ai/Waypoint.h"
#include "Common/ai/AITaskBrain.h"
#include "Common/game/Game.h"
#include "Common/scene/Camera.h"
#include "Common/scene/Scene.h"
#include "Console/DEMO.h"
#include "GameCube/CommandLine.h"
#include "GameCube/Program.h"
#include "tests/Common/base/ArchiveTestSupport.h"
#include "tests/support/PadScript.h"
#include "tests/support/TestPaths.h"

class ActorTraceRunner
{
public:
    // Runs the game with vek's arguments (without the program name), on the sample data set
    // unless they name a disc. False when the arguments or the platform cannot be used; the run's
    // failure, if any, is Failure().
    bool Run(std::vector<std::string> args)
    {
        m_lines.clear();
        if (m_nStartFrame > 0 && !ShiftPadScript(args))
            return false;
        std::vector<const char*> argv;
        for (const std::string& a : args)
            argv.push_back(a.c_str());
        const std::string disc = SampleDataFolder().string();
        CommandLine line(disc.c_str());
        if (!line.Parse(int(argv.size()), argv.data()))
            return false;
        DEMOInit(nullptr);
        if (!Program::SetUpPlatform(line))
            return false;
        m_pszFailure = Program::Play(line, &AfterStep, this);
        return true;
    }

    const std::vector<std::string>& Lines() const { return m_lines; }
    // Whether a line of the trace is the camera's, or an AI controller's.
    static bool IsCameraLine(const std::string& line) { return line.rfind(kCameraTag, 0) == 0; }
    static bool IsAILine(const std::string& line) { return line.rfind(kAITag, 0) == 0; }
    // An actor's line (neither the camera's nor an AI controller's).
    static bool IsActorLine(const std::string& line) { return !IsCameraLine(line) && !IsAILine(line); }
    // The GUID as the trace writes it.
    static std::string GuidText(const VEK_GUID& g)
    {
        char text[40];
        std::snprintf(text, sizeof text, "%08x-%04x-%04x-%02x%02x%02x%02x%02x%02x%02x%02x", unsigned(g.Data1),
                      unsigned(g.Data2), unsigned(g.Data3), g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4],
                      g.Data4[5], g.Data4[6], g.Data4[7]);
        return text;
    }
    const char* Failure() const { return m_pszFailure; }

    // Called after each step of the game while its level scene exists (tests look at the level
    // through it).
    std::function<void(Scene&)> m_onStep;
    // Called after every step of the game, with or without a level (tests look at the menus
    // through it).
    std::function<void()> m_onGameStep;

    // A run that goes on from a saved game made after m_nStartFrame game steps that ran the
    // level's clock in an earlier run (loading the level takes as many frames in both): the pad
    // script (--pad) plays its lines from that frame on, shifted to the start.
    int m_nStartFrame = 0;

    // Writes the level scene as a saved game over its base level (a path on the disc, as the game
    // names levels) to the host file savePath; the tracers are not part of the game and stay out
    // of it. False when the scene could not be written.
    bool SaveGame(Scene& scene, const char* baseLevel, const std::string& savePath)
    {
        sm_pSaving = this;
        scene.ContainObjects(CLASSOF(ControlledObject), &Detach, nullptr, nullptr);
        if (Handle<Camera> camera = scene.GetActiveCamera(); camera.IsValid())
            Detach(Handle<BaseTarget>(camera), nullptr, nullptr);
        sm_pSaving = nullptr;
        HostWriter writer;
        const bool saved = scene.Serialize(baseLevel, savePath.c_str(), false, true, false, false, nullptr, true, false);
        for (auto& [tracer, owner] : m_detached)
            tracer->SetOwner(owner, 0);
        m_detached.clear();
        return saved;
    }

private:
    static constexpr const char* kCameraTag = "camera ";
    static constexpr const char* kAITag = "ai ";

    // Records its actor's or camera's line after each of its owner's updates.
    class Tracer : public BaseController
    {
    public:
        static inline const Class StaticClass = {2990, "ActorTracer", "test controller", 0, CLASSOF(BaseController),
                                                 nullptr, nullptr, nullptr};
        const Class* DynamicClass() const override { return &StaticClass; }

        void PostAnimate(float) override
        {
            Handle<ControlledObject> owner = GetOwner();
            if (owner.IsValid() && owner->IsA(CLASSOF(Camera)))
                m_pLines->push_back(CameraLine(static_cast<Camera&>(*owner), m_nStep++));
            if (!owner.IsValid() || !owner->IsA(CLASSOF(Actor)))
                return;
            Actor& actor = static_cast<Actor&>(*owner);
            char trans[16] = "-";
            if (actor.m_nAnchorEvaluations != m_nEvaluations)
            {
                if (actor.m_iLastTransition >= 0)
                    std::snprintf(trans, sizeof trans, "%d", int(actor.m_iLastTransition));
                else
                    std::snprintf(trans, sizeof trans, "none");
                m_nEvaluations = actor.m_nAnchorEvaluations;
            }
            m_pLines->push_back(Line(actor, m_nStep, trans));
            const Handle<BaseController> ai = actor.GetController(CLASS_AI_CONTROLLER);
            if (ai.IsValid())
                m_pLines->push_back(AILine(static_cast<AIController&>(*ai), actor, m_nStep));
            ++m_nStep;
        }

        std::vector<std::string>* m_pLines = nullptr;
        int m_nStep = 0;
        u32 m_nEvaluations = 0; // the actor's count of evaluated transition points at the last line
    };

    // The scene time of the object's scene, 0 outside a scene.
    static f32 SceneTime(const BaseObject& object)
    {
        const Handle<SceneBase> scene = object.GetScene();
        return scene.IsValid() && scene->IsA(CLASSOF(Scene)) ? static_cast<Scene&>(*scene).m_fTotalTime : 0.0f;
    }

    static std::string CameraLine(Camera& camera, int step)
    {
        const Vector3& at = camera.m_FinalPose.m_TargetPose.Pos;
        const Vector3 eye = camera.m_aMatrices[1].GetTranslation();
        char text[300];
        std::snprintf(text, sizeof text,
                      "%s%d t=%.6g mode=%d lookat=%.6g,%.6g,%.6g eye=%.6g,%.6g,%.6g zoom=%.6g blend=%.6g fov=%.6g",
                      kCameraTag, step, double(SceneTime(camera)), camera.m_nMode, double(at.x), double(at.y),
                      double(at.z), double(eye.x), double(eye.y), double(eye.z), double(camera.m_FinalPose.m_fZoom),
                      double(camera.m_fBlend), double(camera.m_FinalPose.m_fFOV));
        return text;
    }

    static std::string Line(Actor& actor, int step, const char* trans)
    {
        const f32 t = SceneTime(actor);
        const Pose base = actor.StandingBasePose();
        const Vector3& p = base.Pos;
        const ActorEventAction* pAction = actor.m_pAction;
        const Vector3 centre = actor.m_Bounds.Center();
        char text[640];
        std::snprintf(text, sizeof text,
                      "%d t=%.6g guid=%s state=%d anim=%d@%.6g base=%.6g,%.6g,%.6g yaw=%.6g action=%s:%d trans=%s "
                      "centre=%.6g,%.6g,%.6g lockon=%s carries=%s water=%d contact=%s",
                      step, double(t), GuidText(actor.m_GUID).c_str(), actor.GetAnimState(), int(actor.mMajorAnim.mAnim),
                      double(actor.mMajorAnim.mTime), double(p.x), double(p.y), double(p.z),
                      double(base.Qrot.GetHeadingDirection().Yaw()), pAction ? pAction->GetDescriptionShort() : "-",
                      pAction ? int(pAction->m_nState) : -1, trans, double(centre.x), double(centre.y), double(centre.z),
                      LockonText(actor).c_str(), CarriedText(actor).c_str(), WaterLevel(actor),
                      ContactText(actor).c_str());
        return text;
    }

    static std::string LockonText(const Actor& actor)
    {
        const Handle<LockonController> lockon = actor.GetLockonController();
        const Handle<Entity> target = lockon.IsValid() ? lockon->GetTarget() : Handle<Entity>();
        return target.IsValid() ? GuidText(target->m_GUID) : "-";
    }

    // The containment level of the actor's centre among its scene's volume boxes.
    static int WaterLevel(const Actor& actor)
    {
        const Handle<SceneBase> scene = actor.GetScene();
        return scene.IsValid() && scene->IsA(CLASSOF(Scene)) ? CalcVBoxContainment(actor.m_LastCP.Pos, static_cast<Scene&>(*scene))
                                                             : VBOX_DRY;
    }

    static std::string ContactText(const Actor& actor)
    {
        if (!actor.m_pNextAnchor)
            return "-";
        const Vector3& p = actor.m_pNextAnchor->m_Pos.m_vWorld;
        char text[64];
        std::snprintf(text, sizeof text, "%.6g,%.6g,%.6g", double(p.x), double(p.y), double(p.z));
        return text;
    }

    static std::string CarriedText(const Actor& actor)
    {
        const Handle<ControlledObject> child = actor.GetChild(0);
        if (child.IsNull() || !child->IsA(CLASSOF(BaseObject)))
            return "-";
        const Vector3 p = static_cast<BaseObject&>(*child).Transform().Pos;
        char text[64];
        std::snprintf(text, sizeof text, "%.6g,%.6g,%.6g", double(p.x), double(p.y), double(p.z));
        return text;
    }

    static std::string AILine(const AIController& ai, Actor& actor, int step)
    {
        char status[8] = "-";
        if (ai.m_pTask)
            std::snprintf(status, sizeof status, "%d", int(ai.m_pTask->m_aiStatus));
        const InputState& input = ai.m_Input;
        const Handle<Entity> target = ai.GetSenses()->GetTarget();
        char text[240];
        std::snprintf(text, sizeof text,
                      "%s%d t=%.6g guid=%s task=%d status=%s queue=%d stick=%.6g,%.6g dead=%d target=%s brain=",
                      kAITag, step, double(SceneTime(actor)), GuidText(actor.m_GUID).c_str(), ai.GetCurrentTaskID(),
                      status, ai.QueueLength(), double(input.m_fAngle), double(input.m_fMagnitude),
                      input.m_Down.TestFlags(INPUT_DEAD_STICK) ? 1 : 0,
                      target.IsValid() ? GuidText(target->m_GUID).c_str() : "-");
        return text + BrainText(ai) + " waypoint=" + CurrentWaypoint(ai);
    }

    // The brain generator's integrators as value:deaf time, or "-".
    // The GUID of the current waypoint of the path the current task's move follows; "-" for none.
    static std::string CurrentWaypoint(const AIController& ai)
    {
        const AIAction* pAction = ai.m_pTask ? ai.m_pTask->m_pAction : nullptr;
        const int id = pAction ? pAction->GetClassID() : 0;
        if (id != AIAction::CLASS_AIACTION_MOVETOOBJECT && id != AIAction::CLASS_AIACTION_MOVETOPOSITION)
            return "-";
        const AIPath* pPath = static_cast<const AIBaseActionMove*>(pAction)->GetPath();
        return pPath && pPath->m_hCurrentNode.IsValid() ? GuidText(pPath->m_hCurrentNode->m_GUID) : "-";
    }

    static std::string BrainText(const AIController& ai)
    {
        const auto* pGen = dynamic_cast<const AITaskGenBrain*>(ai.m_pTaskGen);
        if (!pGen || pGen->m_hBrain.IsNull() || pGen->m_hBrain->m_aIntegrators.Count() == 0)
            return "-";
        std::string text;
        const AIBrain& brain = *pGen->m_hBrain;
        for (int i = 0; i < brain.m_aIntegrators.Count(); ++i)
        {
            char one[40];
            std::snprintf(one, sizeof one, "%s%.6g:%.6g", i ? "," : "", double(brain.m_aIntegrators[i].m_fValue),
                          double(brain.m_aIntegrators[i].m_fRefractory));
            text += one;
        }
        return text;
    }

    // After each step of the game: every actor of the level and its active camera not yet traced
    // get their tracer.
    static void AfterStep(void* pData)
    {
        if (const auto& onGameStep = static_cast<ActorTraceRunner*>(pData)->m_onGameStep)
            onGameStep();
        Handle<Scene> scene = GpGame ? GpGame->DebugGameScene() : Handle<Scene>();
        if (scene.IsNull())
            return;
        scene->ContainObjects(CLASSOF(Actor), &Attach, pData, nullptr);
        if (scene->GetActiveCamera().IsValid())
            Attach(Handle<BaseTarget>(scene->GetActiveCamera()), nullptr, pData);
        if (const auto& onStep = static_cast<ActorTraceRunner*>(pData)->m_onStep)
            onStep(*scene);
    }

    static Handle<BaseTarget> Attach(Handle<BaseTarget> target, const AxisAlignedBoundingBox*, void* pData)
    {
        Handle<ControlledObject> owner;
        owner = target;
        if (owner.IsNull() || owner->GetController(Tracer::StaticClass.m_dwID).IsValid())
            return Handle<BaseTarget>();
        Handle<Tracer> tracer = BaseController::Construct<Tracer>();
        tracer->m_pLines = &static_cast<ActorTraceRunner*>(pData)->m_lines;
        if (owner->IsA(CLASSOF(Actor)))
            tracer->m_nEvaluations = static_cast<Actor&>(*owner).m_nAnchorEvaluations;
        tracer->SetOwner(owner, 0);
        return Handle<BaseTarget>();
    }

    // Takes a tracer off its owner's chain, to be put back after the save.
    static Handle<BaseTarget> Detach(Handle<BaseTarget> target, const AxisAlignedBoundingBox*, void* pData)
    {
        Handle<ControlledObject> owner;
        owner = target;
        const Handle<BaseController> tracer =
            owner.IsValid() ? owner->GetController(Tracer::StaticClass.m_dwID) : Handle<BaseController>();
        if (tracer.IsValid())
        {
            owner->RemoveController(tracer);
            sm_pSaving->m_detached.push_back({tracer, owner});
        }
        return Handle<BaseTarget>();
    }

    // The pad script's lines from m_nStartFrame on, frames shifted to the start (the line in
    // force at that frame becomes frame 0), in a file of the test's own; --pad names it instead.
    bool ShiftPadScript(std::vector<std::string>& args) const
    {
        auto pad = std::find(args.begin(), args.end(), "--pad");
        if (pad == args.end() || pad + 1 == args.end())
            return false;
        std::FILE* in = std::fopen(pad[1].c_str(), "rb");
        if (!in)
            return false;
        std::string shifted, held;
        char line[512];
        while (std::fgets(line, sizeof line, in))
        {
            unsigned frame = 0;
            char rest[480] = "";
            if (std::sscanf(line, "frame %u %479[^\n]", &frame, rest) == 2)
            {
                if (int(frame) <= m_nStartFrame)
                    held = std::string("frame 0 ") + rest + "\n";
                else
                    shifted += "frame " + std::to_string(int(frame) - m_nStartFrame) + " " + rest + "\n";
            }
            else if (std::sscanf(line, "end %u", &frame) == 1)
                shifted += "end " + std::to_string(std::max(int(frame) - m_nStartFrame, 1)) + "\n";
        }
        std::fclose(in);
        pad[1] = WritePadScript(held + shifted);
        return true;
    }

    // Scene files written to the host while it lives (the game's own file system only reads).
    class HostWriter
    {
    public:
        HostWriter() : m_pPrevious(FileIO::pFileSystem) { FileIO::pFileSystem = &m_Files; }
        ~HostWriter() { FileIO::pFileSystem = m_pPrevious; }

    private:
        HostFileSystem m_Files;
        FileSystem* m_pPrevious;
    };

    std::vector<std::string> m_lines;
    const char* m_pszFailure = nullptr;
    std::vector<std::pair<Handle<BaseController>, Handle<ControlledObject>>> m_detached;
    static inline ActorTraceRunner* sm_pSaving = nullptr;
};
