#pragma once
// Helpers of the resource tests: the disc over a scratch folder with the resource directory
// started on it, a record of the log lines, packs made by the pack builder, and chunk bytes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "Common/base/ArchiveVersions.h"
#include "Common/resource/ResourceSystem.h"
#include "GameCube/GCFileSystem.h"
#include "tests/Common/base/ArchiveTestSupport.h"
#include "tests/Common/resource/RawResource.h"
#include "tests/support/DiscFolder.h"
#include "tests/support/TestPaths.h"

// The disc file system that also keeps every log line (the worker thread logs too).
class LogRecordingFileSystem : public GCFileSystem
{
public:
    FSRESULT LogOutput(const char* text) override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_lines.push_back(text);
        return FS_OK;
    }
    std::vector<std::string> Lines()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_lines;
    }

private:
    std::mutex m_lock;
    std::vector<std::string> m_lines;
};

inline std::string S3t(const std::string& image)
{
    std::string bytes(16, '\0');
    const u32 size = u32(image.size() + 16);
    for (int i = 0; i < 4; ++i)
        bytes[size_t(i)] = char(size >> (8 * i));
    return bytes + image;
}

// A chunk of the given magic and version holding body.
inline std::string Chunk(u32 magic, u16 version, const std::string& body)
{
    const u16 versions[] = {version, 0};
    const Bytes bytes =
        WriteArchive(0, magic, versions, [&](Archive& ar) { ar.Write(body.data(), 1, u32(body.size())); });
    return std::string(bytes.begin(), bytes.end());
}

// Textures and materials stand for any class whose files the resource system carries: their own
// classes are the renderer's, so here they are raw resources that keep the bytes of their files.
inline const RawResource::Kind kRawTexture = {
    {8002, "Texture", nullptr, sizeof(RawResource), CLASSOF(Resource), nullptr, nullptr, nullptr},
    RawResource::FORM_TEXTURE, 0, 0, nullptr};
inline const RawResource::Kind kRawMaterial = {
    {8003, "Material", "Material", sizeof(RawResource), CLASSOF(Resource), nullptr, nullptr, nullptr},
    RawResource::FORM_CHUNK, ArchiveMagic("MATL"), 0, MaterialVersions};

struct ResourceTest : testing::Test
{
    DiscFolder disc;
    LogRecordingFileSystem* fs = nullptr;
    DialogRecorder dialogs;
    Resource::Maker previousTextureMaker = nullptr;
    Resource::Maker previousMaterialMaker = nullptr;

    void SetUp() override
    {
        fs = new LogRecordingFileSystem;
        ASSERT_EQ(FileIO::Init(fs), FS_OK);
        G_ResourceDirectory.Init();
        G_ResourceDirectory.SetRoot("");
        previousTextureMaker = Resource::InstallMaker(8002, [] { return static_cast<Resource*>(new RawResource(kRawTexture)); });
        previousMaterialMaker = Resource::InstallMaker(8003, [] { return static_cast<Resource*>(new RawResource(kRawMaterial)); });
    }
    void TearDown() override
    {
        G_ResourceDirectory.Terminate();
        Resource::InstallMaker(8002, previousTextureMaker);
        Resource::InstallMaker(8003, previousMaterialMaker);
        FileIO::Cleanup();
    }

    ResourceTree* Textures()
    {
        ResourceTree* tree = G_ResourceDirectory.NewResourceTree(8002, "Graphics\\Textures\\GC", 0x418);
        tree->SetExtension("s3t");
        return tree;
    }
    ResourceTree* Materials() { return G_ResourceDirectory.NewResourceTree(8003, "Graphics\\Materials", 0x28); }

    bool Logged(const std::string& line)
    {
        const std::vector<std::string> lines = fs->Lines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    int CountLogged(const std::string& line)
    {
        const std::vector<std::string> lines = fs->Lines();
        return int(std::count(lines.begin(), lines.end(), line));
    }

    // Runs the pack builder of this build; true when it succeeded.
    bool BuildPack(const std::string& args)
    {
        const std::string command = (BuildFolder() / "tools" / "packbuilder").string() + " " + args + " 2>/dev/null";
        return std::system(command.c_str()) == 0;
    }
    std::string OnDisc(const std::string& path) const { return (disc.Root() / path).string(); }
};

inline std::string DataOf(const ResourceHandle& h)
{
    const RawResource* raw = static_cast<const RawResource*>(h.m_pResource);
    return raw && raw->Data() ? std::string(reinterpret_cast<const char*>(raw->Data()), raw->DataSize()) : "";
}
