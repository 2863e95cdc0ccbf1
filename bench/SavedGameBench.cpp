// Saved games of the sample level with 32 running actors: the time to write one through
// Scene::Serialize, and to read one back over its base level as the game loads a level (a new
// scene, the skeletons loaded anew, the base level's structure and the objects the save does not
// hold read from the level file). The level, loaded from the sample data set as the game loads
// it, holds its own actors (the sample character); actors of the sample skeleton are added in its
// second room until it holds 32, and every one is steered forward for 0.5 s of fixed steps
// (1/30 s), so that all 32 are in the middle of a run when the game is saved. Their steering is
// taken away before the save (the saved game holds the game's own controllers only).
//
// Saved games are kept in memory (a file system over the installed one holds every "GDX" file);
// the base level is read from the data set's disc as the game reads it. Before timing, the saved
// game is read back into a new scene, whose actors must stand, face, run and animate as those
// written, and which must write a saved game of the same size again.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Common/base/FileIO.h"
#include "Common/base/DataPaths.h"
#include "tests/support/ActorFixture.h"
#include "tests/support/SampleDataEngine.h"
#include "tools/sampledata/SampleAnimProject.h"

using namespace actorfixture;

namespace
{
constexpr int kActors = 32;
constexpr f32 kStep = 1.0f / 30.0f;
constexpr int kRunSteps = 15; // 0.5 s: every actor well into its run
constexpr int kSecondRoom = 1;
// The added actors' row across the second room, south of the character's start and clear of the
// room's fittings and walls as they run (toward -y), side by side (one behind another would stand:
// the one ahead blocks its way).
constexpr Vector3 kRowStart(100.0f, -250.0f, 0.0f);
constexpr f32 kRowStep = 56.0f;
constexpr u32 kFirstInChain = 0xFFFFFFFFu; // the steering's priority: asked for input before any other

// The installed file system with every file whose name ends in "GDX" held in memory instead.
class SavesInMemory : public FileSystem
{
public:
    SavesInMemory() : m_pDisc(FileIO::pFileSystem) { FileIO::pFileSystem = this; }
    ~SavesInMemory() override { FileIO::pFileSystem = m_pDisc; }

    const std::vector<u8>* Find(const char* path) const
    {
        const auto it = m_Files.find(path);
        return it == m_Files.end() ? nullptr : &it->second;
    }

    FSRESULT Initialize() override { return FS_OK; }
    FSRESULT GetAlignments(const char* path, unsigned long& a, unsigned long& b, unsigned long& c) override
    {
        return m_pDisc->GetAlignments(path, a, b, c);
    }
    FSRESULT Open(const char* path, unsigned long flags, long& handle, unsigned long* size) override
    {
        if (!MatchExtension(path, "GDX"))
            return m_pDisc->Open(path, flags, handle, size);
        const bool bWrite = flags == 3;
        if (!bWrite && !m_Files.count(path))
            return FS_E_FAIL;
        std::vector<u8>& bytes = m_Files[path];
        if (bWrite)
            bytes.clear();
        m_Open.push_back(std::make_unique<OpenFile>(OpenFile{&bytes, 0}));
        handle = reinterpret_cast<long>(m_Open.back().get());
        if (size)
            *size = (unsigned long)bytes.size();
        return FS_OK;
    }
    FSRESULT Close(long handle) override
    {
        const auto it = Mine(handle);
        if (it == m_Open.end())
            return m_pDisc->Close(handle);
        m_Open.erase(it);
        return FS_OK;
    }
    FSRESULT Read(long handle, void* buffer, int count) override
    {
        OpenFile* f = File(handle);
        if (!f)
            return m_pDisc->Read(handle, buffer, count);
        const size_t n = std::min(size_t(count), f->m_pBytes->size() - std::min(f->m_nAt, f->m_pBytes->size()));
        if (n)
            std::memcpy(buffer, f->m_pBytes->data() + f->m_nAt, n);
        f->m_nAt += n;
        return FSRESULT(n);
    }
    FSRESULT Write(long handle, const void* data, int count) override
    {
        OpenFile* f = File(handle);
        if (!f)
            return m_pDisc->Write(handle, data, count);
        if (f->m_pBytes->size() < f->m_nAt + size_t(count))
            f->m_pBytes->resize(f->m_nAt + size_t(count));
        std::memcpy(f->m_pBytes->data() + f->m_nAt, data, size_t(count));
        f->m_nAt += size_t(count);
        return FSRESULT(count);
    }
    FSRESULT Seek(long handle, int offset, int origin) override
    {
        OpenFile* f = File(handle);
        if (!f)
            return m_pDisc->Seek(handle, offset, origin);
        const long from = origin == 0 ? 0 : (origin == 1 ? long(f->m_nAt) : long(f->m_pBytes->size()));
        if (from + offset < 0)
            return FS_E_INVALIDARG;
        f->m_nAt = size_t(from + offset);
        return FS_OK;
    }
    FSRESULT SeekAndRead(long handle, unsigned long offset, void* buffer, int count) override
    {
        if (!File(handle))
            return m_pDisc->SeekAndRead(handle, offset, buffer, count);
        const FSRESULT sought = Seek(handle, int(offset), 0);
        return FS_FAILED(sought) ? sought : Read(handle, buffer, count);
    }
    FSRESULT SeekAndWrite(long handle, unsigned long offset, const void* data, int count) override
    {
        if (!File(handle))
            return m_pDisc->SeekAndWrite(handle, offset, data, count);
        const FSRESULT sought = Seek(handle, int(offset), 0);
        return FS_FAILED(sought) ? sought : Write(handle, data, count);
    }
    FSRESULT Size(const char* path, unsigned long& size) override
    {
        if (const std::vector<u8>* bytes = Find(path))
        {
            size = (unsigned long)bytes->size();
            return FS_OK;
        }
        return m_pDisc->Size(path, size);
    }
    FSRESULT LogOutput(const char* text) override { return m_pDisc->LogOutput(text); }
    bool EnumFiles(const char* path, bool recurse, FileEnumCallback callback, void* data, bool directories) override
    {
        return m_pDisc->EnumFiles(path, recurse, callback, data, directories);
    }
    FSRESULT FixupFilename(char* out, const char* in) override { return m_pDisc->FixupFilename(out, in); }
    FSRESULT AllocFileBuffer(long handle, unsigned long size, void*& buffer) override
    {
        return File(handle) ? FS_E_NOTIMPL : m_pDisc->AllocFileBuffer(handle, size, buffer);
    }

private:
    struct OpenFile
    {
        std::vector<u8>* m_pBytes;
        size_t m_nAt;
    };
    std::vector<std::unique_ptr<OpenFile>>::iterator Mine(long handle)
    {
        return std::find_if(m_Open.begin(), m_Open.end(),
                            [&](const std::unique_ptr<OpenFile>& f) { return reinterpret_cast<long>(f.get()) == handle; });
    }
    OpenFile* File(long handle)
    {
        const auto it = Mine(handle);
        return it == m_Open.end() ? nullptr : it->get();
    }

