#include "Common/ui/SubtitleBox.h"

VEK_DEFINE_CLASS(SubtitleBox, ScreenItem, 5007, "Subtitle Box")

Handle<SubtitleBox> GpSubtitleBox;

void SubtitleBox::Init()
{
    GpSubtitleBox.SetHandle(CreateObject());
}

void SubtitleBox::Shutdown()
{
    if (GpSubtitleBox.IsValid())
        GpSubtitleBox->Destroy();
    GpSubtitleBox.SetHandle(nullptr);
}
