/*
 * Tests of resource trees and the resource directory on a scratch disc. Adding a name normalizes
 * it; loose files load on lock; handles count references, and the last release frees the resource.
 * The tick discards least recently used resources over the memory budget, and handles are stored
 * as names. Private trees, tree deletion and termination keep resources that are still referenced.
 * The fixture installs raw-resource makers for the texture and material classes and starts the
 * directory; tests check results through handles, per-class stats and the recorded log lines.
 */
#include "tests/Common/resource/ResourceTestSupport.h"


namespace
{
// Enumeration callback that appends each resource's name to the vector passed as data; returning
// false lets the enumeration go on to the next resource.
bool Collect(ResourceHandle h, void* data)
{
    static_cast<std::vector<std::string>*>(data)->push_back(h->m_pszName);
    return false;
}

// Records the first resource and returns true, which stops the enumeration and, as the Enum test
// checks, makes Enum itself return true.
bool StopAtOnce(ResourceHandle h, void* data)
{
    return Collect(h, data), true;
}
}

TEST_F(ResourceTest, AddDropsTheFolderForcesTheExtensionAndSharesTheResource)
{
    ResourceTree* textures = Textures();
    // The folder prefix is dropped and the extension replaced, so the stored name is lower case
    // with the tree's "s3t" extension.
    ResourceHandle a = textures->Add("Graphics\\Textures\\GC\\Wall.TGA");
    ASSERT_TRUE(a.IsValid());
    EXPECT_STREQ(a->m_pszName, "wall.s3t");
    // The same name in another letter case and extension yields the same resource: its count rises
    // to two while the stats still count one referenced resource.
    ResourceHandle b = textures->Add("wall.tga");
    EXPECT_EQ(a.m_pResource, b.m_pResource);
    EXPECT_EQ(a->m_dwRefCnt, 2u);
    EXPECT_EQ(G_ResourceDirectory.Stats(8002).m_nResourcesReferenced, 1);
    // A path with a drive and forward slashes loses its folder too.
    EXPECT_STREQ(textures->Add("C:/Other/Sky")->m_pszName, "sky.s3t");

    // A 300-character name gives a null handle.
    EXPECT_TRUE(textures->Add(std::string(300, 'a').c_str()).IsNull());
}

TEST_F(ResourceTest, LooseFilesLoadFromTheClassFolderWhenNoPacksAreConfigured)
{
    // The file lies in the subfolder "old" below the class folder, yet a plain add of "rock" loads
    // it.
    disc.File("Graphics/Textures/GC/old/Rock.s3t", S3t("rock pixels"));
    disc.File("Graphics/Materials/stone.mat", Chunk(ArchiveMagic("MATL"), 19, "stone body"));
    ASSERT_TRUE(disc.Insert());
    ResourceHandle rock = Textures()->Add("rock");
    ResourceHandle stone = Materials()->Add("Stone.mat"); // found through a listing of the folder
    ResourcePtr<RawResource> pRock(rock);
    ASSERT_TRUE(pRock);
    // S3t puts a 16-byte header before the image, so the data kept is the 11 image bytes, m_dwSize
    // counts 16 + 11 = 27, and the memory stats count only the 11.
    EXPECT_EQ(pRock->DataSize(), 11u);
    ASSERT_NE(stone->Lock(), nullptr);
    EXPECT_EQ(DataOf(rock), "rock pixels");
    EXPECT_EQ(rock->m_dwSize, 16u + 11u);
    EXPECT_EQ(DataOf(stone), "stone body");
    EXPECT_TRUE(Logged("Loaded Texture 'rock.s3t'"));
    EXPECT_TRUE(Logged("Loaded Material 'stone.mat'"));
    EXPECT_EQ(G_ResourceDirectory.Stats(8002).m_nResourcesLoaded, 1);
    EXPECT_EQ(G_ResourceDirectory.Stats(8002).m_dwMemoryUsed, 11u);
}

