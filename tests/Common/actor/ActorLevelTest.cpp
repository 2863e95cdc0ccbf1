// Actors in level files: the record this build writes (the entity's, until the actor's own record
// is built) reads back with the actor in its state machine; the longer record another writer
// stores from scene version 159 on fails the load cleanly instead of being read out of step.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "tests/Common/base/ArchiveTestSupport.h"
#include "tests/Common/scene/SceneWorldSupport.h"
#include "tests/support/ActorFixture.h"
#include "tests/support/ByteWriter.h"

using namespace actorfixture;

namespace
{
constexpr const char* kLevel = "actors.GCX";
constexpr size_t kEntryBytes = 28; // GUID, seek position, size, flags

u32 U32At(const Bytes& b, size_t at)
{
    u32 v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
void PutU32(Bytes& b, size_t at, u32 v)
{
    std::memcpy(b.data() + at, &v, 4);
}

bool ReadLevel(Handle<Scene> scene)
{
    return scene->Serialize(nullptr, kLevel, true, true, true, false, nullptr, false, false);
}

// The way the stored actor faces: a turn of 1 about z.
Quat Facing()
{
    Quat q = Quat::I;
    q.Rotate(Z_AXIS, 1.0f);
    return q;
}

Handle<BaseTarget> First(Handle<BaseTarget> t, const AxisAlignedBoundingBox*, void*)
{
    return t;
}

// The level's bytes with extra bytes at the end of the actor's own record (before its controller
// count), the export table and the chunk's size adjusted as the writer of such records would.
Bytes WithLongerRecord(Bytes level, const VEK_GUID& guid, const Bytes& extra)
{
    const u32 table = U32At(level, 12);
    const u32 count = U32At(level, table);
    size_t insertAt = 0;
    for (u32 i = 0; i < count; ++i)
    {
        const size_t entry = table + 4 + i * kEntryBytes;
        if (std::memcmp(level.data() + entry, &guid, sizeof guid) == 0)
        {
            insertAt = U32At(level, entry + 16) + U32At(level, entry + 20) - 4;
            PutU32(level, entry + 20, U32At(level, entry + 20) + u32(extra.size()));
        }
    }
    EXPECT_NE(insertAt, 0u);
    for (u32 i = 0; i < count; ++i)
    {
        const size_t seek = table + 4 + i * kEntryBytes + 16;
        if (U32At(level, seek) > insertAt)
            PutU32(level, seek, U32At(level, seek) + u32(extra.size()));
    }
    PutU32(level, 12, table + u32(extra.size()));
    PutU32(level, 8, U32At(level, 8) + u32(extra.size()));
    level.insert(level.begin() + long(insertAt), extra.begin(), extra.end());
    return level;
}
} // namespace

TEST(ActorLevel, ActorsOfThisBuildReadBackAndLongerRecordsFailCleanly)
{
    HostFiles files;
    ActorSkeletonBuilder skeleton;
    skeleton.AddAnimation(AnimDesc());
    skeleton.AddState(StateDesc(0));
    ASSERT_TRUE(skeleton.Build());
    VEK_GUID guid;
    {
        World world;
        world.AddRoot(world.AddSubScene(), Box3(-1000, -1000, -1000, 1000, 1000, 1000));
        Handle<Actor> actor;
        actor = BaseObject::Create(CLASS_ACTOR);
        actor->mSkel = 0;
        actor->InitialiseState(0);
        actor->SetTransform(Pose(Vector3(10.0f, 20.0f, 0.0f), Facing()), false);
        actor->AddToScene(world.m_hScene, 0);
        world.m_objects.push_back(actor);
        guid = actor->m_GUID;
        ASSERT_TRUE(world.m_hScene->Serialize(nullptr, kLevel, false, true, false, false, nullptr, false, false));
    }
    const Bytes written = HostFiles::Get(kLevel);
    {
        DialogRecorder dialogs;
        Handle<Scene> scene = Scene::Create();
        ASSERT_TRUE(ReadLevel(scene));
        Handle<Actor> read;
        read = scene->ContainObjects(CLASSOF(Actor), &First, nullptr, nullptr);
        ASSERT_TRUE(read.IsValid());
        EXPECT_TRUE(read->m_GUID == guid);
        EXPECT_TRUE(read->IsDynamic()); // restarted in state 0 after the level
        EXPECT_EQ(read->GetAnimState(), 0);
        EXPECT_EQ(read->m_BasePose.Pos.y, 20.0f);
        // Restarted facing the way it was placed, which its state steers from.
        EXPECT_NEAR(std::fabs(read->m_BasePose.Qrot.DotProduct(Facing())), 1.0f, 1e-6f);
        EXPECT_NEAR(std::fabs(read->m_qDirection.DotProduct(Facing())), 1.0f, 1e-6f);
        EXPECT_TRUE(dialogs.Quiet());
        scene->Destroy();
    }
    // The actor's own fields of scene version 159 on (a reserved byte, the attributes, counts and
    // indices, a detailed block), and a record whose extra bytes happen to read as no controllers.
    const struct
    {
        const char* what;
        Bytes extra;
        const char* report;
    } rows[] = {
        {"the actor's own fields",
         ByteWriter().U8(0).U32(0x80010200).U32(1).U32(0).U8(0).U8(0).U8(0).U32(5).U32(0).bytes,
         "Count in archive larger than the data left"},
        {"fields that read as no controllers", ByteWriter().U32(0).U32(0).U32(0x12345678).bytes,
         "Object record does not end at its export-table size in scene archive"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        HostFiles::Put(kLevel, WithLongerRecord(written, guid, row.extra));
        DialogRecorder dialogs;
        Handle<Scene> scene = Scene::Create();
        EXPECT_FALSE(ReadLevel(scene));
        EXPECT_EQ(dialogs.Texts(), std::vector<std::string>{row.report});
        EXPECT_TRUE(scene->ContainObjects(CLASSOF(BaseObject), &First, nullptr, nullptr).IsNull());
        scene->Destroy();
    }
    EXPECT_EQ(U32At(written, 8) + 12, written.size());
    Skeletons.Free();
}
