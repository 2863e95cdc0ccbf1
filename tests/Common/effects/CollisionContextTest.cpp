/*
 * Tests the collision query contexts. Reset should put the masks and flags back to their defaults
 * and empty the face array while keeping its storage. IsCollidable should decide from a material
 * state's layers and the class bits of whatever material-effect table is installed. MinTri should
 * pick the face lowest along a box axis. The WithEffectTable fixture installs a four-class table
 * before each test and removes it with Cleanup afterward. Materials are built in memory by
 * NewMaterial.
 */
#include <gtest/gtest.h>

#include "Common/effects/ContainContext.h"
#include "Common/effects/MaterialEffect.h"
#include "Common/render/Material.h"

namespace
{
// A material made in memory (as the renderer's reader will make them).
ResourceHandle NewMaterial(u32 flags, u16 effectClass)
{
    Material* m = new Material;
    m->m_Flags.SetFlags(Resource::Dynamic);
    m->SetFlags(flags);
    m->m_iEffectClass = effectClass;
    return ResourceHandle(m);
}

// The material-effect table with effect classes of the given collision bits, installed for the
// test's length.
class WithEffectTable : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MaterialEffect* table = new MaterialEffect;
        table->m_Flags.SetFlags(Resource::Dynamic);
        // Class bits by class index: 0 gives 0x1, 1 gives 0x2, 2 gives none, and 3 gives 0x6 (bits
        // 0x2 and 0x4); the IsCollidable cases below are reckoned from these values.
        const u32 classBits[] = {0x1u, 0x2u, 0x0u, 0x6u};
        table->m_aClasses.Allocate(4);
        for (int i = 0; i < 4; ++i)
            table->m_aClasses[i].m_Flags.m_dwFlags = classBits[i];
        // IsCollidable reads this global table; TearDown's Cleanup clears it so the next test
        // starts without one.
        MaterialEffect::sm_hMaterialEffect = ResourceHandle(table);
    }
    void TearDown() override { MaterialEffect::Cleanup(); }
};
}

TEST(CollisionContext, ResetValues)
{
    ContainContext ctx;
    // Every field gets a non-default value first, so each expectation after Reset shows a real
    // change; after Reset the accepted mask is all bits set and the other masks are zero.
    ctx.m_dwFlags = 0x8;
    ctx.m_dwRequired = 3;
    ctx.m_dwAccepted = 4;
    ctx.m_dwRejected = 5;
    ctx.m_dwAux0 = ctx.m_dwAux1 = 7;
    ctx.m_Box = OrientedBoundingBox(AxisAlignedBoundingBox{Vector3(-1), Vector3(1)});
    // The box from 0 to 2 overlaps the query box from -1 to 1; the ASSERT_GT below makes sure this
    // leaves faces, otherwise the empty-count check after Reset would prove nothing.
    ctx.ContainBox(AxisAlignedBoundingBox{Vector3(0), Vector3(2)});
    ASSERT_GT(ctx.m_aFaces.Count(), 0);
    // Saved so the final check shows Reset empties the faces without giving up their storage.
    const int capacity = ctx.m_aFaces.m_nCapacity;
    ctx.Reset();
    EXPECT_EQ(ctx.m_dwFlags, 0u);
    EXPECT_EQ(ctx.m_dwRequired, 0u);
    EXPECT_EQ(ctx.m_dwAccepted, 0xFFFFFFFFu);
    EXPECT_EQ(ctx.m_dwRejected, 0u);
    EXPECT_EQ(ctx.m_dwAux0 | ctx.m_dwAux1, 0u);
    EXPECT_EQ(ctx.m_aFaces.Count(), 0);
    EXPECT_EQ(ctx.m_aFaces.m_nCapacity, capacity);
}

TEST(CollisionContext, NoTableMeansCollidable)
{
    // With no table, even a first layer flagged 0x200 counts as collidable; with a table such a
    // layer refuses.
    MaterialEffect::Cleanup();
    CollisionContext ctx;
    MaterialState state;
    state.m_nMatCount = 1;
    state.SetMaterial(0, NewMaterial(0x200, 0));
    EXPECT_TRUE(ctx.IsCollidable(state));
}