TEST_F(ResourceTest, ReleasingTheLastHandleRemovesTheResourceAndItsName)
{
    disc.File("Graphics/Textures/GC/wall.s3t", S3t("1234"));
    ASSERT_TRUE(disc.Insert());
    ResourceTree* textures = Textures();
    ResourceHandle(textures->Add("wall"))->Lock(); // the disc's read block is made on the first read
    // Taken after the first read, so the disc's read block is already counted and any later
    // difference would come from the resource itself.
    const u32 chunks = S_Mem::Chunks;
    {
        ResourceHandle wall = textures->Add("wall");
        ASSERT_NE(wall->Lock(), nullptr);
        // Being the only loaded resource, the locked one is at once the least recently used.
        EXPECT_EQ(textures->LeastRecentlyUsed(), wall.m_pResource);
    }
    // Leaving the scope released the last handle, which takes the resource out of the tree and its
    // LRU list and zeroes the class stats.
    EXPECT_FALSE(textures->HasResources());
    EXPECT_EQ(textures->LeastRecentlyUsed(), nullptr);
    const ResourceTypeStats& stats = G_ResourceDirectory.Stats(8002);
    EXPECT_EQ(stats.m_nResourcesReferenced, 0);
    EXPECT_EQ(stats.m_nResourcesLoaded, 0);
    EXPECT_EQ(stats.m_dwMemoryUsed, 0u);
    EXPECT_EQ(S_Mem::Chunks, chunks); // resource, pooled name and data are all gone
}

TEST_F(ResourceTest, AFailedLoadIsLoggedOnceAndSticksUntilTheTreesAreUpdated)
{
    // The disc holds no such file, so the first lock fails.
    ASSERT_TRUE(disc.Insert());
    ResourceHandle missing = Textures()->Add("missing");
    EXPECT_EQ(missing->Lock(), nullptr);
    // The second lock fails without a second log line: the failure is logged only once.
    EXPECT_EQ(missing->Lock(), nullptr);
    EXPECT_EQ(CountLogged("Load failed: Texture 'missing.s3t'"), 1);
    disc.File("Graphics/Textures/GC/missing.s3t", S3t("found"));
    ASSERT_TRUE(disc.Insert());
    // The file is now there but the failure sticks to the resource; setting the root again clears
    // it and the next lock reads the file.
    EXPECT_EQ(missing->Lock(), nullptr);
    G_ResourceDirectory.SetRoot("");
    ASSERT_NE(missing->Lock(), nullptr);
    EXPECT_EQ(DataOf(missing), "found");
}

TEST_F(ResourceTest, ATreeWithLoadingDisabledNeverReadsTheDisc)
{
    disc.File("Graphics/Textures/GC/wall.s3t", S3t("1234"));
    ASSERT_TRUE(disc.Insert());
    ResourceTree* textures = Textures();
    // With loading disabled, Load returns false without any disc read and without marking the
    // resource as failed.
    textures->SetFlags(ResourceTree::LoadingDisabled);
    ResourceHandle wall = textures->Add("wall");
    const std::uint32_t reads = DVDGetReadCount();
    EXPECT_FALSE(wall->Load(nullptr));
    EXPECT_EQ(DVDGetReadCount(), reads);
    EXPECT_FALSE(wall->m_Flags.TestFlag(Resource::LoadFailed));
}

