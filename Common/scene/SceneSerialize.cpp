// Level files: Scene::Serialize and its steps. A complete level is one archive chunk ("GCXR" game
// format, "SCXR" editor format): the export-table position at offset 12, the invariant part (the
// level's structure), the state section, the object list and the export table. Objects read wait
// on the scene's unplaced list until SerializeFixup files them into the scene graph.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Common/anim/Skeleton.h"
#include "Common/base/Archive.h"
#include "Common/base/ArchiveVersions.h"
#include "Common/base/DataPaths.h"
#include "Common/base/Diagnostics.h"
#include "Common/base/FileIO.h"
#include "Common/base/GeneralLog.h"
#include "Common/base/HandleFixup.h"
#include "Common/base/ZLibArchiveStream.h"
#include "Common/anim/AnimObject.h"
#include "Common/object/Inventory.h"
#include "Common/scene/Patch.h"
#include "Common/scene/PolyGeometry.h"
#include "Common/scene/Scene.h"
#include "Common/scene/SceneExtra.h"
#include "Common/scene/SceneNode.h"
#include "Common/scene/ScenePortal.h"
#include "Common/scene/SubScene.h"

namespace
{
constexpr u32 kMagicGameLevel = ArchiveMagic("GCXR");
constexpr u32 kMagicEditorLevel = ArchiveMagic("SCXR");
constexpr u32 kMagicGameSave = ArchiveMagic("GDXR");
constexpr u32 kMagicEditorSave = ArchiveMagic("SDXR");
constexpr u32 kMagicGameObjects = ArchiveMagic("GOBJ");
constexpr u32 kMagicEditorObjects = ArchiveMagic("EOBJ");
constexpr u32 kMagicLightMaps = ArchiveMagic("GLMP");

// Scene versions at which the level's layout changed.
constexpr u16 kVersionSubSceneList = 8;    // from here a sub-scene count, before it one sub-scene's root count
constexpr u16 kVersionSceneData = 8;       // before it the scene-data word means nothing
constexpr u16 kVersionOldSkyMaterial = 19; // the old sky has a material from here
constexpr u16 kVersionOldSkyValue = 35;    // before it a u32 may stand for the material
constexpr u16 kVersionSideFile = 45;       // before it objects and plug-ins live in a side file
constexpr u16 kVersionUnusedBlockFirst = 31;
constexpr u16 kVersionUnusedBlockLast = 53;
constexpr u16 kVersionNewLights = 57; // before it the scene holds its lights
constexpr u16 kVersionSkyList = 75;
constexpr u16 kVersionSkyIndexFirst = 77;
constexpr u16 kVersionFog = 81;
constexpr u16 kVersionSceneRecordFirst = 109;
constexpr u16 kVersionStateSection = 137; // also the export table and u32 class IDs
constexpr u16 kVersionNoNames = 142;
constexpr u16 kVersionLightMapFile = 174;
constexpr u16 kVersionSkyBounds = 175;
// Old object side files: before this version their objects come before plug-in slot 1, from it
// before slot 4.
constexpr u16 kSideVersionLateObjects = 9;
constexpr u32 kSideEarlyObjectSlot = 1;
constexpr u32 kSideLateObjectSlot = 4;

constexpr u32 kExportTableSlot = 12; // file offset of the export-table position
constexpr u32 kGeometryClassBase = 4000;
constexpr u32 kObsoleteController = 2001;
constexpr u32 kObsoleteControllerBytes = 19;
constexpr u32 kLightMapBuffer = 8192;
constexpr u32 kNoSceneData = 0xFFFFFFFF;
constexpr u32 kNoType = 0xFFFFFFFF;

// The smallest stored sizes, for counts read from a file.
constexpr u32 kMinSubSceneBytes = 2;
constexpr u32 kMinSkyBytes = 12;
constexpr u32 kMinStateBytes = 2;
constexpr u32 kMinControllerBytes = 4;
constexpr u32 kExportBytesFormat1 = 16;
constexpr u32 kExportBytesFormat2 = 28;

void Refuse(Archive& ar, const char* text)
{
    ErrorDialog(text, __FILE__, __LINE__);
    ar.Fail(text);
}

// An object placed or moving by no number: the level's refusal line names it.
void RefusePlacement(Archive& ar, const BaseObject& obj)
{
    ErrorDialog("Bad object placement or motion (not finite or out of range) in scene archive", __FILE__, __LINE__);
    ar.FailWith("the placement or motion of " + obj.IdentityText() + " is not finite or out of range");
}

// A controller named with its object for the lines naming it ("InventoryChildController of Entity <GUID>").
std::string ControllerText(const BaseController& controller, const Handle<ControlledObject>& obj)
{
    return std::string(controller.DynamicClass()->m_pszName) + " of " +
           (obj.IsValid() ? obj->IdentityText() : std::string("the scene"));
}

// A controller whose numbers would place or move its object by no number: named with its object.
void RefuseNumbers(Archive& ar, const BaseController& controller, const Handle<ControlledObject>& obj)
{
    ErrorDialog("Bad controller numbers (not finite or too far out) in scene archive", __FILE__, __LINE__);
    ar.FailWith("a number of " + ControllerText(controller, obj) + " is not finite or too far out");
}

// How the log names a file of the scene: "Level file <name>" or "Saved game <name>".
std::string FileText(bool delta, const char* name)
{
    return std::string(delta ? "Saved game " : "Level file ") + (name ? name : "");
}

// A handle that named no object, as its line says it.
struct UnboundLine
{
    std::string m_sText;
    bool m_bRequired;
};

// The record a handle was read by: an object, a controller with its object, or the level itself
// for the handles of its structure.
std::string RecordText(const Target* record)
{
    if (const auto* controller = dynamic_cast<const BaseController*>(record))
        return ControllerText(*controller, controller->GetOwner());
    if (const auto* target = dynamic_cast<const BaseTarget*>(record))
        return target->IdentityText();
    return "the level";
}

// The lines of the handles that named no object, each once, made while every record read is
// still there (a record's fix-up may destroy it); the archive forgets its list.
std::vector<UnboundLine> DescribeUnboundHandles(Archive& ar)
{
    std::vector<UnboundLine> lines;
    for (const UnboundHandle& handle : ar.UnboundHandles())
    {
        const char* what = handle.m_Use.m_szWhat ? handle.m_Use.m_szWhat : "one of its handles";
        std::string text =
            RecordText(handle.m_pRecord) + " names no object for " + what + " (" + GuidText(handle.m_GUID) + ")";
        const auto same = [&](const UnboundLine& line) { return line.m_sText == text; };
        if (std::none_of(lines.begin(), lines.end(), same))
            lines.push_back({std::move(text), handle.m_Use.m_bRequired});
    }
    ar.UnboundHandles().clear();
    return lines;
}

// A handle its record cannot do its job without refuses the file; the others are said, and the
// level plays without them.
void ReportUnboundHandles(Archive& ar, const std::vector<UnboundLine>& lines, const std::string& file)
{
    const auto required = std::find_if(lines.begin(), lines.end(), [](const UnboundLine& l) { return l.m_bRequired; });
    if (required != lines.end())
        return ar.FailWith(required->m_sText);
    for (const UnboundLine& line : lines)
        Common::M_Log << file.c_str() << ": " << line.m_sText.c_str() << "; it plays without it" << endl;
}

// Names the scene being read or written for the records inside it, and restores the previous one.
class LoadingSceneScope
{
public:
    explicit LoadingSceneScope(Scene* scene) : m_hPrevious(Scene::sm_hLoadingScene)
    {
        Scene::sm_hLoadingScene = Handle<Scene>(scene);
    }
    ~LoadingSceneScope() { Scene::sm_hLoadingScene = m_hPrevious; }
    LoadingSceneScope(const LoadingSceneScope&) = delete;
    LoadingSceneScope& operator=(const LoadingSceneScope&) = delete;

private:
    Handle<Scene> m_hPrevious;
};

// The level's light-map file, read while the level is: open from construction to destruction,
// published as Scene::sm_pLightMapArchive, when the level has one. Writing opens none: the tiles of a game-format level
// go in a compressed file this platform cannot write, so a level with tiles is refused by the
// tiles' own records.
class LightMapFile
{
public:
    LightMapFile(const Archive& level, const char* levelName)
    {
        const bool wanted = level.IsLoading() && level.m_Flags.TestFlags(Archive::GameFormat) &&
                            level.Version() >= kVersionLightMapFile;
        if (!wanted)
            return;
        char name[kMaxPath];
        GetFilenameWithNewExtension(name, levelName, "lmp");
        // A level may have no light-map file: its absence is no failure and goes unsaid.
        if (!FileExists(name) || !m_Archive.Open(name, Archive::GameFormat, kMagicLightMaps, GameLightMapVersions))
            return;
        m_Archive.PushStream(new ZLibArchiveStream(false, kLightMapBuffer));
        m_bOpen = true;
        Scene::sm_pLightMapArchive = &m_Archive;
    }
    ~LightMapFile()
    {
        if (!m_bOpen)
            return;
        Scene::sm_pLightMapArchive = nullptr;
        m_Archive.Close();
    }
    LightMapFile(const LightMapFile&) = delete;
    LightMapFile& operator=(const LightMapFile&) = delete;

private:
    Archive m_Archive;
    bool m_bOpen = false;
};

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

// A path relative to the scene folder that stays inside it: not rooted, no drive, no step up.
bool IsInsideSceneFolder(const char* path)
{
    if (!path[0] || IsSeparator(path[0]) || std::strchr(path, ':'))
        return false;
    for (const char* part = path; *part;)
    {
        const size_t length = std::strcspn(part, "/\\");
        if (length == 2 && part[0] == '.' && part[1] == '.')
            return false;
        part += length;
        part += *part ? 1 : 0;
    }
    return true;
}

bool IsSavedGameName(const char* fileName, bool gameFormat)
{
    return MatchExtension(fileName, gameFormat ? "GDX" : "SDX");
}

// The scene-data word an object stores: the index of the portal it straddles in its sub-scene's
// list, or 0xFFFFFFFF when it straddles none.
s32 StoredSceneData(Scene& scene, const BaseObject& obj)
{
    if (!obj.CrossingAPortal())
        return s32(kNoSceneData);
    const SubScene* sub = scene.GetSubScene(u32(obj.SceneRootID()));
    const auto* portal = reinterpret_cast<const ScenePortal*>(obj.m_iSceneData);
    return sub ? sub->GetPortalIdx(portal) : s32(kNoSceneData);
}

// True when an inventory parent's child is still unplaced: the parent is filed after it.
bool WaitsForChild(const BaseObject& obj)
{
    const Class* parentLink = CLASSOF(InventoryParentLink);
    for (Handle<BaseController> c = obj.GetControllerIsA(parentLink); c.IsValid();
         c = c->GetNext().IsValid() ? obj.GetControllerIsA(parentLink, c->GetNext()) : Handle<BaseController>())
    {
        const Handle<ControlledObject> child = static_cast<InventoryParentLink*>(c.Ptr())->GetChild();
        if (child.IsValid() && child->mFlags.TestFlag(Scene::NOT_FILED))
            return true;
    }
    return false;
}

// Reading: the sky's geometry has at least the primitives its runs draw (faces of polygon
// geometry, listed patches of a curved surface).
bool SkyRunsFit(Archive& ar, const SceneMaterialGeometry& sky)
{
    u32 runs = 0;
    for (int i = 0; i < sky.m_anFaceCounts.Count(); ++i)
        runs += sky.m_anFaceCounts[i];
    u32 primitives = 0;
    if (const auto* poly = dynamic_cast<const PolyGeometry*>(sky.m_pGeometry))
        primitives = poly->m_nFaces;
    else if (const auto* patch = dynamic_cast<const Patch*>(sky.m_pGeometry))
        primitives = u32(patch->m_nPrimitives);
    if (runs <= primitives)
        return true;
    Refuse(ar, "Sky face counts out of range in scene archive");
    return false;
}

// Reading: the geometry of a sky of the stored type. Polygon geometry at every version; a curved
// surface from the version that stores sky bounds (before it the bounds come from polygon
// vertices). Null, with the reason reported, for anything else.
SceneGeometry* CreateSkyGeometry(Archive& ar, u32 type)
{
    const u32 classID = type + kGeometryClassBase;
    if (classID == SceneGeometry::CLASS_SCENE_GEOMETRY_POLY ||
        (classID == SceneGeometry::CLASS_SCENE_GEOMETRY_PATCH && ar.Version() >= kVersionSkyBounds))
        return SceneGeometry::CreateType(classID);
    Refuse(ar, classID == SceneGeometry::CLASS_SCENE_GEOMETRY_PATCH
                   ? "Curved-surface sky in a level older than version 175, whose sky bounds come from polygon vertices"
                   : "Scene geometry of an unknown class in archive");
    return nullptr;
}

// Files of archive format 1 name objects by one word: their handles are bound now and every
// object read takes a run-time GUID.
void RenewOldGuids(Archive& ar)
{
    HandleFixup* fixup = ar.RetrieveHandleFixup();
    if (!fixup)
        return;
    fixup->Fixup(true, &ar.UnboundHandles());
    for (int i = 0; i < fixup->m_aObjects.Count(); ++i)
        if (auto* target = static_cast<Target*>(fixup->m_aObjects[i].m_pData))
            target->m_GUID.Init(false, false);
    delete fixup;
}

// Export mode leaves script controllers out.
bool StoresController(const BaseController& c, bool exportMode)
{
    return !exportMode || c.DynamicClass()->m_dwID != CLASS_SCRIPT_CONTROLLER;
}

void WriteControllers(Archive& ar, const ControlledObject& obj, bool exportMode)
{
    u16 count = 0;
    for (Handle<BaseController> c = obj.GetFirstController(); c.IsValid(); c = c->GetNext())
        count += StoresController(*c, exportMode) ? 1 : 0;
    ar.Serialize(count);
    for (Handle<BaseController> c = obj.GetFirstController(); c.IsValid(); c = c->GetNext())
    {
        if (!StoresController(*c, exportMode))
            continue;
        u32 classID = c->DynamicClass()->m_dwID;
        // Their owners make these again.
        const bool rebuilt = classID == CLASS_WATER_CONTROLLER || classID == CLASS_SECONDARY_CONTROLLER;
        if (rebuilt)
            classID = 0;
        ar.Serialize(classID);
        if (!rebuilt)
            c->Serialize(ar);
    }
}

void ReadControllers(Archive& ar, Handle<ControlledObject> obj)
{
    u16 count = 0;
    ar.Serialize(count);
    if (!ar.CheckCount(count, kMinControllerBytes))
        return;
    for (u16 i = 0; i < count && !ar.IsFailed(); ++i)
    {
        u32 classID = 0;
        ar.Serialize(classID);
        if (classID == 0)
            continue;
        if (classID == kObsoleteController)
        {
            u8 dropped[kObsoleteControllerBytes];
            ar.Serialize(dropped, 1, kObsoleteControllerBytes);
            continue;
        }
        const Handle<BaseController> controller = BaseController::Create(classID);
        if (controller.IsNull())
            // Its record cannot be skipped: the rest would be read as something else.
            return Refuse(ar, "Controller of an unknown class in scene archive");
        controller->SetOwner(obj, BaseController::kDefaultPriority);
        const ArchiveRecord record(ar, controller.Ptr());
        controller->Serialize(ar);
        if (!ar.IsFailed() && !controller->NumbersInReach())
            return RefuseNumbers(ar, *controller, obj);
    }
}

// The bounds of a sky stored without them: every vertex of its polygon geometry.
AxisAlignedBoundingBox VertexBounds(const PolyGeometry& geometry)
{
    constexpr f32 kHuge = 3.4028235e38f;
    AxisAlignedBoundingBox box{Vector3(kHuge, kHuge, kHuge), Vector3(-kHuge, -kHuge, -kHuge)};
    for (int i = 0; i < geometry.m_nVerts; ++i)
        box.AddSlow(geometry.m_pVerts[i]);
    return box;
}
}

