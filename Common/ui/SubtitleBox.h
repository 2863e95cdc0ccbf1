#pragma once
// The one box across the bottom of the screen in which subtitles appear. For now it draws
// nothing: its title-box layout comes with the user interface.

#include "Common/ui/ScreenItem.h"

class SubtitleBox : public ScreenItem
{
    VEK_DECLARE_CLASS(SubtitleBox)

public:
    // Makes the box (replacing any earlier one).
    static void Init();
    // Destroys the box and lets it go.
    static void Shutdown();
};

extern Handle<SubtitleBox> GpSubtitleBox;