TEST_F(ResourceTest, DynamicResourcesAreUsedAsTheyAreAndListedAfterTheIndex)
{
    ResourceTree* textures = Textures();
    // Added in reverse order; Enum lists indexed resources by name, a before b, then the dynamic
    // ones in creation order.
    ResourceHandle b = textures->Add("b"), a = textures->Add("a");
    // An unnamed dynamic resource is called "Dynamic"; locking it returns itself, and only a
    // dynamic resource gives a non-const pointer.
    ResourceHandle first = textures->NewDynamic(nullptr), second = textures->NewDynamic("page");
    EXPECT_STREQ(first->m_pszName, "Dynamic");
    EXPECT_EQ(first->Lock(), first.m_pResource);
    EXPECT_EQ(NonConstResourcePtr<RawResource>(first).Get(), first.m_pResource);
    EXPECT_FALSE(NonConstResourcePtr<RawResource>(a));
    std::vector<std::string> seen;
    // Enum returns false when every callback returned false.
    EXPECT_FALSE(textures->Enum(Collect, &seen));
    EXPECT_EQ(seen, (std::vector<std::string>{"a.s3t", "b.s3t", "Dynamic", "page"}));
    seen.clear();
    EXPECT_TRUE(textures->Enum(StopAtOnce, &seen));
    EXPECT_EQ(seen, (std::vector<std::string>{"a.s3t"}));
    seen.clear();
    EXPECT_FALSE(G_ResourceDirectory.TypeEnum(CLASS_ANY, Collect, &seen)); // every tree of every class
    // Only the texture tree exists in this test, so the four are its own.
    EXPECT_EQ(seen.size(), 4u);
    EXPECT_EQ(G_ResourceDirectory.Stats(8002).m_nResourcesReferenced, 4);
    // Dropping the only handle of a dynamic resource lowers the referenced count.
    second = ResourceHandle();
    EXPECT_EQ(G_ResourceDirectory.Stats(8002).m_nResourcesReferenced, 3);
}

TEST_F(ResourceTest, TheTickDiscardsTheLeastRecentlyUsedOverTheBudget)
{
    // Each file holds 40 image bytes, so four loaded textures use 160.
    for (const char* name : {"a", "b", "c", "d"})
        disc.File(std::string("Graphics/Textures/GC/") + name + ".s3t", S3t(std::string(40, *name)));
    ASSERT_TRUE(disc.Insert());
    ResourceTree* textures = Textures();
    ResourceHandle a = textures->Add("a"), b = textures->Add("b"), c = textures->Add("c"), d = textures->Add("d");
    // a is locked again last, which moves it off the least recently used end and leaves b there.
    for (ResourceHandle* h : {&a, &b, &c, &d, &a})
        ASSERT_NE((*h)->Lock(), nullptr);
    ResourceHandle page = textures->NewDynamic("page");
    ResourceTypeStats& stats = G_ResourceDirectory.Stats(8002);
    EXPECT_EQ(stats.m_dwMemoryUsed, 160u);
    // With 90 allowed, the tick discards from the least recently used end until use fits: dropping
    // b gives 120, dropping c gives 80.
    stats.m_dwMemoryAllowed = 90;
    G_ResourceDirectory.Tick();
    // b and c were used least recently; a, locked again last, stays with d.
    EXPECT_EQ(stats.m_dwMemoryUsed, 80u);
    EXPECT_FALSE(b->m_Flags.TestFlag(Resource::Loaded));
    EXPECT_FALSE(c->m_Flags.TestFlag(Resource::Loaded));
    EXPECT_TRUE(a->m_Flags.TestFlag(Resource::Loaded));
    EXPECT_TRUE(d->m_Flags.TestFlag(Resource::Loaded));
    EXPECT_TRUE(Logged("Discarding Texture 'b.s3t'"));
    // A zero budget discards every loaded resource that is not dynamic.
    stats.m_dwMemoryAllowed = 0;
    G_ResourceDirectory.Tick();
    EXPECT_EQ(stats.m_dwMemoryUsed, 0u);
    EXPECT_EQ(stats.m_nResourcesLoaded, 0);
    EXPECT_EQ(page->Lock(), page.m_pResource); // dynamic resources are never discarded
    stats.m_dwMemoryUsed = 100; // over budget with an empty list: nothing happens
    G_ResourceDirectory.Tick();
    // The faked use is set back to the real zero.
    stats.m_dwMemoryUsed = 0;
    // A discarded resource loads again on its next lock.
    ASSERT_NE(b->Lock(), nullptr);
    EXPECT_EQ(DataOf(b), std::string(40, 'b'));
}