    FileSystem* m_pDisc;
    std::map<std::string, std::vector<u8>> m_Files;
    std::vector<std::unique_ptr<OpenFile>> m_Open;
};

Handle<BaseTarget> CollectActor(Handle<BaseTarget> target, const AxisAlignedBoundingBox*, void* pData)
{
    Handle<Actor> actor;
    actor = target;
    if (actor.IsValid())
        static_cast<std::vector<Handle<Actor>>*>(pData)->push_back(actor);
    return Handle<BaseTarget>();
}

std::vector<Handle<Actor>> ActorsOf(Scene& scene)
{
    std::vector<Handle<Actor>> actors;
    scene.ContainObjects(CLASSOF(Actor), &CollectActor, &actors, nullptr);
    return actors;
}

int RunningActors(Scene& scene)
{
    int running = 0;
    for (const Handle<Actor>& actor : ActorsOf(scene))
        running += actor->GetAnimState() == SampleAnimProject::kRunState ? 1 : 0;
    return running;
}

// What a player sees of an actor: where it stands and how it faces, its state, and the animation
// it plays and how far into it.
struct ActorView
{
    VEK_GUID m_GUID;
    std::array<f32, 7> m_afPose; // position, then rotation
    int m_nState;
    int m_nAnim;
    f32 m_fAnimTime;

    bool operator==(const ActorView& o) const
    {
        return m_GUID == o.m_GUID && m_afPose == o.m_afPose && m_nState == o.m_nState && m_nAnim == o.m_nAnim &&
               m_fAnimTime == o.m_fAnimTime;
    }
};

// The scene's actors as seen, in the order of their identities.
std::vector<ActorView> ViewOf(Scene& scene)
{
    std::vector<ActorView> views;
    for (const Handle<Actor>& a : ActorsOf(scene))
    {
        const Pose p = a->Transform();
        views.push_back({a->m_GUID, {p.Pos.x, p.Pos.y, p.Pos.z, p.Qrot.x, p.Qrot.y, p.Qrot.z, p.Qrot.w}, a->GetAnimState(),
                         a->mMajorAnim.mAnim, a->mMajorAnim.mTime});
    }
    std::sort(views.begin(), views.end(), [](const ActorView& a, const ActorView& b) {
        return std::memcmp(&a.m_GUID, &b.m_GUID, sizeof(VEK_GUID)) < 0;
    });
    return views;
}

// The engine over the sample data set, a saved game of the sample level with 32 running actors
// held in memory, and the scene it reads back into (null while a benchmark reads).
class SavedGame
{
public:
    // Null when all went well, else what went wrong.
    const char* Make()
    {
        if (!m_Engine.Start(VEK_SAMPLE_DATA_DIR))
            return "the engine could not be started on " VEK_SAMPLE_DATA_DIR;
        m_pSaves = std::make_unique<SavesInMemory>();
        ConcatenatePath(m_szBase, szScenePath, "sample.GCX");
        ConcatenatePath(m_szSave, szScenePath, "bench.GDX");
        m_hScene = SampleDataEngine::LoadLevel("sample.gcx");
        if (m_hScene.IsNull())
            return "the sample level could not be loaded from " VEK_SAMPLE_DATA_DIR;
        if (!RunThirtyTwo())
            return "not every one of the 32 actors is running";
        if (!Write())
            return "the saved game could not be written";
        m_aWritten = *m_pSaves->Find(m_szSave);
        const std::vector<ActorView> written = ViewOf(*m_hScene);
        if (!Read())
            return "the saved game could not be read";
        if (ViewOf(*m_hScene) != written)
            return "the actors read back differ from those written";
        // (Its bytes differ: each node lists the objects read in the reverse order, and the
        // run-time identity counter has moved on by the objects the load makes.)
        if (!Write() || m_pSaves->Find(m_szSave)->size() != m_aWritten.size())
            return "the saved game read back writes a saved game of another size";
        return nullptr;
    }
    void Stop()
    {
        m_pSaves.reset();
        m_Engine.Stop(m_hScene);
    }

