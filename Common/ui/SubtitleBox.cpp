/*
 * Creates and tears down the global subtitle box and hooks the subtitle step into the scenes'
 * subtitle callback. Each step takes the next chunk of the current group, breaks it into the box's
 * lines and refits the box to them. Shutdown unhooks the step first and only then destroys and
 * releases the box.
 */
#include "Common/ui/SubtitleBox.h"

#include "Common/base/Diagnostics.h"
#include "Common/render/Transformer.h"
#include "Common/scene/Subtitles.h"
#include "Common/ui/UIClassIDs.h"

VEK_DEFINE_CLASS(SubtitleBox, MenuTitleBox, CLASS_SUBTITLE_BOX, "Subtitle Box")

Handle<SubtitleBox> GpSubtitleBox;
u16 SpeechWrapper::m_iGroupID = SpeechWrapper::kNoGroup;
u8 SpeechWrapper::m_iChunkId = 0;

void SubtitleBox::Init()
{
    GpSubtitleBox.SetHandle(CreateObject());
    Subtitles::sm_pfnMoveToNextSubtitle = &SpeechWrapper::MoveToNextSubtitle;
}

void SubtitleBox::Shutdown()
{
    Subtitles::sm_pfnMoveToNextSubtitle = nullptr;
    if (GpSubtitleBox.IsValid())
        GpSubtitleBox->Destroy();
    GpSubtitleBox.SetHandle(nullptr);
}

void SubtitleBox::ResizeBox()
{
    // Half the box's height; 18n + 12 is always even, so halving loses nothing. For example, two
    // lines give (36 + 12) / 2 = 24, which makes a box 48 pixels tall.
    const int h = (18 * m_Lines.m_nLines + 12) / 2;
    const int w = Transformer::viewWidth / 2;
    // The box is centred horizontally with its centre h above the view's bottom, so its lower edge
    // sits on the bottom.
    m_vPos = Vector3(0.5f * f32(Transformer::viewWidth), f32(Transformer::viewHeight - h), 0.1f);
    const Vector2 corners[4] = {Vector2(f32(-w), f32(-h)), Vector2(f32(-w), f32(h)), Vector2(f32(w), f32(-h)),
                                Vector2(f32(w), f32(h))};
    Position(corners);
    // This reads corner 0, the top-left offset (-w, -h), from m_avTarget, so Position must already
    // have stored the corners.
    m_vTextPos = Vector2(m_vPos.x + m_avTarget[0].x + 10.0f, m_vPos.y + m_avTarget[0].y + 16.0f);
}

void SpeechWrapper::MoveToNextSubtitle(Handle<Scene> scene)
{
    const Subtitles* subtitles = CurSubtitles(scene);
    if (!subtitles || !subtitles->m_pSubtitleGroup)
    {
        AssertDialog("m_pSubtitleGroup", __FILE__, __LINE__);
        return;
    }
    // A group index past the table's count is treated like no group and does nothing, without a
    // report.
    if (m_iGroupID == kNoGroup || m_iGroupID >= subtitles->m_nGroups)
        return;
    const SubtitleGroup& group = subtitles->m_pSubtitleGroup[m_iGroupID];
    if (m_iChunkId >= group.m_nChunks || !group.m_pEnds)
    {
        AssertDialog("m_iChunkId < SG.NumChunks()", __FILE__, __LINE__);
        return;
    }
    // Each group counts its chunks' ends from its own start.
    const int start = m_iChunkId == 0 ? 0 : group.m_pEnds[m_iChunkId - 1];
    const int length = group.ChunkLength(m_iChunkId);
    // The counter advances even without a box, so the chunks stay in step with the events.
    ++m_iChunkId;
    if (GpSubtitleBox.IsNull())
        return;
    GpSubtitleBox->m_Lines.MoveToNextLine(length, start);
    GpSubtitleBox->ResizeBox();
}