TEST_F(ResourceTest, HandlesAreStoredAsNames)
{
    ResourceTree* textures = Textures();
    ResourceHandle wall = textures->Add("wall"), none;
    // Headerless, so the bytes are only the two stored handles.
    const Bytes bytes = WriteArchive(Archive::Headerless, 0, nullptr, [&](Archive& ar) {
        none.Serialize(ar, textures);
        wall.Serialize(ar, textures);
    });
    // The null handle takes five bytes, 1 then four zeros, and the named one 4 + 9.
    ASSERT_EQ(bytes.size(), 5u + 4u + 9u);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 5), (Bytes{1, 0, 0, 0, 0}));

    MemoryReader reader(bytes);
    ASSERT_TRUE(reader.Open(Archive::Headerless, 0, nullptr));
    // readNone starts as a copy of wall, so reading the null handle is seen to clear an existing
    // reference.
    ResourceHandle readNone = wall, readWall;
    readNone.Serialize(*reader, textures);
    readWall.Serialize(*reader, textures);
    EXPECT_TRUE(readNone.IsNull());
    // Reading the name back finds the resource already in the tree instead of making another.
    EXPECT_EQ(readWall.m_pResource, wall.m_pResource);
    EXPECT_FALSE(reader->IsFailed());
}

TEST_F(ResourceTest, AHandleOfAClassWithoutATreeIsReadAsNull)
{
    Textures();
    // Added through the directory by class ID, not through a tree.
    ResourceHandle wall = G_ResourceDirectory.Add(8002, "wall");
    const Bytes bytes = WriteArchive(Archive::Headerless, 0, nullptr, [&](Archive& ar) {
        wall.Serialize(ar, nullptr);
        // A marker after the handle shows whether the reader stayed in step.
        u32 after = 0x12345678;
        ar.Serialize(after);
    });
    // None of these classes has a tree here: 8010 and 8011 are read past to a null handle, while
    // 8020 and 8000 fail the reader, so the marker reads as zero.
    for (const u32 classID : {8010u, 8011u, 8020u, 8000u})
    {
        MemoryReader reader(bytes);
        ASSERT_TRUE(reader.Open(Archive::Headerless, 0, nullptr));
        ResourceHandle h = wall;
        h.SerializeInClassTree(*reader, classID);
        EXPECT_TRUE(h.IsNull()) << classID;
        const bool refused = classID == 8020 || classID == 8000;
        EXPECT_EQ(reader->IsFailed(), refused) << classID;
        u32 after = 0;
        reader->Serialize(after);
        EXPECT_EQ(after, refused ? 0u : 0x12345678u) << classID;
    }
    EXPECT_TRUE(dialogs.Saw("Resource handle of an unknown resource class"));
}

// Models stand for any class with private trees: their own class lies above resources, so here
// they are raw resources that keep the bytes of their files.
const RawResource::Kind kRawModel = {
    {8005, "GeometryModel", nullptr, sizeof(RawResource), CLASSOF(Resource), nullptr, nullptr, nullptr},
    RawResource::FORM_CHUNK, ArchiveMagic("gm_e"), ArchiveMagic("gm_g"), GeometryModelVersions};