bool Scene::Serialize(const char* baseName, const char* fileName, bool load, bool gameFormat, bool keepSkeletons,
                      bool exportMode, bool* outFlag, bool delta, bool reloadBase)
{
    if (outFlag)
        *outFlag = false;
    if (!fileName)
        return false;
    if (load && !delta && IsSavedGameName(fileName, gameFormat))
        delta = true;
    const std::size_t length = std::strlen(fileName);
    if (length > std::size_t(kMaxFilePath))
    {
        if (load)
            SayRefusal(FileText(delta, fileName) + " could not be used: its path is " + std::to_string(length) +
                       " characters long, more than the " + std::to_string(kMaxFilePath) + " the game reads");
        return false;
    }
    char name[kMaxPath];
    const char* extension = delta ? (gameFormat ? "GDX" : "SDX") : (gameFormat ? "GCX" : "SCX");
    GetFilenameWithNewExtension(name, fileName, extension);
    if (load && !(keepSkeletons && Skeletons.Count() > 0) && (!delta || reloadBase))
    {
        Skeletons.Init();
        Skeletons.LoadAnimProject(nullptr);
    }

    u32 flags = AR_SCENE;
    flags |= load ? 0u : u32(Archive::Writing);
    flags |= gameFormat ? u32(Archive::GameFormat) : 0u;
    flags |= exportMode ? u32(AR_EXPORT) : 0u;
    flags |= keepSkeletons ? u32(AR_KEEP_SKELETONS) : 0u;
    // A saved game is state throughout, without object names; its reader sets the same flags.
    flags |= delta ? u32(AR_STATE | AR_NO_NAMES) : 0u;
    flags |= delta && load && !reloadBase ? u32(AR_DELTA_NO_RELOAD) : 0u;
    // A saved game's objects and the base level's it reads again are one world: an identity held
    // twice means the two do not fit together.
    flags |= delta && load ? u32(Archive::UniqueIdentities) : 0u;
    const u32 magic = delta ? (gameFormat ? kMagicGameSave : kMagicEditorSave)
                            : (gameFormat ? kMagicGameLevel : kMagicEditorLevel);
    Archive ar;
    bool done = ar.Open(name, flags, magic, SceneVersions);
    if (done)
    {
        if (outFlag)
            *outFlag = ar.m_Flags.TestFlags(Archive::ResourceArchive) != 0;
        done = SerializeOpened(ar, name, load, delta, baseName, reloadBase);
    }
    // The reader's own reports may not say which file they came from: one line names it.
    if (load && !done)
        SayRefusal(FileText(delta, name) + " could not be used: " +
                   (ar.FailureReason() ? ar.FailureReason() : "it cannot be read"));
    return done;
}

