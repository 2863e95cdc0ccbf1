#pragma once
// Subtitles on screen: the one title box across the bottom of the screen in which a spoken
// line's chunks appear, and SpeechWrapper, which steps through the chunks of the current line of
// the scene's subtitles (Common/scene/Subtitles.h) as the animations' "Text Advance" events come.
// Nothing loads subtitle text yet, so no line is ever current and the box is never shown.

#include "Common/scene/Scene.h"
#include "Common/ui/MenuTitleBox.h"

class SubtitleBox : public MenuTitleBox
{
    VEK_DECLARE_CLASS(SubtitleBox)

public:
    // Makes the box (replacing any earlier one) and installs the subtitle step for the scenes'
    // animation events.
    static void Init();
    // Destroys the box, lets it go and takes the subtitle step back.
    static void Shutdown();

    // Fits the box to its lines: the viewport's full width, 18 pixels a line and 12 more, its
    // lower edge on the bottom of the viewport; the first line 10 pixels in and 16 down.
    void ResizeBox();
};

extern Handle<SubtitleBox> GpSubtitleBox;

class SpeechWrapper
{
public:
    static constexpr u16 kNoGroup = 0xFFFF;

    // Lays the next chunk of the current group of the scene's subtitles out in the box. Nothing
    // without a current group; a scene without groups, or a chunk past the group's last, is
    // reported and changes nothing.
    static void MoveToNextSubtitle(Handle<Scene> scene);

    static u16 m_iGroupID; // the current group; kNoGroup for none
    static u8 m_iChunkId;  // the next chunk of that group
};
