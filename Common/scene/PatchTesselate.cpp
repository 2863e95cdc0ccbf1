// Tessellation of a patch into the query grid by forward differencing, with the blend weights of
// the material layers carried across it, and the stitching of patch edges that a renderer uses.
#include <algorithm>

#include "Common/scene/Patch.h"
#include "Common/scene/Scene.h"
#include "Common/scene/TexCoordSet.h"

namespace
{
constexpr int kMatrixFloats = 16;
constexpr int kStepsSkipped[] = {2, 9}; // equal edge counts that need no strip

// out = a * b, 4 x 4 row by row; bTransposed multiplies by b's transpose.
void Multiply4(const f32* a, const f32* b, bool bTransposed, f32* out)
{
    // Entry (r, c) takes row r of a against column c of b, or against row c of b when bTransposed,
    // so no transposed copy is built.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
        {
            f32 sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += a[r * 4 + k] * (bTransposed ? b[c * 4 + k] : b[k * 4 + c]);
            out[r * 4 + c] = sum;
        }
}

// Each edge has its own backwards bit: edge 2 tests PATCH_EDGE_BACKWARDS << 2.
int Direction(const Patch::PatchData* d, int edge)
{
    return (d->m_dwFlags & (Patch::PATCH_EDGE_BACKWARDS << edge)) ? -1 : 1;
}

// Makes parameters rise along the walk: on a backward edge 0.25 reads 0.75, so RenderStrip can
// compare both sides with one less-than.
f32 EdgeParameter(const StoreVert& v, int direction)
{
    return direction < 0 ? 1.0f - v.m_fEdge : v.m_fEdge;
}

// A corner is a pair in Patch::indices, side (0 or 1) then vertex index; three corners, six
// entries, make a triangle.
void AppendCorner(int& at, u32 row, int index)
{
    Patch::indices[at++] = row;
    Patch::indices[at++] = u32(index);
}
}

// Lays one coordinate of the 16 control points out as a 4 x 4 grid g, point k at row k / 4, and
// forms E·Mb·G·Mbᵀ·Eᵀ. WorldFwdDiff steps the result down its rows and WorldFwdDiffCurve along its
// columns.
void Patch::BasisFwdDiffMultiplyBezier3(f32* out, const Vector3* control, int coordinate)
{
    f32 g[kMatrixFloats];
    for (int k = 0; k < 16; ++k)
        g[k] = control[k][coordinate];
    const f32 e[kMatrixFloats] = {0.0f,  0.0f,  0.0f,  1.0f, Es[0], Es[1], Es[2], 0.0f,
                                  Es[3], Es[4], 0.0f,  0.0f, Es[3], 0.0f,  0.0f,  0.0f};
    f32 eb[kMatrixFloats], ebg[kMatrixFloats], ebgb[kMatrixFloats];
    Multiply4(e, Mb, false, eb);
    Multiply4(eb, g, false, ebg);
    Multiply4(ebg, Mb, true, ebgb);
    Multiply4(ebgb, e, true, out);
}

// Blend weights are bilinear in each layer's four corner values: row 0 starts at c[0] and steps
// toward c[1], and as t grows the row ends move toward c[2] and c[3]. Each row's column step is d
// times the gap between its ends; with d = 0.25, five columns and corners 0, 1, 0, 1, every row
// runs 0, 0.25, 0.5, 0.75, 1.
void Patch::WorldFwdDiff(f32* matrices, const f32* corners, int blendCount, GridCallback callback, int steps)
{
    const f32 d = nurecip;
    f32 steppers[2 * kMaxBlend];
    for (int k = 0; k < blendCount; ++k)
    {
        const f32* c = corners + 4 * k;
        steppers[2 * k] = c[0];
        steppers[2 * k + 1] = d * (c[1] - c[0]);
    }
    WorldFwdDiffCurve(matrices, steppers, blendCount, callback, steps, 0);
    f32 t = 0.0f;
    for (int row = 1; row < steps; ++row)
    {
        // Moves each axis table down a row: rows 0 to 2 each add the row below, in rising order so
        // that each one adds that row before it changes; row 3 stays constant.
        for (int axis = 0; axis < 3; ++axis)
        {
            f32* m = matrices + axis * kMatrixFloats;
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 4; ++c)
                    m[r * 4 + c] += m[(r + 1) * 4 + c];
        }
        t += d;
        for (int k = 0; k < blendCount; ++k)
        {
            const f32* c = corners + 4 * k;
            const f32 start = c[0] + t * (c[2] - c[0]);
            const f32 end = c[1] + t * (c[3] - c[1]);
            steppers[2 * k] = start;
            steppers[2 * k + 1] = d * (end - start);
        }
        WorldFwdDiffCurve(matrices, steppers, blendCount, callback, steps, row);
    }
}

