// The sample level's two rooms: boxes side by side along x (z up), facing inward (SampleLevel.h
// gives their size). The shared wall at x = 0 has a wide doorway, which is the level's one portal,
// open to the walk; each room's geometry holds its own side of that wall, as level faces are
// drawn from the front only.
// Each room is a root of sub-scene 0 whose top node holds one polygon geometry, split by material
// into floor, walls and ceiling; every corner carries a vertex colour, warm in room 0 and cool in
// room 1, brighter toward the doorway and the ceiling.

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "Common/base/Memory.h"
#include "Common/render/CompressedMaterialStateArray.h"
#include "Common/render/Material.h"
#include "Common/render/MaterialState.h"
#include "Common/resource/ResourceSystem.h"
#include "Common/scene/PolyGeometry.h"
#include "Common/scene/Scene.h"
#include "Common/scene/SceneGeometryGraphRoot.h"
#include "Common/scene/SceneGeometryNodes.h"
#include "Common/scene/SceneGraph.h"
#include "Common/scene/SceneGraphRoot.h"
#include "Common/scene/ScenePortal.h"
#include "Common/scene/SubScene.h"
#include "Common/scene/TexCoordSet.h"
#include "tools/sampledata/SampleLevel.h"

namespace
{
constexpr f32 kRoomLength = SampleLevel::kRoomLength;
constexpr f32 kHalfWidth = SampleLevel::kRoomHalfWidth;
constexpr f32 kHeight = SampleLevel::kRoomHeight;
constexpr f32 kDoorHalfWidth = SampleLevel::kDoorHalfWidth;
constexpr f32 kDoorHeight = SampleLevel::kDoorHeight;
constexpr f32 kTexelScale = 1.0f / 200.0f; // one texture repeat per 200 units
constexpr f32 kFullChannel = 0.998f;
// The doorway's portal opens while it spans more than a small part of the view.
constexpr f32 kPortalLodNear = 0.95f;
constexpr f32 kPortalLodFar = 0.99f;

// A room's mesh as it is made: quads of one material after another.
class RoomMesh
{
public:
    explicit RoomMesh(int room) : m_nRoom(room) {}
    // A mesh whose every corner has the one colour (room -1).
    explicit RoomMesh(const Vector4& colour) : m_nRoom(-1), m_vFixedColour(colour) {}

    // The rectangle in the plane axis = at spanning [a0, a1] x [b0, b1] of the next two axes
    // (y, z for x; z, x for y; x, y for z), facing the side sign (+1 or -1) of the axis.
    void Rect(int axis, f32 at, f32 sign, f32 a0, f32 a1, f32 b0, f32 b1)
    {
        const f32 a[4] = {a0, a1, a1, a0};
        const f32 b[4] = {b0, b0, b1, b1};
        Vector3 normal(0.0f, 0.0f, 0.0f);
        normal[axis] = sign;
        const u16 first = u16(m_aVerts.size());
        for (int k = 0; k < 4; ++k)
        {
            const int i = sign > 0 ? k : 3 - k; // counter-clockwise seen from the facing side
            Vector3 p;
            p[axis] = at;
            p[(axis + 1) % 3] = a[i];
            p[(axis + 2) % 3] = b[i];
            Corner(p, normal);
        }
        m_aFaces.push_back(Triangle(first, first + 1, first + 2));
        m_aFaces.push_back(Triangle(first, first + 2, first + 3));
    }
    // A flat quad of any placement, its corners counter-clockwise seen from its front (a triangle
    // when the last corner is the first); its colours shaded by how far its normal leans from up,
    // so that slopes and sides stand apart.
    void Quad(const SampleLevel::Quad& p)
    {
        const Vector3 normal = (p[1] - p[0]).CrossProduct(p[2] - p[1]).GetNormalised();
        const f32 shade = 0.6f + 0.4f * std::fabs(normal.z);
        const u16 first = u16(m_aVerts.size());
        for (const Vector3& corner : p)
        {
            Corner(corner, normal);
            Vector4& c = m_aColours.back();
            c = Vector4(c.x * shade, c.y * shade, c.z * shade, c.w);
        }
        m_aFaces.push_back(Triangle(first, first + 1, first + 2));
        const Vector3 closing = p[3] - p[0];
        if (closing.DotProduct(closing) > 0.0f)
            m_aFaces.push_back(Triangle(first, first + 2, first + 3));
    }
    // The faces so far.
    u16 FaceCount() const { return u16(m_aFaces.size()); }

