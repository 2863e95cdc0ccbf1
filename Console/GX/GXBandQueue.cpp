/*
 * Records each batch's primitives into per-band lists and has them drawn band by band, on the
 * calling thread alone or with workers. The submitting thread calls BeginBatch, then Triangle,
 * Line or Point per primitive, then EndBatch; Finish draws everything recorded. Two rounds swap
 * roles: one is filled while the drawing threads take bands of the other from the shared ticket,
 * so a round is handed out only after the last is fully drawn. Primitives live in reused blocks
 * and point at their batch in a deque, which is trimmed only after a flush has drawn them.
 */
#include "Console/GX/GXBandQueue.h"

#include <algorithm>
#include <utility>

namespace
{
// Clamped so that a line or point partly off screen still names bands that exist.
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
    // What was recorded is banded by the old row count, so it is drawn before the band height
    // changes.
    Finish(counters);
    StopWorkers();
    m_nThreads = threads;
    m_nBandRows = threads == 1 ? kAloneBandRows : kMinBandRows;
    StartWorkers();
}

void GXBandQueue::BeginBatch(GXBatch batch, GXHostCounters& counters)
{
    m_aBatches.push_back(std::move(batch));
    m_pCounters = &counters;
}

void GXBandQueue::Round::Clear()
{
    // Only used bands are cleared, and their vectors keep their capacity.
    for (const int band : m_aBusy)
        m_aaBand[std::size_t(band)].clear();
    m_aBusy.clear();
    m_nArea = 0;
}

GXBandQueue::Primitive& GXBandQueue::Slot()
{
    // The open batch is kept because the primitive about to be recorded points at it.
    if (m_nRecorded == kMaxRecorded)
        Flush(*m_pCounters, true);
    if (m_nRecorded == m_aBlocks.size() * kBlockSize)
        m_aBlocks.push_back(std::make_unique<Primitive[]>(kBlockSize));
    // The count is not advanced here, so until Record runs, another call returns this same slot;
    // blocks are never freed, so slots are reused after a flush.
    return m_aBlocks[m_nRecorded / kBlockSize][m_nRecorded % kBlockSize];
}

GXBandQueue::Primitive& GXBandQueue::Record(Primitive::Kind kind, std::int64_t first, std::int64_t last)
{
    Primitive& primitive = Slot();
    ++m_nRecorded;
    // For example, rows 10 to 40 with 4-row bands reach bands 2 to 10; a band's first primitive
    // adds it to the busy list.
    for (std::int64_t band = first / m_nBandRows; band <= last / m_nBandRows; ++band)
    {
        std::vector<const Primitive*>& primitives = m_pRecording->m_aaBand[std::size_t(band)];
        if (primitives.empty())
            m_pRecording->m_aBusy.push_back(int(band));
        primitives.push_back(&primitive);
    }
    primitive.m_Kind = kind;
    // A deque element keeps its address as batches are pushed, so this pointer holds until a
    // flush.
    primitive.m_pBatch = &m_aBatches.back();
    return primitive;
}

void GXBandQueue::Triangle(const GXWindowVertex& v0, const GXWindowVertex& v1, const GXWindowVertex& v2, std::uint8_t cull)
{
    // Set up in the slot it is recorded in, not copied there.
    GXTriangle& triangle = Slot().m_Triangle;
    // A rejected triangle leaves the slot unrecorded for the next primitive to reuse.
    if (!triangle.SetUp(v0, v1, v2, cull, m_aBatches.back().m_Pixel.m_nScissor))
        return;
    ++m_pCounters->m_nTriangles;
    if (triangle.m_nX0 < triangle.m_nX1 && triangle.m_nY0 < triangle.m_nY1)
    {
        // Record's own Slot call returns this slot, so the triangle is recorded where it was set
        // up; m_nY1 is exclusive.
        Record(Primitive::kTriangle, triangle.m_nY0, triangle.m_nY1 - 1);
        m_pRecording->m_nArea += std::int64_t(triangle.m_nX1 - triangle.m_nX0) * (triangle.m_nY1 - triangle.m_nY0);
    }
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
    // With no workers each batch is drawn as it ends; otherwise a round is handed out only once
    // enough is recorded and the last round is done.
    if (m_aWorkers.empty())
        Flush(*m_pCounters, false);
    else if (m_pRecording->m_nArea >= kRoundArea && RoundDrawn())
        StartRound();
}

void GXBandQueue::Finish(GXHostCounters& counters)
{
    Flush(counters, false);
}

void GXBandQueue::StartRound()
{
    // The round just drawn, which every caller checks is done, becomes the recording one.
    std::swap(m_pRecording, m_pDrawing);
    m_pRecording->Clear();
    m_nRoundBands = int(m_pDrawing->m_aBusy.size());
    // Reset before the ticket is published, so the bands counted as done belong to this round.
    m_nBandsDone.store(0, std::memory_order_relaxed);
    // Sequentially consistent, as are the sleeping count and the workers' look at the ticket: a
    // worker going to sleep then either sees the round or is counted by the Wake that follows.
    m_nTicket.store(std::uint64_t(m_nRoundBands) << 32);
    Wake();
}

