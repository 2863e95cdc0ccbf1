/*
 * Reads a resource pack. Open checks the RSRC chunk, reads the chain of root records, and walks
 * every root's directory once, so a damaged pack is refused before any use; only then does it open
 * a separate stream for payloads. A directory is enumerated with BeginFileEnumeration followed by
 * repeated NextFile calls. Names are front-coded against the previous stem, and extensions are
 * indices into the extensions read so far in that directory, with each new extension written
 * inline. m_bBad latches any damage, so enumeration stops and CheckDirectories fails.
 */
#include "Common/resource/ResourceFile.h"

#include <cstdio>

#include <algorithm>
#include <cstring>

#include "Common/base/ArchiveVersions.h"
#include "Common/base/GeneralLog.h"
#include "Common/base/Diagnostics.h"
#include "Common/base/FileArchiveStream.h"
#include "Common/base/FileIO.h"

namespace
{
// An entry starts with its drop count, and 0xFF ends the directory. The byte that ends the stem is
// 0x80 for no extension, or 0x81 plus i for extension i.
constexpr u8 kEndOfDirectory = 0xFF;
constexpr u8 kNoExtension = 0x80;
constexpr u8 kFirstExtension = 0x81;
constexpr u32 kMaxRoots = 0x10000; // a root's number is 16 bits of its ID

char* CopyText(const char* text, int length)
{
    // Gives null when the allocation fails, and every caller treats that as a failure.
    char* copy = static_cast<char*>(S_Mem::Alloc(unsigned(length) + 1, false));
    if (copy)
    {
        S_Mem::Copy(copy, text, unsigned(length));
        copy[length] = 0;
    }
    return copy;
}
}

ResourceFile::ResourceFile()
    : m_pArchiveStream(nullptr), m_Flags(0), m_nCurNameLength(0), m_dwFileSize(0), m_acName{}, m_acStem{},
      m_bBad(false)
{
}

ResourceFile::~ResourceFile()
{
    Close();
}

void ResourceFile::FreeExtensions()
{
    for (int i = 0; i < m_apszExt.Count(); ++i)
        S_Mem::Free(m_apszExt[i]);
    m_apszExt.Clear();
}

bool ResourceFile::Open(const char* pszFileName)
{
    if (!VEK_ASSERT(not IsOpen()))
        return false;
    std::snprintf(m_acName, sizeof m_acName, "%s", pszFileName);
    m_dwFileSize = u32(FileSize(pszFileName));
    if (!m_Archive.Open(pszFileName, Archive::GameFormat | Archive::ResourceArchive, ArchiveMagic("RSRC"),
                        ResourceFileVersions))
        return false;
    m_Archive.Serialize(m_Flags.m_dwFlags);
    // A pack cut short is longer by its header than the file: payloads are checked only where they
    // start, so one cut inside would otherwise pass.
    if (m_Archive.ChunkEnd() > m_dwFileSize || !ReadRoots() || !CheckDirectories())
    {
        Common::M_Log << "Resource file " << pszFileName << " is damaged" << endl;
        ErrorDialog("Damaged resource file", __FILE__, __LINE__);
        Close();
        return false;
    }
    m_pArchiveStream = new FileArchiveStream(pszFileName, false, Archive::FileBlockSize);
    if (m_pArchiveStream && m_pArchiveStream->IsValid())
        return true;
    Close();
    return false;
}

void ResourceFile::Close()
{
    m_Archive.Close(true);
    delete m_pArchiveStream;
    m_pArchiveStream = nullptr;
    m_apRootDesc.Clear();
    FreeExtensions();
}

// The chain of root records: each names its folder, and its directory follows its name. Every
// record lies after the one before, inside the file, so the chain ends.
bool ResourceFile::ReadRoots()
{
    for (;;)
    {
        // The record's own offset, so that dwNext must move strictly forward; this is what ends
        // the chain.
        const u32 dwRecord = m_Archive.m_dwBytesSoFar;
        u32 dwNext = 0;
        u16 wLength = 0;
        m_Archive.Serialize(dwNext);
        if (m_Archive.IsFailed())
            return false;
        if (dwNext == 0)
            return true;
        m_Archive.Serialize(wLength);
        // wLength counts the terminating zero and is at most kMaxPath, so the name fits in acRoot.
        if (dwNext <= dwRecord || dwNext >= m_dwFileSize || wLength == 0 || wLength > kMaxPath ||
            u32(m_apRootDesc.Count()) >= kMaxRoots)
            return false;
        char acRoot[kMaxPath];
        m_Archive.Read(acRoot, 1, wLength);
        // The zero must be the last byte and the only one. With wLength 5, the first four bytes
        // must be nonzero and the fifth must be zero.
        if (m_Archive.IsFailed() || strnlen(acRoot, wLength) != size_t(wLength) - 1 || !m_apRootDesc.Resize(NumRoots() + 1))
            return false;
        ResourceFileRootDesc* pDesc = new ResourceFileRootDesc;
        m_apRootDesc[NumRoots() - 1] = pDesc;
        if (!pDesc || !(pDesc->m_pszRoot = CopyText(acRoot, wLength - 1)))
            return false;
        // The root's directory starts right after its name.
        pDesc->m_dwTrieOffset = m_Archive.m_dwBytesSoFar;
        if (!m_Archive.Seek(dwNext))
            return false;
    }
}