TEST_F(ResourceTest, DeletingATreeKeepsResourcesThatAreStillReferenced)
{
    // Installs a maker for class 8005 for this test only; the previous one is put back at the end.
    const Resource::Maker previous = Resource::InstallMaker(8005, [] { return static_cast<Resource*>(new RawResource(kRawModel)); });
    disc.File("Graphics/Entities/Projects/Meshes/hero/run.gm", Chunk(ArchiveMagic("gm_g"), 6, "run"));
    ASSERT_TRUE(disc.Insert());
    // The class tree comes first; the private tree below it is a distinct tree.
    ResourceTree* typed = G_ResourceDirectory.NewResourceTree(8005, DataPaths::szMeshResourceRelativePath, 0x800);
    ResourceTree* hero = G_ResourceDirectory.NewResourceTree(8005, "Graphics\\Entities\\Projects\\Meshes\\Hero",
                                                             ResourceTree::Private | 0x0C);
    ASSERT_NE(hero, nullptr);
    EXPECT_NE(hero, typed);
    ResourceHandle run = hero->Add("run.gm");
    hero->Add("walk.gm"); // released at once, so gone again
    ASSERT_NE(run->Lock(), nullptr);
    // Deleting a tree while one of its resources still has a handle logs a warning and detaches
    // the resource, which stays loaded and usable.
    G_ResourceDirectory.DeleteResourceTree(hero);
    EXPECT_TRUE(Logged("Warning: Resource run.gm destructing but still referenced (1) !"));
    EXPECT_EQ(run->GetResourceTree(), nullptr);
    EXPECT_EQ(run->Lock(), run.m_pResource); // still loaded, still usable
    EXPECT_EQ(DataOf(run), "run");
    run = ResourceHandle(); // the last handle ends it
    EXPECT_EQ(G_ResourceDirectory.Stats(8005).m_nResourcesLoaded, 0);
    EXPECT_EQ(G_ResourceDirectory.Stats(8005).m_dwMemoryUsed, 0u);
    // A second delete of the same tree brings a dialog, since the directory no longer holds it.
    G_ResourceDirectory.DeleteResourceTree(hero);
    EXPECT_TRUE(dialogs.Saw("Hey, you tried to delete a ResourceTree that wasn't in the ResourceDirectory!"));
    Resource::InstallMaker(8005, previous);
}

TEST_F(ResourceTest, APrivateTreeMustLieBelowAClassTreeWithACommonRoot)
{
    // The class tree of 8005 is made first so private trees of that class have one to lie below.
    G_ResourceDirectory.NewResourceTree(8005, "Graphics\\Entities\\Projects\\Meshes", 0x800);
    Materials();
    // Refused: the folder is not below the class tree's folder.
    EXPECT_EQ(G_ResourceDirectory.NewResourceTree(8005, "Graphics\\Other", ResourceTree::Private), nullptr);
    EXPECT_EQ(G_ResourceDirectory.NewResourceTree(8003, "Graphics\\Materials\\x", ResourceTree::Private), nullptr);
    EXPECT_EQ(G_ResourceDirectory.NewResourceTree(8003, "Graphics\\Materials", 0), nullptr); // one typed tree a class
    EXPECT_EQ(G_ResourceDirectory.NewResourceTree(8017, "x", 0), nullptr);
    // A private tree of the same folder, ignoring letter case, is the same tree.
    ResourceTree* hero = G_ResourceDirectory.NewResourceTree(8005, "Graphics\\Entities\\Projects\\Meshes\\Hero",
                                                             ResourceTree::Private);
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ(G_ResourceDirectory.NewResourceTree(8005, "graphics\\entities\\projects\\meshes\\HERO",
                                                  ResourceTree::Private),
              hero);
}

TEST_F(ResourceTest, TerminateListsResourcesStillReferencedAndKeepsTheirTree)
{
    // The handle is still held when Terminate runs, so the texture is listed with its count and
    // the tree cleanup is skipped, logged once for all trees.
    ResourceHandle wall = Textures()->Add("wall");
    Materials();
    G_ResourceDirectory.Terminate();
    EXPECT_TRUE(Logged("Unreleased resources!  List follows:"));
    EXPECT_TRUE(Logged("Texture 'wall.s3t' (1)"));
    EXPECT_EQ(CountLogged("Skipping tree cleanup for REDAVUZAZ nice exit..."), 1);
    wall = ResourceHandle(); // its tree is still there to leave
    // Starting the directory again lets the fixture's TearDown terminate it as usual.
    G_ResourceDirectory.Init();
}
