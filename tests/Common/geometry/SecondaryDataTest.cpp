/*
 * Checks how ReadSecondaryBlock turns hand-built byte blocks into SecondaryData, and how that data
 * is written back. A current block in the Sheet layout is read element by element, serialized
 * again byte for byte, and has its vertex map sized against the model's vertex count. Two
 * parameter tables then feed blocks through the reader. Old-version blocks must be read with the
 * warning dialog and their version gates. Spoiled blocks must be refused with a report, so the
 * read returns false. A log fixture checks what old data and force connectors write to the general
 * log, and a resource-tree test checks that line-mesh materials resolve from both the name and the
 * handle forms.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Common/render/MaterialState.h"
#include "Common/resource/ResourceSystem.h"
#include "tests/Common/geometry/SecondaryTestSupport.h"
#include "tests/support/LogRecorder.h"
#include "tests/Common/math/MathTestSupport.h"

namespace
{
using mathtest::ExpectNear;
using Kind = SecondarySpringType::Kind;

// A block with no elements, in the default game format, must take exactly 27 bytes and leave the
// reader's defaults: the mesh flag set, 10 iterations and a maximum follow speed of 400.
TEST(SecondaryDataRead, AnEmptyCurrentGameBlockTakes27Bytes)
{
    SecondaryData data;
    u32 nRead = 0;
    // No model vertices, game format; the last argument receives how many bytes the read consumed.
    ASSERT_TRUE(ReadSecondaryBlock(SecondaryBlockBytes().Build(), data, 0, true, &nRead));
    EXPECT_EQ(27u, nRead);
    EXPECT_TRUE(data.TestFlags(SecondaryData::SECONDARY_MESH));
    EXPECT_EQ(10, data.m_nIterations);
    EXPECT_EQ(400.0f, data.m_fMaxFollowSpeed);
}

TEST(SecondaryDataRead, TheSheetReadsElementByElement)
{
    // The recorder is set up before the read, so any dialog raised while reading makes Quiet()
    // false.
    DialogRecorder dialogs;
    SecondaryData data;
    // The model has 4 vertices. That matches the Sheet's map, since a model of 3 is refused below
    // and a model of 6 is accepted.
    ASSERT_TRUE(ReadSecondaryBlock(Sheet().Build(), data, 4));
    EXPECT_TRUE(dialogs.Quiet());

    ASSERT_EQ(4, data.m_nParticleCount);
    const SecondaryParticle& p2 = *data.GetParticle(2);
    ExpectNear(p2.m_vRest, Vector3(0, -10, 0));
    EXPECT_EQ(SecondaryParticle::PARTICLE_COLLIDE, p2.m_dwFlags);
    EXPECT_EQ(2, p2.m_iLevel);
    EXPECT_EQ(0x01, p2.m_iIgnoreCollision);
    EXPECT_EQ(1.5f, p2.m_fWidth);
    EXPECT_EQ(1, data.GetParticle(0)->m_iMatrix);

    ASSERT_EQ(4, data.m_nSpringCount);
    // Springs are built as subclasses; the dynamic_cast checks that the reader made the class the
    // spring's type kind asks for, not just a base spring.
    const auto* pSeparating = dynamic_cast<const SecondarySpringSeparating*>(data.GetSpring(2));
    ASSERT_NE(nullptr, pSeparating);
    EXPECT_EQ(2, pSeparating->GetIndex(0));
    EXPECT_EQ(3, pSeparating->GetIndex(1));
    EXPECT_EQ(10.0f, pSeparating->m_fRestLength);
    const auto* pConverging = dynamic_cast<const SecondarySpringConverging*>(data.GetSpring(3));
    ASSERT_NE(nullptr, pConverging);
    EXPECT_EQ(3, pConverging->m_iParticle);
    EXPECT_EQ(1, pConverging->GetTypeIndex());
    // Spring type 1 is a force type and type 0 is not; the static_cast below is only valid because
    // of the IsForce check just made.
    EXPECT_TRUE(data.GetSpringType(1)->IsForce());
    EXPECT_FALSE(data.GetSpringType(0)->IsForce());
    EXPECT_EQ(0.25f, static_cast<const SecondarySpringTypeForce*>(data.GetSpringType(1))->m_fCoefficient);

    ASSERT_EQ(1, data.m_nCollisionCount);
    const SecondaryCollision& sphere = *data.GetCollision(0);
    EXPECT_EQ(SecondaryCollision::SPHERE, sphere.GetKind());
    EXPECT_TRUE(sphere.TestFlags(SecondaryCollision::COLLISION_EXPEL));
    // The sphere's first footing must come back as a local footing, holding its offset.
    const auto* pLocal = dynamic_cast<const SecondaryFootingLocal*>(sphere.GetFooting(0));
    ASSERT_NE(nullptr, pLocal);
    ExpectNear(pLocal->m_vOffset, Vector3(5, -20, 0));

    ASSERT_EQ(1, data.m_nConnectorCount);
    const auto* pAnchor = dynamic_cast<const SecondaryConnectorAnchor*>(data.GetConnector(0));
    ASSERT_NE(nullptr, pAnchor);
    EXPECT_EQ(0, pAnchor->GetParticle());
    // The anchor ends its chain, so its next index is the invalid marker rather than another
    // connector.
    EXPECT_EQ(SecondaryConnector::CONNECTOR_INVALID_INDEX, pAnchor->GetNext());
    EXPECT_TRUE(pAnchor->m_pFooting->FindParticle(0));

    ASSERT_EQ(1, data.m_nMeshCount);
    const SecondaryMesh& mesh = *data.GetMesh(0);
    EXPECT_EQ(1, mesh.GetDimension());
    EXPECT_EQ(SecondaryMesh::MESH_INTERPOLATED, mesh.GetMode());
    // The mesh keeps a back pointer to the data that owns it, set during the read.
    EXPECT_EQ(&data, mesh.m_pData);
    EXPECT_EQ(4u, mesh.ParticleCount());
    ASSERT_EQ(1, mesh.m_nLevelCount);
    EXPECT_EQ(3, mesh.LevelBegin(2));

    EXPECT_EQ(4, data.m_nVertCount);
    // Vertex 2 of the map is bound to no mesh, so the model keeps it.
    EXPECT_EQ(SecondaryData::VERT_NO_MESH, data.GetVertMesh(2));
    EXPECT_EQ(36, data.m_nGenerateSize);
    // Counting the generated part must add more than its 36 bytes plus 4 to the reported size.
    EXPECT_GT(data.GetSizeof(true), data.GetSizeof(false) + 36 + 4);
}

// The block is only read in the game; written anyway, it says so and stores exactly what the
// hand-made block holds, in either format.
TEST(SecondaryDataRead, WritingReportsAndGivesBackTheStoredBytes)
{
    // The same round trip runs in both formats, because the Sheet's bytes differ between them.
    for (const bool bGame : {true, false})
    {
        SCOPED_TRACE(bGame ? "game format" : "editor format");
        const Bytes stored = Sheet(bGame).Build();
        SecondaryData data;
        ASSERT_TRUE(ReadSecondaryBlock(stored, data, 4, bGame));
        DialogRecorder dialogs;
        // Headerless keeps the output to the bare block so it can be compared with the input; the
        // game-format flag is chosen to match the block that was read.
        const Bytes written = WriteArchive(Archive::Headerless | (bGame ? u32(Archive::GameFormat) : 0u), 0, nullptr,
                                           [&](Archive& ar) { data.Serialize(ar); });
        // Serialize raises the loading assertion when asked to write, yet must still emit the
        // stored bytes.
        EXPECT_TRUE(dialogs.Saw("rA.IsLoading()"));
        EXPECT_EQ(stored, written);
    }
}

TEST(SecondaryDataRead, AVertexDisabledInTheEditorIsLeftToTheModel)
{
    // The editor format carries an enable byte per vertex. Clearing vertex 1's byte makes the
    // reader map that vertex to no mesh, while vertex 0 stays on mesh 0.
    SecondaryBlockBytes b = Sheet(false);
    b.enable[1] = 0;
    SecondaryData data;
    ASSERT_TRUE(ReadSecondaryBlock(b.Build(), data, 4, false));
    EXPECT_EQ(SecondaryData::VERT_NO_MESH, data.GetVertMesh(1));
    EXPECT_EQ(0, data.GetVertMesh(0));
}

TEST(SecondaryDataRead, AShorterMapLeavesTheRestOfTheModelsVerticesToIt)
{
    SecondaryData data;
    // The model has 6 vertices but the map has only 4. The count becomes 6, vertex 3 keeps its
    // mapped mesh 0, and vertices 4 and 5 get no mesh.
    ASSERT_TRUE(ReadSecondaryBlock(Sheet().Build(), data, 6));
    EXPECT_EQ(6, data.m_nVertCount);
    EXPECT_EQ(0, data.GetVertMesh(3));
    EXPECT_EQ(SecondaryData::VERT_NO_MESH, data.GetVertMesh(5));
}

// Versions 16 to 18 name the material in a fixed field, later ones store a handle: both find it
// in the material tree.
TEST(SecondaryDataRead, LineMaterialsResolveInTheMaterialTree)
{
    // The material tree must exist before the read, for the lookup to find the name; it is torn
    // down after both versions have run.
    G_ResourceDirectory.Init();
    G_ResourceDirectory.NewResourceTree(CLASS_MATERIAL, "Materials", 0);
    for (const u8 version : {17, 22})
    {
        SCOPED_TRACE(int(version));
        SecondaryBlockBytes b;
        b.version = version;
        // A line mesh with no particles, the usual mass of 0.005 and the material named
        // "rope.mat".
        b.Mesh(SecondaryMesh::MESH_LINE, 0, 0, 0, 0, {}, 0.005f, "rope.mat");
        SecondaryData data;
        ASSERT_TRUE(ReadSecondaryBlock(b.Build(), data, 0));
        // A valid material handle means the name was found in the tree.
        EXPECT_TRUE(data.GetMesh(0)->GetMat().IsValid());
    }
    G_ResourceDirectory.Terminate();
}

// Old blocks: read with their gates and used, with the warning.
struct OldBlockCase
{
    const char* name;
    u8 version;
    bool bGame;
    // make fills in the elements after the test has set the version and format; check inspects the
    // data that was read.
    std::function<void(SecondaryBlockBytes&)> make;
    std::function<void(const SecondaryData&)> check;
};

class SecondaryOldBlock : public testing::TestWithParam<OldBlockCase>
{
};

TEST_P(SecondaryOldBlock, ReadsWithItsGates)
{
    const OldBlockCase& c = GetParam();
    SecondaryBlockBytes b;
    b.version = c.version;
    b.bGame = c.bGame;
    c.make(b);
    DialogRecorder dialogs;
    SecondaryData data;
    // The vertex count comes from the block's own map, so the map never outruns the model.
    ASSERT_TRUE(ReadSecondaryBlock(b.Build(), data, int(b.vertMap.size()), c.bGame));
    // Every old block raises the old-data dialog. Only versions up to 3 also trip the version
    // assertion, which in this table means the version 1 case alone.
    EXPECT_TRUE(dialogs.Saw("Old Secondary Data"));
    EXPECT_EQ(c.version <= 3, dialogs.Saw("GetSerializeVersion() > 3"));
    c.check(data);
}

const OldBlockCase kOldBlocks[] = {
    {"Version16GameMeshHasNoBlockAndNoLevels", 16, true,
     [](SecondaryBlockBytes& b) { b.Mesh(SecondaryMesh::MESH_LINE, 7, 5, 1, 1, {}, 0.5f, "Rope"); },
     [](const SecondaryData& d) {
         const SecondaryMesh& m = *d.GetMesh(0);
         EXPECT_EQ(0.5f, m.m_fMass);
         EXPECT_EQ(10.0f, m.m_fTextureLength);
         // At version 16 in game format, the first particle 7 and count 5 in the record do not
         // reach the mesh: it reads an empty block, no levels, and the default texture length of
         // 10.
         EXPECT_EQ(0, m.m_iFirstParticle);
         EXPECT_EQ(0u, m.ParticleCount());
         EXPECT_EQ(0, m.m_nLevelCount);
     }},
    {"Version17MaterialNameFillingItsField", 17, true,
     [](SecondaryBlockBytes& b) { b.Mesh(0, 0, 0, 0, 0, {}, 0.005f, std::string(300, 'A').c_str()); },
     [](const SecondaryData& d) {
         // A 300-character name overruns the fixed field. The handle stays null, but the fields
         // after it are still read, so the texture length is the default 10.
         EXPECT_TRUE(d.GetMesh(0)->m_hMaterial.IsNull());
         EXPECT_EQ(10.0f, d.GetMesh(0)->m_fTextureLength);
     }},
    {"Version18EditorMeshKeepsItsBlock", 18, false,
     [](SecondaryBlockBytes& b) {
         // At version 18, an editor-format mesh keeps the particle block written in its record: 2
         // particles from 0.
         b.Particle(0, {}).Particle(0, {}).Mesh(SecondaryMesh::MESH_LINE, 0, 2, 1, 1);
     },
     [](const SecondaryData& d) { EXPECT_EQ(2u, d.GetMesh(0)->ParticleCount()); }},
    {"Version9ParticlesKeepTheirMeshAndAnchorsDoNotFix", 9, true,
     [](SecondaryBlockBytes& b) {
         // Two meshes exist, so version 9 keeps particle 0's mesh index of 1, and the anchor on a
         // world point does not make the particle fixed.
         b.Particle(0, {}, 1).Anchor(0, 0xFF, FootingWorld({1, 2, 3})).Mesh(0, 0, 0, 0, 0).Mesh(0, 0, 0, 0, 0);
     },
     [](const SecondaryData& d) {
         EXPECT_EQ(1, d.GetParticle(0)->m_iMesh);
         EXPECT_FALSE(d.GetParticle(0)->IsFixed());
     }},
    {"Version8ParticlesAllBelongToMesh0", 8, true,
     [](SecondaryBlockBytes& b) { b.Particle(0, {}, 1).Anchor(0, 0xFF, FootingWorld({1, 2, 3})).Mesh(0, 0, 0, 0, 0); },
     [](const SecondaryData& d) {
         // At version 8 the mesh index of 1 in the record is dropped: every particle lands on mesh
         // 0.
         EXPECT_EQ(0, d.GetParticle(0)->m_iMesh);
         EXPECT_FALSE(d.GetParticle(0)->IsFixed());
     }},
    {"Version7AnchoredParticlesBecomeFixed", 7, true,
     [](SecondaryBlockBytes& b) {
         b.Particle(0, {}).Particle(0, {}).Anchor(0, 0xFF, FootingWorld({1, 2, 3})).Mesh(0, 0, 0, 0, 0);
     },
     [](const SecondaryData& d) {
         // At version 7 the anchored particle 0 becomes fixed, while particle 1, which has no
         // anchor, stays free.
         EXPECT_TRUE(d.GetParticle(0)->IsFixed());
         EXPECT_FALSE(d.GetParticle(1)->IsFixed());
     }},
    {"Version1CollisionHasNoMargin", 1, false,
     [](SecondaryBlockBytes& b) {
         // A version 1 cylinder of strength 3 and radius 4. With no margin field in this version,
         // the reader must still land the radius and both footings.
         b.Collision(SecondaryCollision::CYLINDER, 3.0f, 4.0f, 0.0f, {FootingWorld({}), FootingWorld({0, 0, 9})});
     },
     [](const SecondaryData& d) {
         EXPECT_EQ(0.0f, d.GetCollision(0)->m_fMargin);
         EXPECT_EQ(4.0f, d.GetCollision(0)->m_fRadius);
         ExpectNear(d.GetCollision(0)->GetFooting(1)->GetPosition(), Vector3(0, 0, 9));
         EXPECT_EQ(10, d.m_nIterations);
     }},
    {"Version21SpringTypesAndParticlesWithoutLevels", 21, false,
     [](SecondaryBlockBytes& b) {
         // The last particle argument, width 2, is in the block, but the level is not at version
         // 21; the spanning type carries stiffness 3.
         b.Particle(0, {1, 2, 3}, 0, 0, 0, 0, 0, 2.0f).Particle(0, {}).SpringType(Kind::SPANNING, 3.0f, 1.0f);
         b.Spring(0, 0, 1, 7.0f).Mesh(0, 0, 2, 1, 1);
     },
     [](const SecondaryData& d) {
         EXPECT_EQ(2.0f, d.GetParticle(0)->m_fWidth);
         EXPECT_EQ(0, d.GetParticle(0)->m_iLevel);
         EXPECT_EQ(3.0f, d.GetSpringType(0)->m_fStiffness);
         EXPECT_EQ(7.0f, static_cast<const SecondarySpringSpanning*>(d.GetSpring(0))->GetRestLen());
     }},
};

INSTANTIATE_TEST_SUITE_P(Versions, SecondaryOldBlock, testing::ValuesIn(kOldBlocks),
                         [](const testing::TestParamInfo<OldBlockCase>& info) { return info.param.name; });

// What reading old or unsupported data writes to the general log.
class SecondaryDataLog : public testing::Test
{
protected:
    // The recorder captures the general log for each test; TearDown runs FileIO::Cleanup after it.
    void SetUp() override { m_pLog = LogRecorder::Install(); }
    void TearDown() override { FileIO::Cleanup(); }

    LogRecorder* m_pLog = nullptr;
};

TEST_F(SecondaryDataLog, OldBlocksAndForceConnectorsAreLogged)
{
    SecondaryBlockBytes b;
    b.version = 21;
    // A version 21 block with a force connector on particle 0 must log each warning exactly once.
    b.Particle(0, {}).Mesh(0, 0, 0, 0, 0).ForceConnector(0, 0xFF);
    SecondaryData data;
    ASSERT_TRUE(ReadSecondaryBlock(b.Build(), data, 0));
    EXPECT_EQ(1, m_pLog->Count("WARNING - SecondaryConnectorForce::Serialize NOT IMPLEMENTED!"));
    EXPECT_EQ(1, m_pLog->Count("WARNING: Old Secondary [Physics] Data Found (<22) --- Unsupported!"));
}

TEST(SecondaryDataRead, AForceConnectorIsReportedAndKept)
{
    SecondaryBlockBytes b;
    b.Particle(0, {}).Particle(0, {}).Mesh(0, 0, 0, 0, 0);
    // A force connector on particle 1 that ends its own chain.
    b.ForceConnector(1, 0xFF);
    DialogRecorder dialogs;
    SecondaryData data;
    ASSERT_TRUE(ReadSecondaryBlock(b.Build(), data, 0));
    // Force connectors are reported in a dialog but still read.
    EXPECT_FALSE(dialogs.Quiet());
    ASSERT_EQ(1, data.m_nConnectorCount);
    EXPECT_EQ(SecondaryConnector::FORCE, data.GetConnector(0)->GetKind());
    EXPECT_EQ(1, data.GetConnector(0)->GetParticle());
    // Unlike an anchor, the force connector leaves its particle free.
    EXPECT_FALSE(data.GetConnector(0)->IsFixed());
}

// Data that could not be simulated safely is refused with a report; the archive fails.
struct RefusedCase
{
    const char* name;
    // spoil alters a copy of the Sheet, and the read then uses nVerts as the model's vertex count.
    std::function<void(SecondaryBlockBytes&)> spoil;
    int nVerts;
};

class SecondaryRefusedBlock : public testing::TestWithParam<RefusedCase>
{
};

TEST_P(SecondaryRefusedBlock, IsReportedAndFailsTheArchive)
{
    SecondaryBlockBytes b = Sheet();
    GetParam().spoil(b);
    DialogRecorder dialogs;
    SecondaryData data;
    // A refused block fails the whole read, not just the bad element.
    EXPECT_FALSE(ReadSecondaryBlock(b.Build(), data, GetParam().nVerts));
    EXPECT_FALSE(dialogs.Quiet());
}

// 1000 bare particles, a count the reader refuses.
SecondaryBlockBytes ThousandParticles()
{
    SecondaryBlockBytes b;
    for (int i = 0; i < 1000; ++i)
        b.Particle(0, {});
    return b;
}

// A separating spring type (in a current game block) whose kind byte and record name two kinds.
SecondaryBlockBytes& SpringTypeOfKinds(SecondaryBlockBytes& b, u8 kindByte, u8 recordKind)
{
    // The element kind byte comes first, then the record's own kind byte, then 40 zero bytes and a
    // float 1.0.
    b.types.U8(kindByte).U8(recordKind).Zeros(40).F32(1.0f);
    // Bytes written directly bypass the SpringType helper, so the type count must be raised here
    // to match.
    ++b.nTypes;
    return b;
}

// Every case spoils the Sheet and mostly keeps 4 vertices, so only the spoiled part is at fault.
// The map case leaves the block alone and gives a model of 3 against its 4 entries.
const RefusedCase kRefused[] = {
    {"AThousandParticles", [](SecondaryBlockBytes& b) { b = ThousandParticles(); }, 0},
    {"AMapLargerThanTheModel", [](SecondaryBlockBytes&) {}, 3},
    {"ASpringTypeKindOf3", [](SecondaryBlockBytes& b) { b.SpringType(3, 1.0f); }, 4},
    {"ACollisionKindOf3", [](SecondaryBlockBytes& b) { b.Collision(3, 1, 1, 1, {}); }, 4},
    {"AConnectorKindOf2", [](SecondaryBlockBytes& b) { b.connectors.U8(2).U8(2).U16(0).U8(0xFF); ++b.nConnectors; }, 4},
    {"AFootingKindOf5", [](SecondaryBlockBytes& b) { b.Anchor(1, 0xFF, ByteWriter().U8(5).U8(5).bytes); }, 4},
    // The kind byte before a record makes the element; the record's own flag byte must name the
    // same kind (a spring takes its class from its type's kind).
    {"ASpringTypeRecordOfKind3", [](SecondaryBlockBytes& b) { SpringTypeOfKinds(b, 2, 3).Spring(2, 0, 1, 1.0f); }, 4},
    {"ASpringTypeRecordOfKind15", [](SecondaryBlockBytes& b) { SpringTypeOfKinds(b, 2, 15).Spring(2, 0, 1, 1.0f); }, 4},
    {"ASpringTypeRecordOfAnotherDefinedKind",
     [](SecondaryBlockBytes& b) { SpringTypeOfKinds(b, 2, 0).Spring(2, 0, 1, 1.0f); }, 4},
    {"ACollisionRecordOfAnotherKind",
     [](SecondaryBlockBytes& b) {
         // The element is made a sphere, but the record's flag byte names a cylinder with the
         // expel flag, so the two kinds disagree.
         b.collisions.U8(SecondaryCollision::SPHERE).U8(SecondaryCollision::CYLINDER | SecondaryCollision::COLLISION_EXPEL);
         b.collisions.Zeros(40).F32(20.0f).F32(10.0f).F32(5.0f).Raw(FootingWorld({}));
         // The count is kept in step with the raw record, as in SpringTypeOfKinds.
         ++b.nCollisions;
     },
     4},
    {"AConnectorRecordOfAnotherKind",
     [](SecondaryBlockBytes& b) {
         // A force element whose record says anchor, on particle 1, with no next connector.
         b.connectors.U8(SecondaryConnector::FORCE).U8(SecondaryConnector::ANCHOR).U16(1).U8(0xFF);
         ++b.nConnectors;
     },
     4},
    {"AFootingRecordOfAnotherKind",
     [](SecondaryBlockBytes& b) {
         // A world footing whose record names a local footing, followed by three zero floats.
         b.Anchor(1, 0xFF, ByteWriter().U8(SecondaryFooting::WORLD).U8(SecondaryFooting::LOCAL).F32(0).F32(0).F32(0).bytes);
     },
     4},
    {"ASpringOfAMissingType", [](SecondaryBlockBytes& b) { b.Spring(2, 0, 1, 1.0f); }, 4},
    {"ASpringRecordNamingATypeOfAnotherKind",
     [](SecondaryBlockBytes& b) { b.springs.U8(0).U8(1).U16(0).U16(1).F32(1.0f); ++b.nSprings; }, 4},
    {"ASpringOnAMissingParticle", [](SecondaryBlockBytes& b) { b.Spring(0, 0, 4, 1.0f); }, 4},
    {"AParticleOfAMissingMesh", [](SecondaryBlockBytes& b) { b.Particle(0, {}, 1); }, 4},
    {"AParticleOnAMissingMatrix", [](SecondaryBlockBytes& b) { b.Particle(0, {}, 0, 0, 0, 64); }, 4},
    {"AParticleOnAMissingConnector",
     [](SecondaryBlockBytes& b) { b.Particle(SecondaryParticle::PARTICLE_CONNECTED, {}, 0, 0, 1); }, 4},
    {"AConnectorOnAMissingParticle", [](SecondaryBlockBytes& b) { b.ForceConnector(4, 0xFF); }, 4},
    {"AConnectorChainToNothing", [](SecondaryBlockBytes& b) { b.ForceConnector(1, 2); }, 4},
    {"AConnectorChainThatLoops",
     [](SecondaryBlockBytes& b) { b.ForceConnector(1, 2).ForceConnector(2, 1); }, 4},
    {"AFootingOnAMissingParticle",
     [](SecondaryBlockBytes& b) { b.Anchor(1, 0xFF, FootingParticle(SecondaryFooting::PARTICLE_DYNAMIC, 9)); }, 4},
    {"AFootingOnAMissingVertex", [](SecondaryBlockBytes& b) { b.Anchor(1, 0xFF, FootingVert(4)); }, 4},
    {"AFootingOnAMissingMatrix", [](SecondaryBlockBytes& b) { b.Anchor(1, 0xFF, FootingLocal(64, {})); }, 4},
    {"AMeshPastTheParticles", [](SecondaryBlockBytes& b) { b.Mesh(SecondaryMesh::MESH_LINE, 2, 3, 1, 1); }, 4},
    {"ANormalGridOneColumnWide", [](SecondaryBlockBytes& b) { b.Mesh(SecondaryMesh::MESH_NORMALS | 1, 0, 1, 4, 1); }, 4},
    {"ANormalGridOfDimension2", [](SecondaryBlockBytes& b) { b.Mesh(SecondaryMesh::MESH_NORMALS | 2, 0, 2, 2, 1); }, 4},
    {"ALevelTablePastTheSprings", [](SecondaryBlockBytes& b) { b.Mesh(0, 0, 0, 0, 0, {0, 5}); }, 4},
    {"ALevelTableRunningBack", [](SecondaryBlockBytes& b) { b.Mesh(0, 0, 0, 0, 0, {3, 1}); }, 4},
    {"AVertexOfAMissingMesh", [](SecondaryBlockBytes& b) { b.vertMap[2] = 1; }, 4},
    {"AStreamEntryPastTheStream", [](SecondaryBlockBytes& b) { b.stream.resize(b.stream.size() - 4); }, 4},
    {"AStreamEntryOnAMissingParticle",
     [](SecondaryBlockBytes& b) { b.stream = StreamFloats({0, 1, 2, 1, 3, 0.5f, 3, 2.5f, 4.0f}); }, 4},
    {"ANegativeStreamEntry",
     [](SecondaryBlockBytes& b) { b.stream = StreamFloats({-1.0f, 1, 2, 1, 3, 0.5f, 3, 2.5f, 1}); }, 4},
    {"ADirectVertexOnAMissingParticle",
     [](SecondaryBlockBytes& b) {
         b.Mesh(SecondaryMesh::MESH_DIRECT, 0, 0, 0, 0);
         // A direct mesh whose vertex data, between its float runs, names particle 4 as a u16; the
         // Sheet has only particles 0 to 3.
         b.Vertices({0, 0, 1, 0}, ByteWriter()
                                      .Raw(StreamFloats({0.0f, 1.5f, 2.25f, 1.0f, 3.0f, 0.5f}))
                                      .U16(4)
                                      .Raw(StreamFloats({3.0f, 2.5f, 1.5f}))
                                      .bytes);
     },
     4},
};

INSTANTIATE_TEST_SUITE_P(Cases, SecondaryRefusedBlock, testing::ValuesIn(kRefused),
                         [](const testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });
} // namespace
