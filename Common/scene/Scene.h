#pragma once
// The world object: one level (or the menu or splash scene) with its sub-scenes and their
// scene-graph roots, its active camera, skies, background, ambient and fog settings, its two
// animation lists, its proximity points and its ten plug-in slots. Every game frame it advances
// its objects in fixed micro-steps (SceneAnimate.cpp), decides what the camera sees through
// portals and occluders (SceneVisibility.cpp), drives the renderer (SceneRender.cpp) and at any
// time answers the ray and containment queries of the other subsystems and files their objects
// into the scene graph (SceneQueries.cpp). Scene::Init and Scene::Terminate start and stop the
// scene system together with the renderer modules.

#include <string>

#include "Common/base/Array.h"
#include "Common/base/DataPaths.h"
#include "Common/base/Flags.h"
#include "Common/base/Guid.h"
#include "Common/base/HeapObject.h"
#include "Common/base/Timer.h"
#include "Common/base/Types.h"
#include "Common/math/Bounds.h"
#include "Common/math/Frustum.h"
#include "Common/math/Vector.h"
#include "Common/object/Handle.h"
#include "Common/object/SceneBase.h"
#include "Common/resource/Resource.h"
#include "Common/effects/SceneSound.h"
#include "Common/scene/Camera.h"
#include "Common/scene/ObjectAnimList.h"
#include "Common/scene/SceneMaterialGeometry.h"

class AnimObject;
class BaseTarget;
class Class;
class ContainContext;
class OrientedBoundingBox;
class RayCollisionContext;
class SceneExtra;
class SceneFrustum;
class SceneGraphRoot;
class SceneNode;
class SceneOccluder;
class ScenePortal;
class ShadowVolume;
class AnimObject;
class SubScene;
struct BitVector;

class Scene : public SceneBase
{
    VEK_DECLARE_CLASS(Scene)

public:
    // ---- Root IDs: sub-scene index in the high 16 bits, root index in the low 16 ----
    static constexpr u32 kNoRoot = 0xFFFFFFFF;
    static constexpr u16 kNoRootIndex = 0xFFFF;
    static constexpr u16 kPortalRootIndex = 0xFFFE; // objects that straddle a portal
    static u32 SubSceneIndex(u32 rootID) { return rootID >> 16; }
    static u16 RootIndex(u32 rootID) { return u16(rootID & 0xFFFF); }

    // ---- Object flags the scene gives meaning to (ControlledObject's 16-bit flags) ----
    enum : u16
    {
        PORTAL_SIDE = 0x0100, // on a portal root: the centre lies on the side of the portal's first node
        NOT_FILED = 0x0200,   // read from a file and not yet filed in the scene graph
    };

    static constexpr u32 kPluginSlots = 10;
    // The proximity band of a point far from every proximity point.
    static constexpr u8 kFarthestProximity = 3;
    static constexpr u32 MSG_SET_SKY = 0x1A0001;   // integer: the sky to draw
    static constexpr u32 MSG_GET_SKY = 0x1A0002;   // answers the current sky index
    static constexpr u32 MSG_LEVEL_START = 0x10019; // the level begins: passed on to every object
    // The longest path of a level or saved game file the scene reads: its path buffers keep room
    // for a longer extension put in its place (a light-map file's, or one added to a bare name).
    static constexpr int kMaxFilePath = kMaxPath - 1 - 4;

    // ---- Nested records ----

    // A point from which proximity bands are measured: the object carrying it and the centre of
    // its bounds, refreshed every frame.
    struct ProximityPoint
    {
        Handle<BaseObject> m_hObject;
        Vector3 m_vPosition;
    };

    // An object whose drawing waits for the end of the frame.
    struct DeferredRenderObject : HeapObject
    {
        enum : u32
        {
            TRANSPARENT = 0x1, // drawn depth-sorted among the cached transparent faces
            NO_LIGHTS = 0x2,   // drawn without activating the lights of its place
        };
        Flags m_Flags;
        Handle<BaseObject> m_hObject;
        DeferredRenderObject* m_pNext = nullptr;
    };

