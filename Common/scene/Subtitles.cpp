/*
 * Subtitle storage: the display switch and next-chunk hook, chunk lengths, freeing of owned
 * arrays, and lookup of a scene's subtitle plug-in.
 */
#include "Common/scene/Subtitles.h"

bool Subtitles::sm_bShowSubtitles = false;
Subtitles::NextChunkHook Subtitles::sm_pfnMoveToNextSubtitle = nullptr;

u16 SubtitleGroup::ChunkLength(u8 i) const
{
    if (i >= m_nChunks || !m_pEnds)
        return 0;
    // With ends {10, 25}, chunk 1 holds 15 characters.
    return u16(m_pEnds[i] - (i == 0 ? 0 : m_pEnds[i - 1]));
}

Subtitles::~Subtitles()
{
    delete[] m_pText;
    delete[] m_pSubtitleGroup;
}

Subtitles* CurSubtitles(Handle<Scene> hScene)
{
    if (hScene.IsNull() || !hScene->m_pExtras)
        return nullptr;
    // Another type in slot 7 gives null.
    return dynamic_cast<Subtitles*>(hScene->m_pExtras[Subtitles::kSlot]);
}