// Steps copies of each table's first row, so the tables stay ready for the next row. The weights
// in steppers are advanced in place and reset by WorldFwdDiff for every row.
void Patch::WorldFwdDiffCurve(f32* matrices, f32* steppers, int blendCount, GridCallback callback, int steps, int row)
{
    f32 position[12];
    for (int axis = 0; axis < 3; ++axis)
        std::copy(matrices + axis * kMatrixFloats, matrices + axis * kMatrixFloats + 4, position + axis * 4);
    callback(position, steppers, blendCount, steps, row, 0);
    for (int column = 1; column < steps; ++column)
    {
        for (int axis = 0; axis < 3; ++axis)
        {
            f32* p = position + axis * 4;
            // Each term adds the next one before that one is stepped, so all three use the
            // previous column's values.
            p[0] += p[1];
            p[1] += p[2];
            p[2] += p[3];
        }
        for (int k = 0; k < blendCount; ++k)
            steppers[2 * k] += steppers[2 * k + 1];
        callback(position, steppers, blendCount, steps, row, column);
    }
}

// Places outside kMaxSteps * kMaxSteps are dropped, and weights past kMaxBlend are not kept.
void Patch::ContainVert(f32* position, f32* steppers, int blendCount, int steps, int row, int column)
{
    const int at = row * steps + column;
    if (at < 0 || at >= kMaxSteps * kMaxSteps)
        return;
    GridVertex& v = containData[at];
    for (int axis = 0; axis < 3; ++axis)
        v.m_afPos[axis] = position[axis * 4];
    for (int k = 0; k < std::min(blendCount, int(kMaxBlend)); ++k)
        v.m_afBlend[k] = steppers[2 * k];
}

void Patch::WorldTesselatePatch(const PatchData* d, int patchIndex, int blendCount)
{
    blendCount = std::clamp(blendCount, 0, int(kMaxBlend));
    // The grid is known by its layer, patch and the weights it holds: a layer freed since clears
    // the key, and a query wanting other weights tessellates again.
    if (containPatch == this && containPatchID == patchIndex && containBlend == blendCount)
        return;
    containPatch = this;
    containPatchID = patchIndex;
    containBlend = blendCount;
    Vector3 control[16];
    for (int k = 0; k < 16; ++k)
        control[k] = Control(d, k);
    f32 matrices[3 * kMatrixFloats];
    for (int axis = 0; axis < 3; ++axis)
        BasisFwdDiffMultiplyBezier3(matrices + axis * kMatrixFloats, control, axis);
    // Weight m of a corner is float 3m - 1 of its record; a record outside the set weighs 0.
    f32 corners[4 * kMaxBlend] = {};
    // Records carry layer 0 too, so n weights need n + 1 layers; layer 2 at corner 1 is record
    // float 5, stored in corners[5].
    const int layers = blendCount + 1;
    for (int corner = 0; corner < 4 && m_pTexCoords; ++corner)
        if (const f32* record = m_pTexCoords->LayerRecord(d->m_anTexCoord[corner], layers))
            for (int m = 1; m <= blendCount; ++m)
                corners[4 * (m - 1) + corner] = record[3 * m - 1];
    // Capping at kMaxSteps keeps every row * steps + column inside containData.
    WorldFwdDiff(matrices, corners, blendCount, &ContainVert, std::min(worldsteps, int(kMaxSteps)));
}

// Cell (i, j) splits on its diagonal: the odd triangle is (i, j), (i + 1, j), (i + 1, j + 1) and
// the even one is (i, j), (i + 1, j + 1), (i, j + 1). The row stride is worldsteps; wa, wb and wc
// each need room for blendCount weights.
void Patch::ContainGetTri(int i, int j, int triangle, Vector3& a, Vector3& b, Vector3& c, f32* wa, f32* wb, f32* wc,
                          int blendCount)
{
    const auto grid = [](int r, int s) -> const GridVertex& { return containData[r * worldsteps + s]; };
    const GridVertex& va = grid(i, j);
    const GridVertex& vb = (triangle & 1) ? grid(i + 1, j) : grid(i + 1, j + 1);
    const GridVertex& vc = (triangle & 1) ? grid(i + 1, j + 1) : grid(i, j + 1);
    a = Vector3(va.m_afPos[0], va.m_afPos[1], va.m_afPos[2]);
    b = Vector3(vb.m_afPos[0], vb.m_afPos[1], vb.m_afPos[2]);
    c = Vector3(vc.m_afPos[0], vc.m_afPos[1], vc.m_afPos[2]);
    const int n = std::clamp(blendCount, 0, int(kMaxBlend));
    std::copy(va.m_afBlend, va.m_afBlend + n, wa);
    std::copy(vb.m_afBlend, vb.m_afBlend + n, wb);
    std::copy(vc.m_afBlend, vc.m_afBlend + n, wc);
}