bool GXBandQueue::BandsLeft() const
{
    const std::uint64_t ticket = m_nTicket.load();
    return std::uint32_t(ticket) < std::uint32_t(ticket >> 32);
}

void GXBandQueue::Wake()
{
    // At most kMaxWaking workers are woken, and no more than are sleeping; the check is repeated
    // under the mutex, where the counts change.
    const auto none = [this] { return m_nWaking.load() >= std::min(kMaxWaking, m_nSleeping.load()); };
    if (none())
        return;
    {
        const std::lock_guard<std::mutex> lock(m_Mutex);
        if (none())
            return;
        ++m_nWaking;
    }
    m_Work.notify_one();
}

void GXBandQueue::DrawBands()
{
    for (;;)
    {
        const std::uint64_t ticket = m_nTicket.fetch_add(1, std::memory_order_acq_rel);
        const auto next = std::uint32_t(ticket), bands = std::uint32_t(ticket >> 32);
        if (next >= bands)
            return;
        // Another worker is woken only while bands remain after this one, so waking spreads as a
        // chain.
        if (next + 1 < bands)
            Wake();
        m_nPixels.fetch_add(DrawBand(m_pDrawing->m_aBusy[next]), std::memory_order_relaxed);
        // The notification is made under the mutex, so DrawAll cannot see the round unfinished and
        // then miss it.
        if (m_nBandsDone.fetch_add(1, std::memory_order_acq_rel) + 1 == int(bands))
        {
            const std::lock_guard<std::mutex> lock(m_Mutex);
            m_Done.notify_all();
        }
    }
}

void GXBandQueue::DrawAll()
{
    for (;;)
    {
        // The round under way: its bands left, then those the workers still draw.
        DrawBands();
        {
            std::unique_lock<std::mutex> lock(m_Mutex);
            m_Done.wait(lock, [this] { return RoundDrawn(); });
        }
        // Anything recorded during the round is drawn next; with no workers the calling thread
        // draws every band itself.
        if (m_pRecording->m_aBusy.empty())
            return;
        StartRound();
    }
}

void GXBandQueue::Flush(GXHostCounters& counters, bool keepOpenBatch)
{
    DrawAll();
    counters.m_nPixels += m_nPixels.exchange(0, std::memory_order_relaxed);
    m_nRecorded = 0;
    // Except for the open batch when asked, every batch is forgotten.
    m_aBatches.erase(m_aBatches.begin(), keepOpenBatch && !m_aBatches.empty() ? m_aBatches.end() - 1 : m_aBatches.end());
}

void GXBandQueue::StartWorkers()
{
    m_bStop = false;
    // The calling thread counts as one, so m_nThreads - 1 workers start.
    for (int i = 1; i < m_nThreads; ++i)
        m_aWorkers.emplace_back(&GXBandQueue::Work, this);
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

void GXBandQueue::Work()
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    for (;;)
    {
        // Bands left unseen by those who might wake this worker (a round handed out as it
        // finished the last) are taken without waiting.
        ++m_nSleeping;
        // Bands left also release a worker, so a round handed out while it drew is not missed.
        m_Work.wait(lock, [this] { return m_bStop || m_nWaking > 0 || BandsLeft(); });
        --m_nSleeping;
        if (m_bStop)
            return;
        // Any pending wake is consumed, whichever condition released the worker.
        if (m_nWaking > 0)
            --m_nWaking;
        lock.unlock();
        DrawBands();
        lock.lock();
    }
}

std::uint64_t GXBandQueue::DrawBand(int band) const
{
    std::uint64_t pixels = 0;
    for (const Primitive* primitive : m_pDrawing->m_aaBand[std::size_t(band)])
        pixels += DrawPrimitive(*primitive, band);
    return pixels;
}

std::uint64_t GXBandQueue::DrawPrimitive(const Primitive& primitive, int band) const
{
    const GXBatch& batch = *primitive.m_pBatch;
    const GXTriangle& triangle = primitive.m_Triangle;
    if (primitive.m_Kind == Primitive::kTriangle)
    {
        // Shaded only on the rows the triangle shares with this band.
        const int first = std::max(triangle.m_nY0, band * m_nBandRows);
        const int last = std::min(triangle.m_nY1, (band + 1) * m_nBandRows);
        return batch.m_pShadeRows(batch, triangle, first, last, m_FrameBuffer);
    }
    // Lines and points get a raster of their own with local counters, given the band layout and
    // this band; only the pixel count is returned.
    GXHostCounters counters{};
    GXRaster raster(m_FrameBuffer, batch.m_Pixel, counters, batch.m_pTexels ? batch.m_pTexels->m_aTexels.data() : nullptr,
                    {m_nBandRows, GXFrameBuffer::kHeight / m_nBandRows, band});
    if (primitive.m_Kind == Primitive::kLine)
        raster.Line(triangle.m_aVertex[0], triangle.m_aVertex[1]);
    else
        raster.Point(triangle.m_aVertex[0]);
    return counters.m_nPixels;
}