TEST_F(WithEffectTable, IsCollidable)
{
    struct Layer
    {
        u32 flags;
        u16 effectClass;
    };
    struct Case
    {
        std::vector<Layer> layers;
        u32 queryFlags, required, accepted, rejected;
        bool collidable;
        const char* what;
    };
    const u32 kAll = 0xFFFFFFFF;
    // Reading a case: layers as {flags, effect class}, then query flags, required, accepted and
    // rejected masks. For example, {{0, 3}} with accepted 0x2 gathers class 3's bits 0x6, and 0x6
    // & 0x2 is nonzero, so it is collidable; with accepted 0x1 the AND is zero, so it is not.
    const std::vector<Case> cases = {
        {{{0, 0}}, 0, 0, kAll, 0, true, "reset masks, class bits 0x1"},
        {{{0, 2}}, 0, 0, kAll, 0, false, "reset masks, class bits 0: nothing accepted"},
        {{{0, 2}}, 0x400, 0, kAll, 0, true, "masks off"},
        {{{0x200, 0}}, 0x400, 0, kAll, 0, false, "first layer not collidable, whatever the masks"},
        {{{0, 0}, {0x200, 1}}, 0, 0, kAll, 0, true, "a later not-collidable layer is left out"},
        {{{0, 2}, {0x200, 1}}, 0, 0, kAll, 0, false, "... so its bits do not count"},
        {{{0x100000, 0}}, 0, 0, kAll, 0, true, "the alternative flag without the query flag"},
        {{{0x100000, 0}}, 0x40000, 0, kAll, 0, false, "the alternative flag with it"},
        {{{0x200, 0}}, 0x40000, 0, kAll, 0, true, "with it, 0x200 no longer refuses"},
        {{{0, 9}}, 0, 0x8, 0x8, 0, true, "effect class beyond the table: no layer counts"},
        {{}, 0, 0x8, 0x8, 0, true, "no layers"},
        {{{0, 3}}, 0, 0x6, kAll, 0, true, "required bits all present"},
        {{{0, 1}}, 0, 0x6, kAll, 0, false, "a required bit missing"},
        {{{0, 0}, {0, 1}}, 0, 0x3, kAll, 0, true, "required bits gathered over layers"},
        {{{0, 3}}, 0, 0, kAll, 0x4, false, "a rejected bit"},
        {{{0, 3}}, 0, 0, 0x1, 0, false, "no accepted bit"},
        {{{0, 3}}, 0, 0, 0x2, 0, true, "an accepted bit"},
    };
    for (const Case& c : cases)
    {
        CollisionContext ctx;
        ctx.m_dwFlags = c.queryFlags;
        ctx.m_dwRequired = c.required;
        ctx.m_dwAccepted = c.accepted;
        ctx.m_dwRejected = c.rejected;
        MaterialState state;
        // The count is what tells IsCollidable how many layers to read, so it is set to match the
        // materials placed.
        state.m_nMatCount = u16(c.layers.size());
        for (size_t i = 0; i < c.layers.size(); ++i)
            state.SetMaterial(int(i), NewMaterial(c.layers[i].flags, c.layers[i].effectClass));
        EXPECT_EQ(ctx.IsCollidable(state), c.collidable) << c.what;
    }
}

TEST_F(WithEffectTable, LayersWithoutAMaterialAreSkipped)
{
    // The default context accepts every bit, so class 0's bit 0x1 on layer 1 passes.
    CollisionContext ctx;
    MaterialState state;
    state.m_nMatCount = 2;
    state.SetMaterial(1, NewMaterial(0x200, 0)); // layer 0 empty: layer 1 is not the first
    EXPECT_TRUE(ctx.IsCollidable(state));
    state.m_nMatCount = 9; // more layers than a state holds: only the four are read
    EXPECT_TRUE(ctx.IsCollidable(state));
}

TEST(ContainContext, MinTriFindsTheLowestFaceAlongAnAxis)
{
    ContainContext ctx;
    // With no faces, MinTri returns -1.
    EXPECT_EQ(ctx.MinTri(2), -1);
    // A query frame turned so that its local z is world -x, placed away from the origin.
    ctx.m_Box.m = Matrix3::I;
    ctx.m_Box.m.SetRotation(Vector3(0, -1.5707964f, 0));
    ctx.m_Box.m.SetTranslation(Vector3(5, 5, 5));
    ctx.m_Box.size = Vector3(100);
    // The box's local z axis expressed in world space; each face below is placed along it.
    const Vector3 axis = ctx.m_Box.m.GetColumn(2);
    // All three vertices sit at distance `along` on the axis and differ only in y, which is
    // perpendicular to the axis, so each face lies exactly at `along`.
    auto add = [&](f32 along) {
        CollisionFace* f = ctx.m_aFaces.Append();
        for (int k = 0; k < 3; ++k)
            f->m_aVertex[k] = ctx.m_Box.m.GetTranslation() + axis * along + Vector3(0, f32(k), 0);
    };
    add(3);
    add(-2);
    add(7);
    add(-2); // equal to the second: the first of them wins
    // The faces lie at 3, -2, 7 and -2; the lowest, -2, first occurs at index 1.
    EXPECT_EQ(ctx.MinTri(2), 1);
}