    // The geometry, its arrays from the engine's allocator.
    PolyGeometry* Make() const;

private:
    Face Triangle(u16 a, u16 b, u16 c) const
    {
        Face f;
        const u16 corners[3] = {a, b, c};
        for (int k = 0; k < 3; ++k)
            f.m_anVert[k] = f.m_anNormal[k] = f.m_anTex[k] = f.m_anColor[k] = corners[k];
        return f;
    }
    void Corner(const Vector3& p, const Vector3& normal)
    {
        m_aVerts.push_back(p);
        m_aNormals.push_back(normal);
        // Walls take the horizontal coordinate as u and the height as v; floors and ceilings x, y.
        const bool wall = normal.z == 0.0f;
        const f32 u = wall ? (normal.x != 0.0f ? p.y : p.x) : p.x;
        const f32 v = wall ? kHeight - p.z : p.y;
        m_aUV.push_back(u * kTexelScale);
        m_aUV.push_back(v * kTexelScale);
        m_aColours.push_back(Colour(p));
    }
    Vector4 Colour(const Vector3& p) const
    {
        if (m_nRoom < 0)
            return m_vFixedColour;
        const f32 toDoor = std::min(std::fabs(p.x) / kRoomLength, 1.0f);
        const f32 bright = (0.45f + 0.55f * (1.0f - toDoor)) * (0.7f + 0.3f * p.z / kHeight);
        const Vector3 tint = m_nRoom == 0 ? Vector3(1.0f, 0.85f, 0.65f) : Vector3(0.65f, 0.85f, 1.0f);
        return Vector4(std::min(tint.x * bright, kFullChannel), std::min(tint.y * bright, kFullChannel),
                       std::min(tint.z * bright, kFullChannel), kFullChannel);
    }