void Scene::SayRefusal(std::string line)
{
    m_sRefusal = std::move(line);
    Common::M_Log << m_sRefusal.c_str() << endl;
}

bool Scene::SerializeOpened(Archive& ar, const char* fileName, bool load, bool delta, const char* baseName, bool reloadBase)
{
    const LightMapFile lightMaps(ar, fileName);
    if (!delta)
        return SerializeLevel(ar, fileName);
    return load ? LoadSavedGame(ar, reloadBase, fileName) : WriteSavedGame(ar, baseName);
}

bool Scene::SerializeLevel(Archive& ar, const char* fileName)
{
    const u16 version = ar.Version();
    ar.m_Flags.ClearFlags(AR_STATE);
    u32 tablePosition = 0;
    if (version >= kVersionStateSection)
        ar.Serialize(tablePosition);
    SerializeInvariant(ar, fileName);

    ar.m_Flags.SetFlags(AR_STATE | (version >= kVersionNoNames ? u32(AR_NO_NAMES) : 0u));
    if (version >= kVersionStateSection && !ar.IsFailed())
        SerializeStateSection(ar);
    ar.m_Flags.ClearFlags(AR_STATE | AR_NO_NAMES);

    ReAllocArray<SceneExport> exports;
    ReAllocArray<SceneExport> stored;
    if (ar.IsLoading() && version >= kVersionStateSection && !ar.IsFailed())
        SerializeExportTable(ar, stored, tablePosition, false);
    if (!ar.IsFailed())
        SerializeSceneObjects(ar, &exports, &stored);
    if (!ar.IsFailed())
        SerializeExportTable(ar, exports, tablePosition, true);

    return FinishSerialize(ar, FileText(false, fileName));
}

