#pragma once
// A started renderer on a recording back end (a 640 x 480 perspective view from the origin) that
// collects what immediate drawing hands over: the lines and triangles sent from the first pass,
// and the triangles waiting in the alpha cache, each vertex with its position, colour word and
// texture coordinates (meaningful while the enabled material has a texture).

#include <vector>

#include "Common/render/ModelFaceList.h"
#include "Common/render/RasterBackEnd.h"
#include "Common/render/RendererSupport.h"
#include "Common/render/Transformer.h"
#include "tests/support/RecordingRasterBackEnd.h"

class DrawnPrimitives
{
public:
    struct Vertex
    {
        Vector3 pos; // model space from the passes, world space from the alpha cache
        u32 colour;
        Vector2 uv;
    };
    struct Tally
    {
        std::vector<Vertex> lines; // two vertices each
        std::vector<Vertex> tris;  // three vertices each
        int Lines() const { return int(lines.size() / 2); }
        int Tris() const { return int(tris.size() / 3); }
    };

    // Starts the renderer on backEnd; false when it cannot start.
    bool Start(RecordingRasterBackEnd& backEnd)
    {
        m_pBackEnd = &backEnd;
        m_pPrevious = RasterBackEnd::Installed();
        RasterBackEnd::Install(&backEnd);
        if (!RendererSupport::Init(0, 640, 480))
            return false;
        Transformer::SetWindow(0, 0, 640, 480);
        Transformer::SetViewPort(0, 0, 640, 480);
        Transformer::fovX = 1.2f;
        Transformer::nearDist = 1.0f;
        Transformer::farDist = 101.0f;
        Transformer::SetView(nullptr);
        Transformer::SetPerspProjection();
        Transformer::SetModelPos(nullptr, false, false, false);
        Transformer::AlphaCacheClear();
        return true;
    }
    void Stop()
    {
        Transformer::AlphaCacheClear();
        RendererSupport::bScreenMode = false;
        Transformer::renderState = 0;
        Transformer::Terminate();
        RendererSupport::Terminate();
        RasterBackEnd::Install(m_pPrevious);
    }

    // Sends what is pending and takes everything drawn since the last call.
    Tally Collect()
    {
        RendererSupport::Flush();
        Tally t;
        for (const RecordingRasterBackEnd::Sent& s : m_pBackEnd->m_aSent)
        {
            std::vector<Vertex>* into = s.nPrimType == RendererSupport::LineList ? &t.lines
                                        : s.nPrimType == RendererSupport::Tri    ? &t.tris
                                                                                 : nullptr;
            for (size_t i = 0; into && s.nPass == 0 && i + RendererSupport::kModelVertSize <= s.bytes.size();
                 i += RendererSupport::kModelVertSize)
                into->push_back(Of(&s.bytes[i]));
        }
        for (int i = 0; i < Transformer::sm_nDeferredVerts; ++i)
            t.tris.push_back(Of(Transformer::sm_aDeferredVerts[i].m_ab));
        m_pBackEnd->m_aSent.clear();
        Transformer::AlphaCacheClear();
        return t;
    }

private:
    static Vertex Of(const u8* bytes)
    {
        const ModelVertex& v = *reinterpret_cast<const ModelVertex*>(bytes);
        return Vertex{v.pos, v.diffuse, v.tex};
    }

    RecordingRasterBackEnd* m_pBackEnd = nullptr;
    RasterBackEnd* m_pPrevious = nullptr;
};