    int m_nRoom;
    Vector4 m_vFixedColour;
    std::vector<Vector3> m_aVerts;
    std::vector<Vector3> m_aNormals;
    std::vector<f32> m_aUV;
    std::vector<Vector4> m_aColours;
    std::vector<Face> m_aFaces;
};

template <class T>
T* EngineCopy(const std::vector<T>& items, int copies = 1)
{
    T* p = static_cast<T*>(S_Mem::Alloc(u32(items.size() * copies * sizeof(T)), true));
    for (int c = 0; c < copies; ++c)
        std::copy(items.begin(), items.end(), p + c * items.size());
    return p;
}

PolyGeometry* RoomMesh::Make() const
{
    auto* g = new PolyGeometry;
    const int n = int(m_aVerts.size());
    g->m_nVerts = g->m_nNormals = g->m_nColors = u16(n);
    g->m_pVerts = EngineCopy(m_aVerts);
    g->m_pNormals = EngineCopy(m_aNormals);
    g->m_pColors = EngineCopy(m_aColours, 2); // both colour sets alike
    g->m_pPackedColors = static_cast<u32*>(S_Mem::Alloc(u32(sizeof(u32) * 2 * n), true));
    for (int i = 0; i < 2 * n; ++i)
        g->m_pPackedColors[i] = GeometryGroup::PackColor(g->m_pColors[i]);
    g->m_nFaces = u16(m_aFaces.size());
    g->m_pFaces = EngineCopy(m_aFaces);
    g->m_pLightMaps = static_cast<LightMapInfo*>(S_Mem::Alloc(u32(sizeof(LightMapInfo) * g->m_nFaces), true));

    // Every corner has its own one-layer record; the game's layout groups them by layer count.
    TexCoordSet flat;
    flat.Alloc(n);
    for (int i = 0; i < n; ++i)
        std::copy(&m_aUV[2 * i], &m_aUV[2 * i] + 2, flat.Record(i));
    std::vector<int> layers(n, 1);
    int* remap[TexCoordSet::kMaxLayers] = {};
    g->m_pTexCoords = new TexCoordSet;
    flat.Compress(layers.data(), g->m_pTexCoords, remap);
    for (int f = 0; f < g->m_nFaces; ++f)
        for (u16& t : g->m_pFaces[f].m_anTex)
            t = u16(remap[0][t]);
    TexCoordSet::FreeRemap(remap);
    return g;
}

// Room i's quads: floor, walls (its side of the doorway wall in three parts round the opening),
// ceiling.
// runs receives the first face of each material and the end (kRoomMaterials + 1 entries).
void BuildRoom(RoomMesh& mesh, int room, u16* runs)
{
    const f32 x0 = room == 0 ? -kRoomLength : 0.0f;
    const f32 x1 = x0 + kRoomLength;
    const f32 endX = room == 0 ? x0 : x1;
    const f32 endSide = room == 0 ? 1.0f : -1.0f; // the end wall faces into the room
    runs[SampleLevel::kFloor] = mesh.FaceCount();
    mesh.Rect(2, 0.0f, 1.0f, x0, x1, -kHalfWidth, kHalfWidth);
    runs[SampleLevel::kWall] = mesh.FaceCount();
    mesh.Rect(1, -kHalfWidth, 1.0f, 0.0f, kHeight, x0, x1);
    mesh.Rect(1, kHalfWidth, -1.0f, 0.0f, kHeight, x0, x1);
    mesh.Rect(0, endX, endSide, -kHalfWidth, kHalfWidth, 0.0f, kHeight);
    // Each room has its own side of the shared wall, facing into it: back faces are culled.
    const f32 doorSide = -endSide;
    mesh.Rect(0, 0.0f, doorSide, -kHalfWidth, -kDoorHalfWidth, 0.0f, kHeight);
    mesh.Rect(0, 0.0f, doorSide, kDoorHalfWidth, kHalfWidth, 0.0f, kHeight);
    mesh.Rect(0, 0.0f, doorSide, -kDoorHalfWidth, kDoorHalfWidth, kDoorHeight, kHeight);
    runs[SampleLevel::kCeiling] = mesh.FaceCount();
    mesh.Rect(2, kHeight, -1.0f, x0, x1, -kHalfWidth, kHalfWidth);
    runs[SampleLevel::kRoomMaterials] = mesh.FaceCount();
}

// The geometry root of a mesh.
SceneGeometryGraphRoot* MakeGeometryRoot(const RoomMesh& mesh, const u16* runs, const char* const* materials,
                                         int count, const AxisAlignedBoundingBox& box)
{
    return SampleLevel::MakeSurfaceRoot(mesh.Make(), runs, materials, count, box);
}

// The geometry root of room i; room 1 also holds the slope on its floor.
SceneGeometryGraphRoot* MakeRoomRoot(int room, const AxisAlignedBoundingBox& box)
{
    RoomMesh mesh(room);
    u16 runs[SampleLevel::kRoomMaterials + 2];
    BuildRoom(mesh, room, runs);
    const char* materials[SampleLevel::kRoomMaterials + 1];
    for (int m = 0; m < SampleLevel::kRoomMaterials; ++m)
        materials[m] = SampleLevel::MaterialName(m);
    int count = SampleLevel::kRoomMaterials;
    if (room == 1)
    {
        for (const SampleLevel::Quad& q : SampleLevel::Slope::Quads())
            mesh.Quad(q);
        materials[count++] = SampleLevel::MaterialName(SampleLevel::kSlope);
        runs[count] = mesh.FaceCount();
    }
    return MakeGeometryRoot(mesh, runs, materials, count, box);
}

void AddPortalTo(SceneGraphNode& node, ScenePortal* portal)
{
    node.m_ppPortals = static_cast<ScenePortal**>(S_Mem::Realloc(node.m_ppPortals, (node.m_nPortals + 1) * sizeof(void*)));
    node.m_ppPortals[node.m_nPortals++] = portal;
}

// The doorway: the plane x = 0 facing room 1, its first node room 1 and its second room 0,
// open both ways and listed in both rooms.
void AddDoorway(SampleLevel::Builder& level)
{
    auto* portal = static_cast<ScenePortal*>(Scene::CreateObject(CLASS_SCENE_PORTAL));
    portal->m_vPlane = Vector4(1.0f, 0.0f, 0.0f, 0.0f);
    portal->m_avCorners[0] = Vector3(0.0f, -kDoorHalfWidth, 0.0f);
    portal->m_avCorners[1] = Vector3(0.0f, kDoorHalfWidth, 0.0f);
    portal->m_avCorners[2] = Vector3(0.0f, kDoorHalfWidth, kDoorHeight);
    portal->m_avCorners[3] = Vector3(0.0f, -kDoorHalfWidth, kDoorHeight);
    portal->m_dwFlags = ScenePortal::PORTAL_ON | ScenePortal::PASS_BEHIND | ScenePortal::PASS_IN_FRONT;
    portal->m_fLodNear = kPortalLodNear;
    portal->m_fLodFar = kPortalLodFar;
    portal->m_pNode[0] = level.m_apRoom[1];
    portal->m_pNode[1] = level.m_apRoom[0];
    level.m_pSubScene->AddPortal(portal);
    AddPortalTo(*level.m_apRoom[0], portal);
    AddPortalTo(*level.m_apRoom[1], portal);
}
}