bool Scene::FinishSerialize(Archive& ar, const std::string& file)
{
    if (ar.IsLoading() && ar.Format() < 2 && !ar.IsFailed())
    {
        const LoadingSceneScope loading(this);
        RenewOldGuids(ar);
    }
    // A file read short of its end was misread.
    if (ar.IsLoading() && !ar.IsFailed() && !ar.AtChunkEnd())
        Refuse(ar, "Level file not read to its end");
    if (!ar.Close() || ar.IsFailed())
    {
        ar.UnboundHandles().clear();
        DiscardHangingObjects();
        DiscardLightFixups();
        return false;
    }
    const std::vector<UnboundLine> unbound = DescribeUnboundHandles(ar);
    SerializeFixup(ar);
    // A record may find only once its handles are bound that an object it needs is missing: the
    // caller lets the scene go. Its own line goes first; a handle that named no object is
    // refused or said after it.
    if (!ar.IsFailed())
        ReportUnboundHandles(ar, unbound, file);
    return !ar.IsFailed();
}

bool Scene::WriteSavedGame(Archive& ar, const char* baseName)
{
    // The base level is named relative to the scene folder, so it must lie inside it.
    const char* relative = GetRootRelativeName(baseName, szScenePath);
    const bool belowFolder = relative && (!szScenePath[0] || (relative > baseName && IsSeparator(relative[-1])));
    char path[kMaxPath];
    if (!belowFolder || !IsInsideSceneFolder(relative) || std::strlen(relative) >= sizeof path)
    {
        ar.Close(true);
        return false;
    }
    std::strcpy(path, relative);
    ar.SerializeString(path, sizeof path);
    VEK_GUID::SerializeDynamic(ar);
    SerializeStateSection(ar);
    if (!ar.IsFailed())
        SerializeSceneObjects(ar, nullptr);
    return FinishSerialize(ar, std::string());
}

bool Scene::LoadSavedGame(Archive& save, bool reloadBase, const char* fileName)
{
    char path[kMaxPath];
    char baseFile[kMaxPath];
    // The path read is joined to the scene folder: bounded so that the join fits, and kept inside.
    const u32 capacity = u32(kMaxPath - std::strlen(szScenePath) - 1);
    if (!save.SerializeString(path, capacity) || !IsInsideSceneFolder(path))
    {
        Refuse(save, "The base level of a saved game must lie inside the scene folder");
        save.Close(true);
        return false;
    }
    VEK_GUID::SerializeDynamic(save);
    ConcatenatePath(baseFile, szScenePath, path);
    const bool gameFormat = save.m_Flags.TestFlags(Archive::GameFormat) != 0;
    Archive base;
    const u32 baseFlags = (gameFormat ? u32(Archive::GameFormat) : 0u) | u32(Archive::UniqueIdentities);
    if (!base.Open(baseFile, baseFlags, gameFormat ? kMagicGameLevel : kMagicEditorLevel, SceneVersions))
    {
        save.Fail("its base level cannot be read");
        save.Close(true);
        return false;
    }
    // The base level's handles, of its structure as of its objects, resolve with the save's,
    // against objects of both files.
    base.SetHandleFixup(save.GetHandleFixup(), false);
    if (base.Version() < kVersionStateSection)
    {
        Common::M_Log << "Original level file is too old for game save loading.  Please resave the original level and "
                         "game save from the new file."
                      << endl;
        base.Close(true);
        save.Fail("its base level is too old for saved games");
        save.Close(true);
        return false;
    }
    u32 tablePosition = 0;
    base.Serialize(tablePosition);
    ReAllocArray<SceneExport> baseExports;
    const u32 tableEnd = SerializeExportTable(base, baseExports, tablePosition, false);
    if (reloadBase)
        SerializeInvariant(base, baseFile);
    else
        ClearObjects();
    if (!base.IsFailed())
    {
        const LoadingSceneScope loading(this);
        SerializeStateSection(save);
        ReAllocArray<SceneExport> saved;
        if (!save.IsFailed())
            SerializeSceneObjects(save, &saved);
        if (!save.IsFailed())
            RereadBaseObjects(base, baseExports, saved);
    }
    if (base.IsFailed())
        save.FailLike(base);
    if (tableEnd != 0)
        base.Seek(tableEnd);
    base.Close(save.IsFailed());
    return FinishSerialize(save, FileText(true, fileName));
}

