#pragma once
// Subtitles: the subtitle plug-in of every scene (slot 7). It holds the scene's subtitle text, one
// group per spoken line, each group cut into chunks shown one after another. It stores nothing
// with the level. It lives with the scene's plug-in table because the table creates it; the
// subtitle box that shows the chunks sits in the interface above the scene.

#include "Common/scene/SceneExtra.h"

// The chunks of one spoken line: where each chunk's text ends.
class SubtitleGroup
{
public:
    SubtitleGroup() : m_pEnds(nullptr), m_nChunks(0) {}
    ~SubtitleGroup() { delete[] m_pEnds; }
    SubtitleGroup(const SubtitleGroup&) = delete;
    SubtitleGroup& operator=(const SubtitleGroup&) = delete;

    // Characters in chunk i: its end less the previous chunk's end (0 for the first); 0 for a
    // chunk the group does not have.
    u16 ChunkLength(u8 i) const;

    u16* m_pEnds;  // owned; one end offset per chunk
    u8 m_nChunks;
};

class Subtitles : public SceneExtra
{
public:
    static constexpr int kSlot = 7;

    explicit Subtitles(Handle<Scene> hScene) : SceneExtra(hScene), m_pText(nullptr), m_pSubtitleGroup(nullptr), m_nGroups(0) {}
    // Frees the text and the groups.
    ~Subtitles() override;

    char* m_pText;                    // owned subtitle text
    SubtitleGroup* m_pSubtitleGroup;  // owned array of m_nGroups
    u32 m_nGroups;

    // Set by the menu's subtitle option; off at start-up.
    static bool sm_bShowSubtitles;

    // Shows the next chunk of the scene's current subtitle; an animation's "Text Advance" event
    // calls it. The interface, which holds the subtitle box, installs it at start-up; until then
    // the event does nothing.
    typedef void (*NextChunkHook)(Handle<Scene> hScene);
    static NextChunkHook sm_pfnMoveToNextSubtitle;
};

// The subtitles of a scene (its slot 7), or null.
Subtitles* CurSubtitles(Handle<Scene> hScene);