bool ResourceFile::CheckDirectories()
{
    char acName[kMaxPath];
    u32 dwLocation = 0, dwSize = 0;
    for (int i = 0; i < NumRoots(); ++i)
    {
        if (!BeginFileEnumeration(i))
            return false;
        // Entries are read only to check them; their values are thrown away.
        while (NextFile(acName, dwLocation, dwSize))
        {
        }
        if (m_bBad)
            return false;
    }
    return true;
}

bool ResourceFile::BeginFileEnumeration(int iRoot)
{
    if (iRoot < 0 || iRoot >= NumRoots())
        return false;
    m_nCurNameLength = 0;
    // Each directory starts with an empty stem and no known extensions, because extension indices
    // count only within one directory.
    m_bBad = false;
    FreeExtensions();
    return m_Archive.Seek(m_apRootDesc[iRoot]->m_dwTrieOffset);
}

bool ResourceFile::Bad()
{
    // Returns false so that it ends NextFile like the end marker does, while m_bBad tells damage
    // apart from the end.
    m_bBad = true;
    return false;
}

bool ResourceFile::NextFile(char* pszName, u32& dwLocation, u32& dwSize)
{
    if (!VEK_ASSERT(m_Archive.m_pStream) || m_bBad)
        return false;
    u8 cDrop = 0;
    m_Archive.Serialize(cDrop);
    if (m_Archive.IsFailed())
        return Bad();
    if (cDrop == kEndOfDirectory)
        return false;
    // A drop can shorten only the current stem. From "abc", a drop of 1 followed by "d" gives
    // "abd".
    if (cDrop > m_nCurNameLength)
        return Bad();
    m_nCurNameLength -= cDrop;
    u8 c = 0;
    // Appends bytes until a zero, a byte of 0x80 or more, or a stem of kMaxName.
    for (m_Archive.Serialize(c); c && c < kNoExtension && m_nCurNameLength < kMaxName; m_Archive.Serialize(c))
        m_acStem[m_nCurNameLength++] = char(c);
    if (c < kNoExtension || m_Archive.IsFailed())
        return Bad(); // a zero in the name, or a stem too long
    S_Mem::Copy(pszName, m_acStem, unsigned(m_nCurNameLength));
    pszName[m_nCurNameLength] = 0;
    if (c != kNoExtension && !AppendExtension(pszName, c - kFirstExtension))
        return Bad();
    m_Archive.Serialize(dwLocation);
    m_Archive.Serialize(dwSize);
    // In a compressed pack only the location is checked. Otherwise the whole payload must fit, and
    // the sum is taken in u64 so that it cannot wrap.
    const u64 dwEnd = u64(dwLocation) + (IsCompressed() ? 0 : dwSize);
    if (m_Archive.IsFailed() || dwEnd > m_dwFileSize)
        return Bad();
    return true;
}

// Writes "." and extension i after the stem; i one past the known ones is a new extension
// that follows in the directory.
bool ResourceFile::AppendExtension(char* pszName, int iExt)
{
    // An index more than one past the known extensions is damage.
    if (iExt > m_apszExt.Count())
        return false;
    if (iExt == m_apszExt.Count() && !ReadExtension())
        return false;
    const char* pszExt = m_apszExt[iExt];
    const int nLength = int(std::strlen(pszExt));
    // The stem, the dot and the extension together must fit in kMaxName: a 60-byte stem with a
    // 3-byte extension needs 64.
    if (m_nCurNameLength + 1 + nLength > kMaxName)
        return false;
    pszName[m_nCurNameLength] = '.';
    // Copies the terminating zero as well.
    S_Mem::Copy(pszName + m_nCurNameLength + 1, pszExt, unsigned(nLength) + 1);
    return true;
}

// A new extension: bytes below 0x80, the last with bit 7 set.
bool ResourceFile::ReadExtension()
{
    char acExt[kMaxPath];
    int nLength = 0;
    u8 c = 0;
    do
    {
        m_Archive.Serialize(c);
        acExt[nLength++] = char(c & 0x7F);
    } while (!(c & 0x80) && nLength < kMaxName && !m_Archive.IsFailed());
    // A zero inside the extension is refused, as it is in stems.
    if (!(c & 0x80) || m_Archive.IsFailed() || !std::all_of(acExt, acExt + nLength, [](char e) { return e != 0; }))
        return false;
    char* pszExt = CopyText(acExt, nLength);
    if (!pszExt || !m_apszExt.Resize(m_apszExt.Count() + 1))
    {
        S_Mem::Free(pszExt);
        return false;
    }
    m_apszExt[m_apszExt.Count() - 1] = pszExt;
    return true;
}