    // A culling volume of the current visibility pass, made from a portal or occluder and the eye.
    struct ActiveFrustum
    {
        FrustumBounds m_Bounds;
        SceneFrustum* m_pFrustum; // the portal or occluder it came from; not owned
        f32 m_fArea;              // its screen area, square pixels
    };

    // Loading of old levels: a light whose old ID is to be bound again to its root.
    struct LightFixup
    {
        Handle<AnimObject> m_hLight; // the light (class 1010)
        u32 m_dwOldID;
        u32 m_dwRootID;
    };

    // One entry of a level file's export table: where an object's record lies in the file.
    struct SceneExport
    {
        VEK_GUID m_GUID;
        u32 m_dwSeekPos; // file position of the object record
        u32 m_dwSize;    // its length in bytes
        Flags m_Flags;   // written as 0
    };

    // An object read from a level file and not yet filed, with the root ID read for it.
    struct HangingObject
    {
        Handle<BaseObject> m_hObject;
        u32 m_dwRootID;
    };

    // What the object list's writing callback is given.
    struct ObjectSave
    {
        Handle<Scene> m_hScene;
        Archive* m_pArchive;
        ReAllocArray<SceneExport>* m_pExports; // null: no export table is built
    };

    // The archive flags of level files that are the scene's own (the others are the archive's).
    enum : u32
    {
        AR_STATE = 0x4,          // the state section: state records only
        AR_EXPORT = 0x20,        // export mode: no skies, no script controllers
        AR_KEEP_SKELETONS = 0x40,
        AR_SCENE = 0x80,         // always set in a scene archive
        AR_DELTA_NO_RELOAD = 0x400,
        AR_NO_NAMES = 0x800,     // object names are neither read nor written
    };

    // The search state of ContainSearch: the closest contact inside a volume along one axis.
    struct ContainSearchContext
    {
        Handle<BaseObject> m_hRelativeObject; // when set, the search starts in its root
        u32 m_dwRootID = kNoRoot;
        s32 m_nLimit[3] = {0, 0, 0};          // subdivision levels allowed per axis
        s32 m_nDepthAxis = 0;                 // 0 x, 1 y, 2 z of the volume's own frame
        u8 m_bHitTest = 0;                    // only tell whether anything is there
        void* pvData = nullptr;
        // Called with each candidate: true accepts it, false searches on.
        bool (*m_fnRestart)(void* data, ContainContext& ctx) = nullptr;
        AxisAlignedBoundingBox m_UVW;         // the current cell in unit coordinates of the volume
        s32 m_nClosest = -1;                  // the chosen triangle in the context's faces
        s32 m_nLevel[3] = {0, 0, 0};
        OrientedBoundingBox* m_pConOrig = nullptr; // the starting volume
        s32 m_nMidAxis = 1;
        s32 m_nBottomAxis = 2;
    };

    Scene();
    ~Scene() override;

    // ---- Creation and the scene system ----

    static Handle<Scene> Create();
    // The scene nodes of level files by class ID; null for IDs it does not make.
    static BaseCommon* CreateObject(u32 classID);
    // Starts the scene system and the renderer modules for a screen of width x height pixels;
    // false (nothing further started) when the renderer set up no render pass.
    static bool Init(long platformWindow, int width, int height);
    // Stops them in reverse order; nothing when the system is not running.
    static void Terminate();
    static Handle<Scene> LoadingScene() { return sm_hLoadingScene; }

    // Every object filed in the scene graph destroys itself; the level's structure stays.
    void ClearObjects();
    // Empties the scene: shadows, culling lists, sub-scenes, object hanger, camera, plug-ins,
    // animation lists.
    void Destroy() override;
    // Makes the sub-scene count n, destroying the sub-scenes from n on; new slots are the
    // caller's to fill.
    void AllocSubScenes(int n);
    bool MessageProc(const VarMessage& msg, Var*& result) override;

    // ---- Virtual operations of the scene, in their order ----

