// The arena's path network: waypoints on the floor of both rooms, joined through the doorway, for
// the AI's path searches (SampleLevel.h).

#include "Common/ai/Waypoint.h"
#include "Common/scene/Scene.h"
#include "tools/sampledata/SampleLevel.h"

namespace
{
// A new waypoint of the network in the room; null when memory runs out.
Handle<Waypoint> Place(SampleLevel::Builder& level, int i)
{
    using namespace SampleLevel::Waypoints;
    Handle<Waypoint> w;
    w = BaseObject::Create(CLASS_WAYPOINT);
    if (w.IsNull())
        return w;
    SampleLevel::SetIdentity(*w, kTag, u32(i));
    w->SetPosition(kPositions[i]);
    w->m_fRadius = kRadius;
    w->m_vNormal = Vector3(0.0f, 0.0f, 1.0f);
    w->m_nGroupIndex = 0;
    w->AddToScene(level.m_hScene, i < kFirstRoom1 ? 0 : 1);
    return w;
}
}

void SampleLevel::AddWaypoints(Builder& level)
{
    using namespace Waypoints;
    Handle<Waypoint> w[kCount];
    for (int i = 0; i < kCount; ++i)
        if ((w[i] = Place(level, i)).IsNull())
            return;
    // Each waypoint's edges: to every neighbour it is linked with, at the distance between them.
    for (int i = 0; i < kCount; ++i)
    {
        int n = 0;
        for (const Link& link : kLinks)
            n += link.a == i || link.b == i;
        if (!w[i]->AllocConnections(n))
            return;
        int k = 0;
        for (const Link& link : kLinks)
        {
            if (link.a != i && link.b != i)
                continue;
            const int other = link.a == i ? link.b : link.a;
            PathConnection& edge = *w[i]->GetConnection(k++);
            edge.Init(w[other]);
            edge.m_fConnectionCost = (kPositions[other] - kPositions[i]).Length();
        }
    }
}