// ---- Stitching: the renderer's interface; nothing draws on this platform ----

void Patch::RenderStitch(PatchData* d)
{
    // Edge 1 gets evenly spread parameters, 5 vertices giving 0, 0.25, 0.5, 0.75, 1 and a single
    // vertex giving 0; edge 3 copies these parameters and the count.
    const int count = std::min<int>(d->m_anEdgeSteps[1], kEdgeVerts);
    for (int i = 0; i < count; ++i)
    {
        const f32 t = count > 1 ? f32(i) / f32(count - 1) : 0.0f;
        d->m_aEdgeVerts[1][i].m_fEdge = t;
        d->m_aEdgeVerts[3][i].m_fEdge = t;
    }
    d->m_anEdgeSteps[3] = d->m_anEdgeSteps[1];
    for (int e = 0; e < 4; ++e)
    {
        const int ne = d->m_anNeighbourEdge[e] & 3;
        f32 iterator = 0.0f;
        int first = 0, steps = 0;
        while (PatchData* n = NeighborEdgeData(d, e, ne, first, steps, iterator))
        {
            // Equal counts of 2 or 9 get no strip; RenderStrip ignores its last two arguments.
            if (steps == d->m_anEdgeSteps[e] &&
                std::find(std::begin(kStepsSkipped), std::end(kStepsSkipped), steps) != std::end(kStepsSkipped))
                continue;
            RenderStrip(&d->m_aEdgeVerts[e][0], d->m_anEdgeSteps[e], Direction(d, e), &n->m_aEdgeVerts[ne][first],
                        steps, Direction(n, ne), 31, true);
        }
    }
}

// Gives at most one neighbour per edge: the first call sets iterator to 1 and later calls get
// null. Null also comes when there is no neighbour layer, its depth differs, the patch index is
// past its patches, or the neighbour is hidden or its render ID is not Scene::sm_nRenderID.
Patch::PatchData* Patch::NeighborEdgeData(PatchData* d, PatchEdge e, PatchEdge ne, int& first, int& steps,
                                          f32& iterator)
{
    Patch* layer = d->m_apNeighbour[e];
    if (iterator > 0.99f || !layer || layer->m_nDepth != m_nDepth || d->m_anNeighbourPatch[e] >= layer->m_nPatches)
        return nullptr;
    PatchData* n = &layer->m_pPatches[d->m_anNeighbourPatch[e]];
    if ((n->m_dwFlags & PATCH_HIDDEN) || n->m_dwRenderID != Scene::sm_nRenderID)
        return nullptr;
    first = 0;
    steps = n->m_anEdgeSteps[ne & 3];
    iterator += 1.0f;
    return n;
}

// Zips two vertex rows into triangles: each pass emits the current a and b and advances the side
// whose next parameter is smaller, b on a tie; leftovers fan from the other side's last vertex.
// Each triangle advances one index, countA + countB - 2 triangles in all: a at 0, 1 and b at 0,
// 0.5, 1 give (a0, b0, b1), (a0, b1, b2), (a0, b2, a1).
void Patch::RenderStrip(StoreVert* a, int countA, int directionA, StoreVert* b, int countB, int directionB, u32, bool)
{
    // Rows longer than an edge's vertex store are cut to it, so the list always has room.
    countA = std::clamp(countA, 1, int(kEdgeVerts));
    countB = std::clamp(countB, 1, int(kEdgeVerts));
    int at = 0;
    int ia = directionA > 0 ? 0 : countA - 1, endA = directionA > 0 ? countA - 1 : 0;
    int ib = directionB > 0 ? 0 : countB - 1, endB = directionB > 0 ? countB - 1 : 0;
    while (ia != endA && ib != endB)
    {
        AppendCorner(at, 0, ia);
        AppendCorner(at, 1, ib);
        const f32 ta = EdgeParameter(a[ia + directionA], directionA);
        const f32 tb = EdgeParameter(b[ib + directionB], directionB);
        if (ta < tb)
            AppendCorner(at, 0, ia += directionA);
        else
            AppendCorner(at, 1, ib += directionB);
    }
    for (; ib != endB; ib += directionB)
    {
        AppendCorner(at, 0, ia);
        AppendCorner(at, 1, ib);
        AppendCorner(at, 1, ib + directionB);
    }
    for (; ia != endA; ia += directionA)
    {
        AppendCorner(at, 0, ia);
        AppendCorner(at, 1, ib);
        AppendCorner(at, 0, ia + directionA);
    }
    // Six entries per triangle.
    indexcount = at / 6;
}