SubScene* SampleLevel::AddSubScene(Handle<Scene> scene)
{
    scene->AllocSubScenes(1);
    auto* sub = static_cast<SubScene*>(Scene::CreateObject(CLASS_SUB_SCENE));
    sub->m_wSceneIdx = 0;
    sub->Init(scene);
    scene->m_paSubScenes[0] = sub;
    return sub;
}

SceneGraphNode* SampleLevel::AddRoom(SubScene& sub, const AxisAlignedBoundingBox& region)
{
    const int room = sub.m_wRootCount;
    sub.AllocRoots(room + 1);
    auto* root = static_cast<SceneGraphRoot*>(Scene::CreateObject(CLASS_SCENE_GRAPH_ROOT));
    sub.m_ppRoots[room] = root;
    root->Init(&sub);
    root->m_pNode->m_Box = region;
    return root->m_pNode;
}

void SampleLevel::AddRooms(Builder& level)
{
    SubScene* sub = AddSubScene(level.m_hScene);
    level.m_pSubScene = sub;
    for (int room = 0; room < kRooms; ++room)
    {
        const f32 x0 = room == 0 ? -kRoomLength : 0.0f;
        level.m_aRoomBox[room] = {Vector3(x0, -kHalfWidth, 0.0f), Vector3(x0 + kRoomLength, kHalfWidth, kHeight)};
        AxisAlignedBoundingBox region = level.m_aRoomBox[room];
        region.m_vecMin -= Vector3(room == 0 ? kRoomRegionMargin : 0.0f, kRoomRegionMargin, kRoomRegionMargin);
        region.m_vecMax += Vector3(room == 1 ? kRoomRegionMargin : 0.0f, kRoomRegionMargin, kRoomRegionMargin);
        SceneGraphNode* node = AddRoom(*sub, region);
        node->SetBranch(0, MakeRoomRoot(room, level.m_aRoomBox[room]), node);
        level.m_apRoom[room] = node;
    }
    AddDoorway(level);
}

SceneGeometryGraphRoot* SampleLevel::MakePane(f32 x, f32 y0, f32 y1, f32 z0, f32 z1, const Vector4& colour, int material)
{
    RoomMesh mesh(colour);
    mesh.Rect(0, x, -1.0f, y0, y1, z0, z1);
    const u16 runs[2] = {0, mesh.FaceCount()};
    const char* name = MaterialName(material);
    return MakeGeometryRoot(mesh, runs, &name, 1, {Vector3(x, y0, z0), Vector3(x, y1, z1)});
}

SceneGeometryGraphRoot* SampleLevel::MakeSurfaceRoot(SceneGeometry* geometry, const u16* runs,
                                                     const char* const* materials, int count,
                                                     const AxisAlignedBoundingBox& box)
{
    auto* root = new SceneGeometryGraphRoot;
    root->m_pGeometry = geometry;
    root->m_Primitive = {0, runs[count]};
    root->m_LocalBox = box;

    std::vector<MaterialState> states(count);
    auto* sort = new SceneGeometrySortNode;
    sort->m_Children.Resize(count);
    for (int m = 0; m < count; ++m)
    {
        states[m].SetMaterial(0, G_ResourceDirectory.Add(Material::kClassID, materials[m]));
        states[m].m_nMatCount = 1;
        auto* run = new ScenePrimitiveNode;
        run->m_Primitive = {runs[m], u16(runs[m + 1] - runs[m])};
        sort->m_Children.m_ppBranch[m] = run;
    }
    sort->m_pStates = new CompressedMaterialStateArray(states.data(), count);
    root->m_Branches.SetBranch(0, sort, root);
    return root;
}