    using ControlledObject::Serialize;
    // Reads or writes a level or saved game. A read that fails logs one line naming the file and
    // why ("Level file <name> could not be used: <reason>"), which RefusalText() keeps.
    virtual bool Serialize(const char* baseName, const char* fileName, bool load, bool gameFormat,
                           bool keepSkeletons, bool exportMode, bool* outFlag, bool delta, bool reloadBase);
    // The line of the last read of this scene that failed; empty when none did.
    const std::string& RefusalText() const { return m_sRefusal; }
    virtual u32 FindRootID(Handle<BaseTarget> obj) { return FindRootIDByObject(obj); }
    virtual u32 FindRootID(SceneNode* node) { return FindRootIDByNode(node); }
    // One visibility pass from the active camera.
    virtual void Visibility();
    // Places the listener and offers the sounds near it.
    virtual void Audibility();
    // Draws the frame (or, dormant, a tiled screenshot).
    virtual void Render();
    Handle<BaseTarget> ContainObjects(const Class* filter, ContainCallback callback, void* pData,
                                      const AxisAlignedBoundingBox* pBox) override;
    // One game frame: the clock, the micro-steps and the once-a-frame work.
    using ControlledObject::Animate;
    virtual void Animate();
    // The level's structure: sub-scenes, colours, skies, sub-scene records and plug-ins.
    virtual void SerializeInvariant(Archive& ar, const char* fileName);
    // After a load: the sub-scenes' fixups, then the read objects placed in passes, then the
    // plug-ins' fixups.
    virtual void SerializeFixup(Archive& ar);
    virtual void AnimateExtras(float dt, bool firstStep);
    // The capture file name of a frame.
    virtual void AVIFileName(int frame, char* buffer);
    virtual SceneNode* FindRoot(SceneNode* node);
    virtual u32 FindRootIDByNode(SceneNode* node);
    virtual u32 FindRootIDByObject(Handle<BaseTarget> obj);

    // ---- Frame loop ----

    void AnimateMicrostep(float dt, bool firstStep, bool fixedStep);
    // Once a frame after the micro-steps: lights, materials, screen items and effect, stale
    // objects validated, level-of-detail biases.
    void AnimateSingle(float dt);
    void ActivateAnimatingObject(Handle<BaseObject> obj) override;
    void ReloadObject(Handle<BaseObject> obj, u32 rootID);
    void AddProximityPoint(Handle<BaseObject> obj);
    void RemoveProximityPoint(Handle<BaseObject> obj);
    // Band 0 (nearest) to 3 of a world point by the game's three proximity ranges.
    u8 Proximity(const Vector3& point) override;
    // The box's bounding sphere's share of the screen.
    float Contribution(const AxisAlignedBoundingBox& box) override;
    // Locks the scene clock to a cut-scene sound that started at time.
    void SyncTime(Handle<SceneSound> sample, float time);
    // The game's three proximity ranges, in world units (installed by the game; without them
    // every point is in band 3).
    static void SetProximityRanges(const f32* ranges) { sm_pProximityRanges = ranges; }
    // The game's screenshot preferences: the size and number of the tiles of a tiled screenshot
    // and the guard-band switch that is off while one is drawn.
    struct ScreenShotTiling
    {
        s32 m_nTileWidth = 0;
        s32 m_nTileHeight = 0;
        s32 m_nXTiles = 0;
        s32 m_nYTiles = 0;
        u8* m_pbUseGuard = nullptr;
    };
    static ScreenShotTiling sm_ScreenShotTiling;

    // ---- Camera and visibility ----

