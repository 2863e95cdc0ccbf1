#pragma once
// LightMapPageArray: a scene's light-map pages (plug-in slot 9 of every scene). Pages appear
// while the level's faces are read, are uploaded when the level has been read and are published
// in G_LightMapManager before each frame is drawn.

#include "Common/base/Types.h"
#include "Common/scene/SceneExtra.h"

class LightMapPage;

class LightMapPageArray : public SceneExtra
{
public:
    static constexpr int kSlot = 9;
    // Pages a level may use: a record naming a page beyond them is refused rather than making
    // up to 48 MB of pages for one face.
    static constexpr int kMaxPages = 64;

    // The page array of a scene (its slot 9), or null.
    static LightMapPageArray* Of(Handle<Scene> hScene);

    explicit LightMapPageArray(Handle<Scene> hScene);
    // Destroys the pages from last to first.
    ~LightMapPageArray() override;

    // Nothing: the pages are filled by the faces' records.
    void Serialize(Archive&) override {}
    // After loading: every page's texture is uploaded.
    void Fixup(bool loading) override;
    // Makes this array the current pages.
    void PreRender() override;

    // Grows the array to at least count pages; false when a page cannot be made.
    bool Grow(int count);
    int Count() const { return m_nPages; }
    LightMapPage* Page(int i) const { return i >= 0 && i < m_nPages ? m_ppPages[i] : nullptr; }

private:
    LightMapPage** m_ppPages;
    int m_nPages;
};