void Scene::RereadBaseObjects(Archive& base, ReAllocArray<SceneExport>& exports,
                              const ReAllocArray<SceneExport>& saved)
{
    for (int i = 0; i < exports.Count() && !base.IsFailed(); ++i)
    {
        SceneExport& entry = exports[i];
        bool restored = false;
        for (int j = 0; j < saved.Count() && !restored; ++j)
            restored = saved[j].m_GUID == entry.m_GUID;
        if (restored)
        {
            entry.m_Flags.SetFlags(1);
            continue;
        }
        if (!base.Seek(entry.m_dwSeekPos))
            return Refuse(base, "Export table position out of range in scene archive");
        sm_dwRecordEnd = entry.m_dwSeekPos + entry.m_dwSize;
        SerializeObject(base, Handle<BaseObject>());
        sm_dwRecordEnd = 0;
    }
}

void Scene::ClearObjects()
{
    for (int i = 0; i < m_nSubSceneCount; ++i)
        if (m_paSubScenes[i])
            m_paSubScenes[i]->ClearObjects();
}

void Scene::SerializeStateSection(Archive& ar)
{
    const LoadingSceneScope loading(this);
    ControlledObject::Serialize(ar);
    SerializeControllers(ar, Handle<ControlledObject>(this));
    // Export mode stores no sky, so none is current.
    s32 sky = ar.IsWriting() && ar.m_Flags.TestFlags(AR_EXPORT) ? -1 : m_nCurrentSky;
    ar.Serialize(sky);
    m_nCurrentSky = ar.IsLoading() ? sky : m_nCurrentSky;
    ar.Serialize(m_fTotalTime);
    ar.Serialize(m_fSyncBase);
    if (ar.IsLoading() && (m_nCurrentSky < -1 || m_nCurrentSky >= m_pSkys.Count()))
        return Refuse(ar, "Current sky out of range in scene archive");
    // Every object's time is taken from the scene's clock.
    if (ar.IsLoading() && !(std::isfinite(m_fTotalTime) && std::isfinite(m_fSyncBase)))
        return Refuse(ar, "Scene clock that is not finite in scene archive");
    for (int i = 0; i < m_nSubSceneCount && !ar.IsFailed(); ++i)
        m_paSubScenes[i]->Serialize(ar);
    if (!ar.IsFailed())
        SerializeExtras(ar);
}

void Scene::SerializeInvariant(Archive& ar, const char* fileName)
{
    const LoadingSceneScope loading(this);
    const u16 version = ar.Version();
    if (ar.IsLoading() && version >= kVersionUnusedBlockFirst && version <= kVersionUnusedBlockLast)
    {
        u8 unused = 0;
        u16 n = 0;
        ar.Serialize(unused);
        ar.Serialize(n);
        for (u16 i = 0; i < n && !ar.IsFailed(); ++i)
            ar.Serialize(unused);
    }
    m_nFrame = 0;
    if (!ar.m_Flags.TestFlags(AR_STATE))
    {
        if (!SerializeSubSceneTable(ar))
            return;
        if (ar.IsLoading() && version < kVersionNewLights)
            ReadOldLights(ar);
        SerializeColours(ar);
    }
    if (!ar.IsFailed())
        SerializeSky(ar);
    for (int i = 0; i < m_nSubSceneCount && !ar.IsFailed(); ++i)
        m_paSubScenes[i]->Serialize(ar);
    if (ar.IsFailed())
        return;
    if (version >= kVersionSceneRecordFirst && version < kVersionStateSection)
    {
        ControlledObject::Serialize(ar);
        SerializeControllers(ar, Handle<ControlledObject>(this));
    }
    if (version < kVersionSideFile)
        return ReadObjectSideFile(ar, fileName);
    if (!ar.IsFailed())
        SerializeExtras(ar);
}

void Scene::ReadObjectSideFile(Archive& level, const char* fileName)
{
    const bool gameFormat = level.m_Flags.TestFlags(Archive::GameFormat) != 0;
    char name[kMaxPath];
    if (!fileName || std::strlen(fileName) + 4 >= sizeof name)
        return;
    GetFilenameWithNewExtension(name, fileName, gameFormat ? "GCO" : "SCO");
    u32 flags = gameFormat ? u32(Archive::GameFormat) : 0u;
    flags |= level.m_Flags.m_dwFlags & u32(AR_KEEP_SKELETONS);
    Archive side;
    // Without its side file the level has no objects and no plug-in data.
    if (!FileExists(name) ||
        !side.Open(name, flags, gameFormat ? kMagicGameObjects : kMagicEditorObjects, OBSOLETE_ObjectVersions))
        return;
    const u32 objectSlot = side.Version() < kSideVersionLateObjects ? kSideEarlyObjectSlot : kSideLateObjectSlot;
    for (u32 slot = 0; slot < kPluginSlots && !side.IsFailed(); ++slot)
    {
        if (slot == objectSlot)
            SerializeSceneObjects(side, nullptr);
        if (m_pExtras && m_pExtras[slot] && !side.IsFailed())
            m_pExtras[slot]->Serialize(side);
    }
    if (!side.IsFailed() && !side.AtChunkEnd())
        Refuse(side, "Object side file not read to its end");
    if (!side.Close() || side.IsFailed())
        level.FailLike(side);
}