    void SetActiveCamera(Handle<Camera> camera);
    Handle<Camera> GetActiveCamera() const { return m_hCamera; }
    // Loads the camera's view and projection into the Transformer.
    void SetupCamera(bool dynamicFar);
    bool Cull_VOP(unsigned long rootID, const AxisAlignedBoundingBox& box, unsigned long* planeMask, bool usePortals,
                  unsigned long planes) override;
    bool PortalCull_VOP(u32 rootID, AxisAlignedBoundingBox& box, unsigned long* planeMask, unsigned long planes);
    static bool PortalCull(const DualModeBounds& bounds);
    static bool OccluderCull(u32 rootID, const DualModeBounds& bounds);
    // True when the eye is in front of the portal.
    static bool AddPortal(ScenePortal* portal, float area, Frustum& frustum, int& previousSmallest);
    static void RemovePortal(ScenePortal* portal, int previousSmallest);
    static bool PortalIsOn(ScenePortal* portal);
    static void ActivateRootPortals(u32 rootID);
    static void AccumulateOuterPortals();
    static void AddOccluder(SceneOccluder* occluder, Frustum& frustum);
    static bool OccluderNeedsSetup(SceneOccluder* occluder);
    void EnumeratePortals();
    ScenePortal* FindPortal(int index);
    ScenePortal* GetPortal(u32 rootID, int index);

    // ---- Rendering ----

    void BeginFrame();
    void RenderInternal();
    void RenderSky();
    void RenderDeferredObjectList();
    void EndFrame();
    void RenderBounds(const AxisAlignedBoundingBox& box, const Vector3& colour) override;
    // A blob shadow of the radius, in sm_shadowMat, on the ground that the light of the last light
    // set-up meets below `at`; stretched towards where the light through `from` meets that ground
    // when from is given. Nothing without a light from above or ground within 1000 units.
    void DropShadow(const Vector3& at, const Vector3* from, float radius);

    // ---- Queries and filing ----

    bool Collide(RayCollisionContext& ctx, Handle<BaseObject> from) override;
    // Whether the segment meets the scene: a plain ray query (flags 0, every material accepted, no
    // object tested) from the root of from's node, for callers that keep no query context.
    bool SegmentHitsScene(const Vector3& start, const Vector3& end, Handle<BaseObject> from);
    bool CollideRoot(RayCollisionContext& ctx, u32 rootID, bool onlyThisSubScene) const;
    bool Contain(ContainContext& ctx, Handle<BaseObject> from);
    bool ContainRoot(ContainContext& ctx, u32 rootID, bool onlyThisSubScene);
    bool ContainSearch(ContainSearchContext& search, ContainContext& ctx);
    bool ContainSearch_Recurse(int axis, ContainSearchContext& search, ContainContext& ctx);
    bool ContainSearch_RecurseDepthOnly(int axis, ContainSearchContext& search, ContainContext& ctx);
    bool ContainSearch_Test(ContainSearchContext& search, ContainContext& ctx);
    Handle<BaseTarget> FindObject(const VEK_GUID& guid) override;
    SceneGraphRoot* GetRoot(u32 rootID) const;
    SubScene* GetSubScene(u32 rootID) const;
    void InsertObject(Handle<BaseObject> obj, u32 rootID, const AxisAlignedBoundingBox& bounds);
    void SGAddBaseObject(Handle<BaseObject> obj, unsigned long rootID) override;
    void SGRemoveBaseObject(Handle<BaseObject> obj) override;
    void SGMoveBaseObject(Handle<BaseObject> obj, const Vector3& previousCentre, unsigned long rootID) override;
    // The root whose region (its top node's box) holds a point: the given root when its region
    // holds it, else a root that a portal of the sub-scene leads to from the given root and whose
    // region holds it, else the given root.
    u32 RootHolding(u32 rootID, const Vector3& point) const;
    // The root an object astride a portal stands in: the one on its centre's side of the portal;
    // root 0 of its sub-scene when it straddles none.
    static u32 SideRootID(const BaseObject& obj);
    // The root an object is filed under; for one astride a portal, the root on its centre's side.
    static u32 ObjectRootID(const BaseObject& obj);
    bool CrossingCheck(u32 rootID, const AxisAlignedBoundingBox& bounds, ScenePortal*& portal, u32& root);
    // Whether a portal of the root's sub-scene (every portal of its nodes is the sub-scene's)
    // reaches the world box; true when there is no such sub-scene. The portal queries of a move
    // find nothing else worth having, and away from the portals they would walk the geometry of
    // the rooms for nothing.
    bool PortalNear(u32 rootID, const AxisAlignedBoundingBox& box) const;
    bool PortalSide(ScenePortal* portal, const Vector3& point);
    bool ActivateObjectLighting(Handle<BaseObject> obj);
    void ActivatePortalLighting(Handle<BaseObject> obj);