    bool Write() { return m_hScene->Serialize(m_szBase, m_szSave, false, true, false, false, nullptr, true, false); }
    // Into a new scene, as the game loads a level; the scene read before is destroyed first.
    bool Read()
    {
        DropScene();
        m_hScene = Scene::Create();
        return m_hScene->Serialize("", m_szSave, true, true, false, false, nullptr, false, true);
    }
    void DropScene()
    {
        if (m_hScene.IsValid())
            m_hScene->Destroy();
        m_hScene = Handle<Scene>();
    }
    bool HasScene() const { return m_hScene.IsValid(); }
    size_t Bytes() const { return m_aWritten.size(); }

private:
    // The level's actors and new ones in the second room, 32 in all, steered forward until each
    // runs; then their steering taken away.
    bool RunThirtyTwo()
    {
        std::vector<Handle<Actor>> actors = ActorsOf(*m_hScene);
        for (int i = int(actors.size()); i < kActors; ++i)
        {
            Handle<Actor> actor;
            actor = BaseObject::Create(CLASS_ACTOR);
            actor->mSkel = 0;
            actor->mMeshSet = 0;
            actor->SetTransform(Pose(kRowStart + Vector3(f32(i) * kRowStep, 0.0f, 0.0f), Quat::I), false);
            actor->InitialiseState(SampleAnimProject::kStandState);
            actor->AddToScene(m_hScene, kSecondRoom);
            actor->Activate();
            actors.push_back(actor);
        }
        std::vector<Handle<ScriptedInput>> steering;
        for (const Handle<Actor>& actor : actors)
        {
            steering.push_back(BaseController::Construct<ScriptedInput>());
            steering.back()->m_aScript.assign(kRunSteps, ScriptedInput::Entry{0.0f, 1.0f, 0});
            steering.back()->SetOwner(Handle<ControlledObject>(actor), kFirstInChain);
        }
        for (int s = 0; s < kRunSteps; ++s)
            m_hScene->AnimateMicrostep(kStep, true, true);
        for (size_t i = 0; i < actors.size(); ++i)
            actors[i]->RemoveController(Handle<BaseController>(steering[i]));
        return int(actors.size()) == kActors && RunningActors(*m_hScene) == kActors;
    }

    SampleDataEngine m_Engine;
    std::unique_ptr<SavesInMemory> m_pSaves;
    Handle<Scene> m_hScene;
    char m_szBase[kMaxPath] = {};
    char m_szSave[kMaxPath] = {};
    std::vector<u8> m_aWritten;
};

SavedGame* g_pSavedGame = nullptr;
const char* g_pszFailure = nullptr;

// The saved game, made and checked at the first benchmark that asks for it.
SavedGame* TheSavedGame(benchmark::State& state)
{
    if (!g_pSavedGame && !g_pszFailure)
    {
        g_pSavedGame = new SavedGame;
        g_pszFailure = g_pSavedGame->Make();
    }
    if (g_pszFailure)
        state.SkipWithError(g_pszFailure);
    return g_pszFailure ? nullptr : g_pSavedGame;
}

void BM_WriteSavedGame(benchmark::State& state)
{
    SavedGame* save = TheSavedGame(state);
    if (!save)
        return;
    if (!save->HasScene() && !save->Read())
        return state.SkipWithError("the saved game could not be read");
    for (auto _ : state)
        if (!save->Write())
            return state.SkipWithError("the saved game could not be written");
    state.counters["bytes"] = double(save->Bytes());
}
BENCHMARK(BM_WriteSavedGame)->Name("SavedGame/write/32 running actors")->Unit(benchmark::kMillisecond);

void BM_ReadSavedGame(benchmark::State& state)
{
    SavedGame* save = TheSavedGame(state);
    if (!save)
        return;
    for (auto _ : state)
    {
        if (!save->Read())
            return state.SkipWithError("the saved game could not be read");
        state.PauseTiming();
        save->DropScene();
        state.ResumeTiming();
    }
    state.counters["bytes"] = double(save->Bytes());
}
BENCHMARK(BM_ReadSavedGame)->Name("SavedGame/read/32 running actors")->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    if (g_pSavedGame)
        g_pSavedGame->Stop();
    delete g_pSavedGame;
    benchmark::Shutdown();
    return 0;
}