bool Scene::SerializeSubSceneTable(Archive& ar)
{
    u32 count = u32(m_nSubSceneCount);
    if (ar.IsWriting())
    {
        // A level without sub-scenes holds nothing more here, as its reader expects.
        ar.Serialize(count);
        return count != 0;
    }
    DestroySubScenes();
    const bool oldForm = ar.Version() < kVersionSubSceneList;
    u32 rootCount = 0;
    ar.Serialize(oldForm ? rootCount : count);
    if (oldForm)
    {
        if (rootCount > 0xFFFD)
            Refuse(ar, "Root count out of range in scene archive");
        count = 1;
    }
    if (ar.IsFailed() || !ar.CheckCount(count, kMinSubSceneBytes) || count == 0)
        return false;
    AllocSubScenes(int(count));
    if (m_nSubSceneCount != int(count))
    {
        Refuse(ar, "Out of memory for the sub-scenes of a level");
        return false;
    }
    for (u32 i = 0; i < count; ++i)
    {
        auto* sub = static_cast<SubScene*>(CreateObject(CLASS_SUB_SCENE));
        m_paSubScenes[i] = sub;
        if (!sub)
        {
            Refuse(ar, "Out of memory for the sub-scenes of a level");
            return false;
        }
        sub->m_wSceneIdx = u16(i);
        sub->SetParent(Handle<Scene>(this));
        if (oldForm)
            sub->m_wRootCount = u16(rootCount);
    }
    return true;
}

void Scene::ReadOldLights(Archive& ar)
{
    u32 count = 0;
    ar.Serialize(count);
    if (!ar.CheckCount(count, 4) || !sm_paLightFixup.Resize(int(count)))
        return Refuse(ar, "Light count out of range in scene archive");
    for (u32 i = 0; i < count && !ar.IsFailed(); ++i)
    {
        LightFixup& fixup = sm_paLightFixup[int(i)];
        ar.Serialize(fixup.m_dwOldID);
        fixup.m_dwRootID = kNoRoot;
        Handle<BaseObject> light = BaseObject::Create(CLASS_LIGHT);
        fixup.m_hLight = Handle<AnimObject>(dynamic_cast<AnimObject*>(light.Ptr()));
        if (fixup.m_hLight.IsNull())
            return Refuse(ar, "The lights of this level cannot be made");
        fixup.m_hLight->Serialize(ar);
    }
}

void Scene::SerializeColours(Archive& ar)
{
    m_AmbientColor.Serialize(ar);
    m_BackgroundColor.Serialize(ar);
    if (ar.Version() < kVersionFog)
    {
        m_bFogOn = 0;
        m_fFogNear = 100.0f;
        m_fFogFar = 10000.0f;
        m_FogColor = m_BackgroundColor;
        return;
    }
    ar.Serialize(m_bFogOn);
    ar.Serialize(m_fFogNear);
    ar.Serialize(m_fFogFar);
    m_FogColor.Serialize(ar);
}

void Scene::SerializeSky(Archive& ar)
{
    const u16 version = ar.Version();
    const bool state = ar.m_Flags.TestFlags(AR_STATE) != 0;
    if (ar.IsWriting())
    {
        if (state)
            return;
        u32 count = ar.m_Flags.TestFlags(AR_EXPORT) ? 0 : u32(m_pSkys.Count());
        ar.Serialize(count);
        for (u32 i = 0; i < count && !ar.IsFailed(); ++i)
            SerializeSkyEntry(ar, *m_pSkys[int(i)]);
        return;
    }
    if (version < kVersionSkyList)
        return state ? void() : ReadOldSky(ar);
    if (!state)
    {
        u32 count = 0;
        ar.Serialize(count);
        m_pSkys.Clear();
        if (!ar.CheckCount(count, kMinSkyBytes) || !m_pSkys.Resize(int(count)))
            return Refuse(ar, "Sky count out of range in scene archive");
        for (u32 i = 0; i < count && !ar.IsFailed(); ++i)
        {
            m_pSkys[int(i)] = new SceneMaterialGeometry;
            SerializeSkyEntry(ar, *m_pSkys[int(i)]);
        }
        if (version == kVersionSkyList)
            m_nCurrentSky = count ? 0 : -1;
    }
    if (version >= kVersionSkyIndexFirst && version < kVersionStateSection)
    {
        ar.Serialize(m_nCurrentSky);
        if (m_nCurrentSky < -1 || m_nCurrentSky >= m_pSkys.Count())
            Refuse(ar, "Current sky out of range in scene archive");
    }
}

bool Scene::SerializeSkyEntry(Archive& ar, SceneMaterialGeometry& sky)
{
    u32 type = sky.m_pGeometry ? sky.m_pGeometry->DynamicClass()->m_dwID - kGeometryClassBase : 0;
    ar.Serialize(type);
    if (ar.IsLoading() && !ar.IsFailed())
        sky.m_pGeometry = CreateSkyGeometry(ar, type);
    else if (!sky.m_pGeometry)
        Refuse(ar, "Scene geometry of an unknown class in archive");
    if (!sky.m_pGeometry)
        return false;
    sky.m_pGeometry->Serialize(ar);

    u32 states = u32(sky.m_aStates.Count());
    ar.Serialize(states);
    if (!ar.CheckCount(states, kMinStateBytes) || !sky.m_aStates.Resize(int(states)))
        return false;
    for (u32 i = 0; i < states && !ar.IsFailed(); ++i)
        sky.m_aStates[int(i)].Serialize(ar, false, nullptr, 0);

    u32 runs = u32(sky.m_anFaceCounts.Count());
    ar.Serialize(runs);
    if (!ar.CheckCount(runs, 2) || !sky.m_anFaceCounts.Resize(int(runs)))
        return false;
    ar.Serialize(sky.m_anFaceCounts.Elements(), 2, runs);
    if (ar.IsFailed() || (ar.IsLoading() && !SkyRunsFit(ar, sky)))
        return false;

    if (ar.IsLoading() && ar.Version() < kVersionSkyBounds)
        sky.m_Bounds = VertexBounds(static_cast<const PolyGeometry&>(*sky.m_pGeometry));
    else
        sky.m_Bounds.Serialize(ar);
    return !ar.IsFailed();
}