    // ---- Projected shadows (SceneShadows.cpp) ----

    // The shadow pass's callback for each animated object (data: the scene): a visible caster is
    // drawn into a shadow texture and given a volume. Always null, so every object is offered.
    static Handle<BaseTarget> ShadowCB(Handle<BaseTarget> object, const AxisAlignedBoundingBox* box, void* scene);
    // Gives the receiver about to be drawn (world box) one shadow layer for each volume whose
    // frustum holds the box, except the volume of except (a caster never shadows itself).
    void EnableShadows(const AxisAlignedBoundingBox& box, Handle<BaseTarget> except);
    // Frees the frame's shadow volumes and starts the pool count again.
    void DestroyShadows();

    // ---- Level files (SceneSerialize.cpp) ----

    // The object list: writing, every object that may be stored, then u32 0; reading, objects
    // until the end mark, each put on the unplaced list. Exports, when given, get an entry per
    // object. Reading with the file's export table (stored), an object whose record does not end
    // where its entry says (another writer's record this build reads short) fails the archive
    // rather than reading the rest out of step.
    void SerializeSceneObjects(Archive& ar, ReAllocArray<SceneExport>* exports,
                               const ReAllocArray<SceneExport>* stored = nullptr);
    // One object record (class ID, root ID, the object's record, its controllers). Reading
    // (obj null) returns the object read, or null at the end of the list or when the record
    // failed (the archive then tells which).
    Handle<BaseObject> SerializeObject(Archive& ar, Handle<BaseObject> obj);
    static Handle<BaseTarget> ObjectSerializeCB(Handle<BaseTarget> obj, const AxisAlignedBoundingBox* box, void* save);
    // An object's controller section.
    void SerializeControllers(Archive& ar, Handle<ControlledObject> obj);
    // The sky list (and, in old versions, the current sky).
    void SerializeSky(Archive& ar);
    // Writing: the table at the current position, its position patched at file offset 12.
    // Reading: the table at tablePosition; back to where reading was unless stayAtEnd. Returns
    // the table's end position; 0 for versions without one or when the table is unreadable.
    u32 SerializeExportTable(Archive& ar, ReAllocArray<SceneExport>& exports, u32 tablePosition, bool stayAtEnd);
    // Old levels: the light read with that old ID, now bound to rootID; null when none.
    Handle<AnimObject> ConvertLight(u32 oldID, u32 rootID);

    // ---- Plug-ins ----

    void CreateExtras();
    void SerializeExtras(Archive& ar);
    void FixupExtras(bool loading);
    void PreRenderExtras();
    void RenderExtras();
    void DestroyExtras();

    // ---- Fields, in order ----

