#include "Console/GX/GXBandQueue.h"

#include <algorithm>
#include <utility>

namespace
{
int PixelRow(std::int64_t fixed)
{
    return int(std::clamp<std::int64_t>(fixed >> GXRaster::kSubBits, 0, GXFrameBuffer::kHeight - 1));
}
}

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

GXBandQueue::Primitive& GXBandQueue::Record(Primitive::Kind kind, std::int64_t first, std::int64_t last)
{
    if (m_nRecorded == kMaxRecorded)
        Flush(*m_pCounters, true);
    if (m_nRecorded == m_aBlocks.size() * kBlockSize)
        m_aBlocks.push_back(std::make_unique<Primitive[]>(kBlockSize));
    const auto index = std::uint32_t(m_nRecorded++);
    for (std::int64_t band = first / kBandRows; band <= last / kBandRows; ++band)
        m_aaBand[band].push_back(index);
    Primitive& primitive = At(index);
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
        Record(Primitive::kTriangle, triangle.m_nY0, triangle.m_nY1 - 1).m_Triangle = triangle;
}

void GXBandQueue::Line(const GXWindowVertex& v0, const GXWindowVertex& v1)
{
    Primitive& primitive = Record(Primitive::kLine, PixelRow(std::min(v0.m_nY, v1.m_nY)), PixelRow(std::max(v0.m_nY, v1.m_nY)));
    primitive.m_Triangle.m_aVertex[0] = v0;
    primitive.m_Triangle.m_aVertex[1] = v1;
}

void GXBandQueue::Point(const GXWindowVertex& v)
{
    Record(Primitive::kPoint, PixelRow(v.m_nY), PixelRow(v.m_nY)).m_Triangle.m_aVertex[0] = v;
}

void GXBandQueue::EndBatch()
{
    if (m_nThreads == 1)
        Flush(*m_pCounters, false);
}

void GXBandQueue::Finish(GXHostCounters& counters)
{
    Flush(counters, false);
}

void GXBandQueue::Flush(GXHostCounters& counters, bool keepOpenBatch)
{
    if (m_nRecorded > 0)
    {
        {
            const std::lock_guard<std::mutex> lock(m_Mutex);
            m_nNextBand = 0;
            m_nBusy = int(m_aWorkers.size());
            ++m_nRound;
        }
        m_Work.notify_all();
        const std::uint64_t pixels = DrawBands();
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Done.wait(lock, [this] { return m_nBusy == 0; });
        counters.m_nPixels += pixels + std::exchange(m_nWorkerPixels, 0);
    }
    m_nRecorded = 0;
    for (std::vector<std::uint32_t>& band : m_aaBand)
        band.clear();
    m_aBatches.erase(m_aBatches.begin(), keepOpenBatch && !m_aBatches.empty() ? m_aBatches.end() - 1 : m_aBatches.end());
}

void GXBandQueue::StartWorkers()
{
    m_bStop = false;
    for (int i = 1; i < m_nThreads; ++i)
        m_aWorkers.emplace_back(&GXBandQueue::Work, this, m_nRound);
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
}

void GXBandQueue::Work(std::uint64_t round)
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    for (;;)
    {
        m_Work.wait(lock, [&] { return m_bStop || m_nRound != round; });
        if (m_bStop)
            return;
        round = m_nRound;
        lock.unlock();
        const std::uint64_t pixels = DrawBands();
        lock.lock();
        m_nWorkerPixels += pixels;
        if (--m_nBusy == 0)
            m_Done.notify_all();
    }
}

std::uint64_t GXBandQueue::DrawBands()
{
    std::uint64_t pixels = 0;
    for (int band = m_nNextBand++; band < kBands; band = m_nNextBand++)
        pixels += DrawBand(band);
    return pixels;
}

std::uint64_t GXBandQueue::DrawBand(int band) const
{
    const GXBandFilter rows{kBandRows, kBands, band};
    std::uint64_t pixels = 0;
    for (const std::uint32_t index : m_aaBand[band])
        pixels += DrawPrimitive(At(index), rows);
    return pixels;
}

std::uint64_t GXBandQueue::DrawPrimitive(const Primitive& primitive, const GXBandFilter& rows) const
{
    const GXBatch& batch = *primitive.m_pBatch;
    const GXTriangle& triangle = primitive.m_Triangle;
    if (primitive.m_Kind == Primitive::kTriangle)
    {
        const int first = std::max(triangle.m_nY0, rows.m_nIndex * kBandRows);
        const int last = std::min(triangle.m_nY1, (rows.m_nIndex + 1) * kBandRows);
        return batch.m_pShadeRows(batch, triangle, first, last, m_FrameBuffer);
    }
    GXHostCounters counters{};
    GXRaster raster(m_FrameBuffer, batch.m_Pixel, counters, batch.m_pTexels ? batch.m_pTexels->m_aTexels.data() : nullptr, rows);
    if (primitive.m_Kind == Primitive::kLine)
        raster.Line(triangle.m_aVertex[0], triangle.m_aVertex[1]);
    else
        raster.Point(triangle.m_aVertex[0]);
    return counters.m_nPixels;
}