void Scene::ReadOldSky(Archive& ar)
{
    const u16 version = ar.Version();
    u32 type = kNoType;
    ar.Serialize(type);
    ResourceHandle material;
    if (version >= kVersionOldSkyMaterial)
    {
        u32 value = 0;
        if (version < kVersionOldSkyValue)
            ar.Serialize(value);
        if (value != kNoType)
            material.SerializeInClassTree(ar, CLASS_MATERIAL);
    }
    m_nCurrentSky = -1;
    m_pSkys.Clear();
    if (type == kNoType || ar.IsFailed())
        return;
    if (!m_pSkys.Resize(1))
        return Refuse(ar, "Out of memory for the sky of a level");
    SceneMaterialGeometry* sky = new SceneMaterialGeometry;
    m_pSkys[0] = sky;
    sky->m_pGeometry = type < kNoType - kGeometryClassBase ? SceneGeometry::CreateType(type + kGeometryClassBase) : nullptr;
    const auto* poly = dynamic_cast<PolyGeometry*>(sky->m_pGeometry);
    if (!poly)
        return Refuse(ar, "Sky geometry of a class other than polygon geometry in scene archive");
    sky->m_pGeometry->Serialize(ar);
    if (ar.IsFailed() || !sky->m_aStates.Resize(1) || !sky->m_anFaceCounts.Resize(1))
        return;
    sky->m_aStates[0].SetMaterial(0, material);
    sky->m_anFaceCounts[0] = poly->m_nFaces;
    sky->m_Bounds = VertexBounds(*poly);
    m_nCurrentSky = 0;
}

void Scene::SerializeSceneObjects(Archive& ar, ReAllocArray<SceneExport>* exports,
                                  const ReAllocArray<SceneExport>* stored)
{
    const LoadingSceneScope loading(this);
    if (ar.IsWriting())
    {
        ObjectSave save{Handle<Scene>(this), &ar, exports};
        ContainObjects(CLASSOF(BaseObject), &Scene::ObjectSerializeCB, &save, nullptr);
        u32 end = 0;
        ar.Serialize(end);
        return;
    }
    for (int i = 0;; ++i)
    {
        const u32 start = ar.m_dwBytesSoFar;
        const SceneExport* listed = stored && i < stored->Count() ? &(*stored)[i] : nullptr;
        sm_dwRecordEnd = listed && listed->m_dwSeekPos == start ? start + listed->m_dwSize : 0;
        const Handle<BaseObject> obj = SerializeObject(ar, Handle<BaseObject>());
        sm_dwRecordEnd = 0;
        if (obj.IsNull())
            return;
        SceneExport* entry = exports ? exports->Append() : nullptr;
        if (entry)
            *entry = SceneExport{obj->m_GUID, 0, 0, Flags()};
        if (listed && listed->m_GUID == obj->m_GUID && listed->m_dwSize != ar.m_dwBytesSoFar - start)
            return Refuse(ar, "Object record does not end at its export-table size in scene archive");
    }
}

Handle<BaseTarget> Scene::ObjectSerializeCB(Handle<BaseTarget> target, const AxisAlignedBoundingBox*, void* data)
{
    auto& save = *static_cast<ObjectSave*>(data);
    Archive& ar = *save.m_pArchive;
    auto* obj = dynamic_cast<BaseObject*>(target.Ptr());
    if (!obj || ar.IsFailed() || !obj->CanSave())
        return Handle<BaseTarget>();
    if (ar.m_Flags.TestFlags(Archive::GameFormat) && !obj->CanGameSave())
        return Handle<BaseTarget>();
    if (ar.m_Flags.TestFlags(AR_STATE) && !obj->CanDynamicSave())
        return Handle<BaseTarget>();
    SceneExport* entry = save.m_pExports ? save.m_pExports->Append() : nullptr;
    const u32 start = ar.m_dwBytesSoFar;
    save.m_hScene->SerializeObject(ar, Handle<BaseObject>(obj));
    if (entry)
        *entry = SceneExport{obj->m_GUID, start, ar.m_dwBytesSoFar - start, Flags()};
    return Handle<BaseTarget>();
}

Handle<BaseObject> Scene::SerializeObject(Archive& ar, Handle<BaseObject> obj)
{
    const u16 version = ar.Version();
    if (ar.IsWriting())
    {
        u32 classID = obj->DynamicClass()->m_dwID;
        u32 rootID = u32(obj->SceneRootID());
        ar.Serialize(classID);
        ar.Serialize(rootID);
        // A straddled portal is stored by its index in the sub-scene's list.
        const intptr_t sceneData = obj->m_iSceneData;
        obj->m_iSceneData = StoredSceneData(*this, *obj);
        obj->Serialize(ar);
        obj->m_iSceneData = sceneData;
        SerializeControllers(ar, obj);
        return obj;
    }

    u32 classID = 0;
    if (version < kVersionStateSection)
    {
        u16 shortID = 0;
        ar.Serialize(shortID);
        classID = shortID;
    }
    else
        ar.Serialize(classID);
    if (classID == 0 || ar.IsFailed())
        return Handle<BaseObject>();
    u32 rootID = kNoRoot;
    ar.Serialize(rootID);
    obj = BaseObject::Create(classID);
    if (obj.IsNull())
    {
        // The rest of the list cannot be found without the class's record.
        Refuse(ar, "Object of an unknown class in scene archive");
        return obj;
    }
    {
        const ArchiveRecord record(ar, obj.Ptr());
        obj->Serialize(ar);
        if (!ar.IsFailed() && !obj->NumbersInReach())
            RefusePlacement(ar, *obj);
        if (!ar.IsFailed())
            SerializeControllers(ar, obj);
    }
    // Even a record that failed waits on the list: the archive may still bind handles in it
    // when it closes, and a failed load destroys the list after that.
    HangingObject* hanging = m_aObjectHanger.Append();
    if (!hanging)
    {
        obj->Destroy();
        Refuse(ar, "Out of memory for the objects of a level");
        return Handle<BaseObject>();
    }
    *hanging = HangingObject{obj, rootID};
    if (ar.IsFailed())
        return Handle<BaseObject>();
    if (version < kVersionSceneData)
        obj->m_iSceneData = intptr_t(s32(kNoSceneData));
    obj->mFlags.SetFlags(u16(NOT_FILED) | u16(UPDATE_PENDING));
    return obj;
}