    SubScene** m_paSubScenes;   // owned; sub-scene i has index i
    s32 m_nSubSceneCount;
    u32 m_nFrame;               // rendered frames; 0 is skipped when it wraps
    u32 m_nVisibilityFrame;     // m_nFrame at the last visibility pass
    u32 m_nVisibilityPass;      // visibility passes; 0 is skipped when it wraps
    Handle<Camera> m_hCamera;
    ReAllocArray<SceneMaterialGeometry*, MemAllocator, ArrayHelpers::OwnedPointers<SceneMaterialGeometry>> m_pSkys;
    s32 m_nCurrentSky;          // -1: none
    u8 m_bSkyOn;                // draw the sky this frame
    u8 m_bSkyLimiting;          // copied into m_bSkyOn at the start of every pass
    Vector3 m_BackgroundColor;
    Vector3 m_AmbientColor;
    u8 m_bFogOn;
    f32 m_fFogNear;
    f32 m_fFogFar;
    Vector3 m_FogColor;
    DeferredRenderObject* m_pDRO;   // owned chain
    ReAllocArray<HangingObject> m_aObjectHanger; // objects read and not yet filed, latest first
    ShadowVolume* m_pShadows;       // owned chain
    u8 m_bInDeferred;
    u8 m_bDynamicFar;
    ReAllocArray<ProximityPoint> m_aProximals;
    ObjectAnimList m_FirstList;     // updated before the camera
    ObjectAnimList m_StandardList;  // updated after the camera and visibility
    f32 m_fPlaybackSpeed;
    f32 m_fMicrostepInterval;
    f32 m_fMaximumInterval;         // longest frame time accepted
    f32 m_fSyncBase;
    f32 m_fSyncElapsed;
    Handle<SceneSound> m_hSyncSample;
    u32 m_dwAnimateID;              // micro-steps run
    u8 m_bRenderNext;               // set before the last micro-step of a frame
    u8 m_bCameraValid;              // camera and visibility of this micro-step are set up
    f32 m_fTimeRemainder;           // frame time not yet run
    void (*m_pfnProcessInput)();    // called at the end of every micro-step
    SceneExtra** m_pExtras;         // owned table of kPluginSlots

    // ---- Scene-system statics ----

    static Handle<Scene> sm_hLoadingScene;
    // Reading: the file position at which the object record being read ends, by the export
    // table; 0 while that is not known. Records that step over parts of themselves stay inside.
    static u32 sm_dwRecordEnd;
    static Handle<Scene> sm_hCurrentVisibilityScene;
    static ReAllocArray<ActiveFrustum> aPortals;
    static ReAllocArray<ActiveFrustum> aOccluders;
    static BitVector* currentPortals;
    static BitVector* currentRootPortals;
    static BitVector* sm_pOuterPortals;
    static s32 sm_nSmallestPortal;
    static u32 sm_dwCurrentRootPortalsID;
    static u32 sm_dwCurrentEyeRootID;
    static bool sm_bOuterPortalsOn;
    static bool sm_bRootPortaling;
    static bool sm_bInnerEyeCurrent;
    static bool portalsOff;
    static f32* sm_pDeferSortDepth;
    static DeferredRenderObject** sm_pDeferSortObj;
    static u32* sm_pDeferSortIndices;
    static s32 sm_nDeferSortMax;
    static ResourceHandle sm_shadowMat;
    static s32 snShadowCount;
    static ReAllocArray<LightFixup> sm_paLightFixup;
    static Archive* sm_pLightMapArchive;
    static bool sm_bInAnimatePhase;
    static bool sm_bInRenderPhase;
    static s32 sm_nAudibilityFrame;
    static u32 sm_nRenderID;
    static bool sm_bRenderFrames;
    static bool sm_bShadows;
    static bool sm_bAVIactive;
    static constexpr f32 sm_fAVIinterval = 1.0f / 30.0f;
    static constexpr f32 sm_fSampleCorrection = 0.05f;
    static constexpr f32 sm_fDesiredFrameRate = 10.0f;
    static ReAllocArray<ResourceHandle> saTextures;
    static ReAllocArray<ResourceHandle> saMaterials;
    // Set between a successful Init and Terminate.
    static bool sm_bSystemStarted;

private:
    std::string m_sRefusal; // RefusalText()
    // Keeps the line as RefusalText() and logs it.
    void SayRefusal(std::string line);

