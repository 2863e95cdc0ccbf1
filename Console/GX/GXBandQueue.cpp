#include "Console/GX/GXBandQueue.h"

#include <algorithm>
#include <utility>

GXBandQueue::GXBandQueue(GXFrameBuffer& frameBuffer) : m_FrameBuffer(frameBuffer)
{
}

GXBandQueue::~GXBandQueue()
{
    StopWorkers();
}

void GXBandQueue::SetThreads(int threads, GXHostCounters& counters)
{
    threads = std::clamp(threads, 1, kMaxThreads);
    if (threads == m_nThreads)
        return;
    Finish(counters);
    StopWorkers();
    m_nThreads = threads;
    StartWorkers();
}

void GXBandQueue::BeginBatch(GXBatch batch, GXHostCounters& counters)
{
    m_aBatches.push_back(std::move(batch));
    m_pCounters = &counters;
}

GXBandQueue::Primitive& GXBandQueue::Record(Primitive::Kind kind)
{
    if (m_nRecorded == kBlockSize * kMaxBlocks)
        Flush(*m_pCounters, true);
    std::unique_ptr<Block>& block = m_apBlocks[m_nRecorded / kBlockSize];
    if (!block)
        block = std::make_unique<Block>();
    Primitive& primitive = block->m_aPrimitives[m_nRecorded++ % kBlockSize];
    primitive.m_Kind = kind;
    primitive.m_pBatch = &m_aBatches.back();
    return primitive;
}

void GXBandQueue::Triangle(const GXWindowVertex& v0, const GXWindowVertex& v1, const GXWindowVertex& v2, std::uint8_t cull)
{
    GXTriangle triangle;
    if (!triangle.SetUp(v0, v1, v2, cull, m_aBatches.back().m_Pixel.m_nScissor))
        return;
    ++m_pCounters->m_nTriangles;
    if (triangle.m_nX0 < triangle.m_nX1 && triangle.m_nY0 < triangle.m_nY1)
        Record(Primitive::kTriangle).m_Triangle = triangle;
}

void GXBandQueue::Line(const GXWindowVertex& v0, const GXWindowVertex& v1)
{
    Primitive& primitive = Record(Primitive::kLine);
    primitive.m_Triangle.m_aVertex[0] = v0;
    primitive.m_Triangle.m_aVertex[1] = v1;
}

void GXBandQueue::Point(const GXWindowVertex& v)
{
    Record(Primitive::kPoint).m_Triangle.m_aVertex[0] = v;
}

void GXBandQueue::EndBatch()
{
    if (m_nThreads > 1)
        Publish();
    else
        Flush(*m_pCounters, false);
}

void GXBandQueue::Finish(GXHostCounters& counters)
{
    Flush(counters, false);
}

void GXBandQueue::Publish()
{
    {
        const std::lock_guard<std::mutex> lock(m_Mutex);
        m_nPublished = m_nRecorded;
    }
    m_Work.notify_all();
}

void GXBandQueue::Flush(GXHostCounters& counters, bool keepOpenBatch)
{
    if (m_nRecorded > 0 && m_nThreads == 1)
        counters.m_nPixels += Draw(0, m_nRecorded, GXBandFilter{});
    else if (m_nRecorded > 0)
    {
        Publish();
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Done.wait(lock, [this] {
            return std::all_of(m_aDrawn.begin(), m_aDrawn.end(), [this](std::size_t drawn) { return drawn == m_nPublished; });
        });
        for (std::uint64_t& pixels : m_aPixels)
            counters.m_nPixels += std::exchange(pixels, 0);
        std::fill(m_aDrawn.begin(), m_aDrawn.end(), 0);
        m_nPublished = 0;
    }
    m_nRecorded = 0;
    m_aBatches.erase(m_aBatches.begin(), keepOpenBatch && !m_aBatches.empty() ? m_aBatches.end() - 1 : m_aBatches.end());
}

void GXBandQueue::StartWorkers()
{
    if (m_nThreads == 1)
        return;
    m_bStop = false;
    m_aDrawn.assign(std::size_t(m_nThreads), 0);
    m_aPixels.assign(std::size_t(m_nThreads), 0);
    for (int i = 0; i < m_nThreads; ++i)
        m_aWorkers.emplace_back(&GXBandQueue::Work, this, i);
}

void GXBandQueue::StopWorkers()
{
    {
        const std::lock_guard<std::mutex> lock(m_Mutex);
        m_bStop = true;
    }
    m_Work.notify_all();
    for (std::thread& worker : m_aWorkers)
        worker.join();
    m_aWorkers.clear();
    m_aDrawn.clear();
    m_aPixels.clear();
}

void GXBandQueue::Work(int index)
{
    const GXBandFilter band{kBandRows, m_nThreads, index};
    std::size_t& drawn = m_aDrawn[std::size_t(index)];
    std::unique_lock<std::mutex> lock(m_Mutex);
    for (;;)
    {
        m_Work.wait(lock, [&] { return m_bStop || m_nPublished > drawn; });
        if (m_bStop)
            return;
        const std::size_t begin = drawn, end = m_nPublished;
        lock.unlock();
        const std::uint64_t pixels = Draw(begin, end, band);
        lock.lock();
        drawn = end;
        m_aPixels[std::size_t(index)] += pixels;
        if (drawn == m_nPublished)
            m_Done.notify_all();
    }
}

std::uint64_t GXBandQueue::Draw(std::size_t begin, std::size_t end, const GXBandFilter& band) const
{
    std::uint64_t pixels = 0;
    for (std::size_t i = begin; i < end; ++i)
    {
        const Primitive& primitive = At(i);
        if (primitive.m_Kind == Primitive::kTriangle)
        {
            pixels += DrawTriangle(primitive, band);
            continue;
        }
        const GXBatch& batch = *primitive.m_pBatch;
        GXHostCounters counters{};
        GXRaster raster(m_FrameBuffer, batch.m_Pixel, counters, batch.m_pTexels ? batch.m_pTexels->m_aTexels.data() : nullptr, band);
        const GXWindowVertex* v = primitive.m_Triangle.m_aVertex;
        if (primitive.m_Kind == Primitive::kLine)
            raster.Line(v[0], v[1]);
        else
            raster.Point(v[0]);
        pixels += counters.m_nPixels;
    }
    return pixels;
}

std::uint64_t GXBandQueue::DrawTriangle(const Primitive& primitive, const GXBandFilter& band) const
{
    const GXTriangle& triangle = primitive.m_Triangle;
    const GXBatch& batch = *primitive.m_pBatch;
    std::uint64_t pixels = 0;
    // The band's rows the triangle's box holds.
    for (int first = triangle.m_nY0 / band.m_nRows * band.m_nRows; first < triangle.m_nY1; first += band.m_nRows)
    {
        if (!band.Owns(first))
            continue;
        const int last = std::min(first + band.m_nRows, triangle.m_nY1);
        for (int y = std::max(first, triangle.m_nY0); y < last; ++y)
        {
            GXRowSpan span;
            span.m_nY = y;
            if (triangle.Span(y, span.m_nFirst, span.m_nLast, span.m_anW))
                pixels += batch.m_pShadeRow(batch, triangle, span, m_FrameBuffer);
        }
    }
    return pixels;
}