void Scene::SerializeControllers(Archive& ar, Handle<ControlledObject> obj)
{
    if (ar.IsWriting())
        WriteControllers(ar, *obj, ar.m_Flags.TestFlags(AR_EXPORT) != 0);
    else
        ReadControllers(ar, obj);
}

u32 Scene::SerializeExportTable(Archive& ar, ReAllocArray<SceneExport>& exports, u32 tablePosition, bool stayAtEnd)
{
    if (ar.Version() < kVersionStateSection)
        return 0;
    const u32 current = ar.m_dwBytesSoFar;
    if (ar.IsWriting())
        tablePosition = current;
    else
    {
        const u64 end = ar.ChunkEnd();
        if (tablePosition < kExportTableSlot + 4 || (end != 0 && u64(tablePosition) + 4 > end) ||
            !ar.Seek(tablePosition))
        {
            Refuse(ar, "Export table position out of range in scene archive");
            return 0;
        }
    }
    u32 count = u32(exports.Count());
    ar.Serialize(count);
    const u32 entryBytes = ar.Format() < 2 ? kExportBytesFormat1 : kExportBytesFormat2;
    if (!ar.CheckCount(count, entryBytes) || !exports.Resize(int(count)))
    {
        Refuse(ar, "Export table count out of range in scene archive");
        return 0;
    }
    for (u32 i = 0; i < count && !ar.IsFailed(); ++i)
    {
        SceneExport& entry = exports[int(i)];
        u32 flags = entry.m_Flags.m_dwFlags;
        entry.m_GUID.Serialize(ar);
        ar.Serialize(entry.m_dwSeekPos);
        ar.Serialize(entry.m_dwSize);
        ar.Serialize(flags);
        entry.m_Flags = Flags(flags);
    }
    const u32 end = ar.m_dwBytesSoFar;
    if (ar.IsWriting())
    {
        ar.Seek(kExportTableSlot);
        ar.Serialize(tablePosition);
        ar.Seek(end);
    }
    else if (!stayAtEnd)
        ar.Seek(current);
    return ar.IsFailed() ? 0 : end;
}

Handle<AnimObject> Scene::ConvertLight(u32 oldID, u32 rootID)
{
    for (int i = 0; i < sm_paLightFixup.Count(); ++i)
        if (sm_paLightFixup[i].m_dwOldID == oldID)
        {
            sm_paLightFixup[i].m_dwRootID = rootID;
            return sm_paLightFixup[i].m_hLight;
        }
    return Handle<AnimObject>();
}

void Scene::SerializeFixup(Archive& ar)
{
    const LoadingSceneScope loading(this);
    if (ar.IsLoading() && ar.Version() < kVersionNewLights)
    {
        for (int i = 0; i < sm_paLightFixup.Count(); ++i)
            if (sm_paLightFixup[i].m_hLight.IsValid())
                SGAddBaseObject(Handle<BaseObject>(sm_paLightFixup[i].m_hLight.Ptr()), sm_paLightFixup[i].m_dwRootID);
        sm_paLightFixup.Free();
    }
    for (int i = 0; i < m_nSubSceneCount; ++i)
        if (m_paSubScenes[i])
            m_paSubScenes[i]->Fixup(ar);
    if (ar.IsLoading() && m_aObjectHanger.Count() > 0)
        PlaceHangingObjects(ar);
    FixupExtras(ar.IsLoading());
}

void Scene::PlaceHangingObjects(Archive& ar)
{
    EnumeratePortals();
    // The list holds the latest read first.
    ReAllocArray<HangingObject> waiting;
    for (int i = m_aObjectHanger.Count() - 1; i >= 0; --i)
        if (HangingObject* entry = waiting.Append())
            *entry = m_aObjectHanger[i];
    m_aObjectHanger.Free();
    for (bool firstPass = true; waiting.Count() > 0; firstPass = false)
    {
        ReAllocArray<HangingObject> pass = waiting;
        waiting.Clear();
        int placed = 0;
        for (int i = 0; i < pass.Count(); ++i)
        {
            BaseObject& obj = *pass[i].m_hObject;
            const bool waits = WaitsForChild(obj) || (firstPass && obj.DynamicClass()->m_dwID == CLASS_VOLUME_BOX_GROUP);
            HangingObject* entry = waits ? waiting.Append() : nullptr;
            if (entry)
                *entry = pass[i];
            else
            {
                PlaceObject(ar, pass[i]);
                ++placed;
            }
        }
        // Parents waiting on each other would wait for ever: a pass that places none places them.
        if (placed == 0)
        {
            for (int i = 0; i < waiting.Count(); ++i)
                PlaceObject(ar, waiting[i]);
            waiting.Clear();
        }
    }
}

void Scene::PlaceObject(Archive& ar, HangingObject& hanging)
{
    const Handle<BaseObject> obj = hanging.m_hObject;
    // The stored word is a portal index; the object keeps the portal itself.
    const u32 word = u32(obj->m_iSceneData);
    ScenePortal* portal = nullptr;
    if (word != kNoSceneData)
        portal = ar.Version() < kVersionStateSection ? FindPortal(int(word)) : GetPortal(hanging.m_dwRootID, int(word));
    if (portal && !portal->m_pNode[0] && !portal->m_pNode[1])
        portal = nullptr;
    obj->m_iSceneData = reinterpret_cast<intptr_t>(portal);
    obj->ValidateAttach();
    ReloadObject(obj, hanging.m_dwRootID);
    obj->mFlags.ClearFlags(u16(NOT_FILED) | u16(UPDATE_PENDING));
    obj->Fixup(ar);
    obj->Validate();
}

void Scene::DiscardLightFixups()
{
    for (int i = 0; i < sm_paLightFixup.Count(); ++i)
        if (sm_paLightFixup[i].m_hLight.IsValid())
            sm_paLightFixup[i].m_hLight->Destroy();
    sm_paLightFixup.Free();
}

void Scene::DiscardHangingObjects()
{
    // Each object holds its controllers and they hold it: destroying breaks the ring.
    for (int i = 0; i < m_aObjectHanger.Count(); ++i)
        if (m_aObjectHanger[i].m_hObject.IsValid())
            m_aObjectHanger[i].m_hObject->Destroy();
    m_aObjectHanger.Free();
}