    // Empties the portal and occluder lists of the pass.
    static void ResetCullingLists();
    // The open file, read or written as its kind (level or saved game) and direction say.
    bool SerializeOpened(Archive& ar, const char* fileName, bool load, bool delta, const char* baseName, bool reloadBase);
    // The steps of Serialize for a complete level, once the archive is open.
    bool SerializeLevel(Archive& ar, const char* fileName);
    // The end of every file kind: old GUIDs renewed, the archive closed, then the fix-up; a
    // failed file discards what it read. False too when a record's fix-up failed the archive
    // (an object it needs is missing) or a handle a record cannot do without names no object:
    // the objects are placed by then, and the caller lets the scene go. Any other handle that
    // names no object is said once in the log, the line beginning with file (how the log names
    // the file).
    bool FinishSerialize(Archive& ar, const std::string& file);
    // A saved game: the base level's path (inside the scene folder), the run-time GUID counter,
    // the state section and the objects that may be saved dynamically.
    bool WriteSavedGame(Archive& ar, const char* baseName);
    // A saved game over its base level: the base's structure read again (reloadBase) or only its
    // objects cleared, the save's state and objects, then every exported base object the save
    // does not hold read again from the base level.
    bool LoadSavedGame(Archive& save, bool reloadBase, const char* fileName);
    void RereadBaseObjects(Archive& base, ReAllocArray<SceneExport>& exports, const ReAllocArray<SceneExport>& saved);
    // Levels older than version 45: their objects and plug-in data from the side file next to
    // them; none when it is missing.
    void ReadObjectSideFile(Archive& level, const char* fileName);
    // The changing state: the scene's own record and controllers, sky, clocks, sub-scene and
    // plug-in state records.
    void SerializeStateSection(Archive& ar);
    // False (nothing more of the invariant part) when the level holds no sub-scene.
    bool SerializeSubSceneTable(Archive& ar);
    void ReadOldLights(Archive& ar);
    void SerializeColours(Archive& ar);
    void ReadOldSky(Archive& ar);
    bool SerializeSkyEntry(Archive& ar, SceneMaterialGeometry& sky);
    // Files the waiting objects in passes until none waits.
    void PlaceHangingObjects(Archive& ar);
    void PlaceObject(Archive& ar, HangingObject& hanging);
    // Destroys the objects read and not filed (a load that failed).
    void DiscardHangingObjects();
    // Destroys the lights of an old level that were read and not filed.
    static void DiscardLightFixups();
    // Makes the three deferred sort buffers hold capacity entries (their contents are per frame).
    static bool AllocDeferSort(s32 capacity);
    static Handle<BaseTarget> LevelStartCB(Handle<BaseTarget> obj, const AxisAlignedBoundingBox* box, void* scene);
    // Frees the deferred list without drawing it.
    void FreeDeferredList();
    void RemoveListedObjects();
    void DestroySubScenes();
    // Drops the points whose objects are gone and moves the others to their objects' centres.
    void UpdateProximityPoints();
    // The micro-steps of a frame of m_fDeltaTime; false when none ran.
    bool RunMicrosteps();
    // Visibility with the frame loop's timer paused around it.
    void TimedVisibility();
    // Follows the cut-scene sound's play position (Animate), or lets the sound go once it ended.
    void FollowSyncSample();
    void RemoveProximityAt(int i);
    void ValidateStaleObjects();
    static void AdaptLodBiases(float dt);
    // The deferred entry drawn as its flags say; freed afterwards by the caller.
    void RenderDeferred(DeferredRenderObject* entry);
    void RenderTiledScreenShot();
    // The camera's orthographic size and its orthographic or perspective projection.
    void SetupProjection();
    // The eye's sub-scene first, then every other one the last pass reached.
    void RenderSubScenes(u32 eyeSubScene);
    // Draws the first n (transparent) deferred entries back to front among the cached faces.
    void RenderSortedDeferred(int n);
    // Records the frame's shadow volumes of the visible shadow casters.
    void BuildShadows();
    // Draws one caster from its light into the frame's next shadow texture and records its volume;
    // nothing when it casts no shadow this frame.
    void CastShadow(AnimObject& caster);

    static const f32* sm_pProximityRanges;
};

// The scene's profiling timers (the object timers sceneObjTimer are the object model's).
extern VEK_Timer sceneControlTimer; // the frame loop
extern VEK_Timer sceneCollideTimer; // ray queries
extern VEK_Timer sceneContainTimer; // containment queries
extern VEK_Timer sceneRendTimer;    // rendering
extern VEK_Timer sceneVisTimer;     // visibility

struct ObjectTimers
{
    static u32 nMicroStep; // micro-steps since the timers were last reset
};
