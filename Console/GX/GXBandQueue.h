#pragma once
// The lane paths' drawing: each batch's primitives recorded in submission order, each noted in
// the bands of kBandRows frame-buffer rows its box reaches, and drawn band by band. Finish (before
// a present, a copy or any look at the buffers) hands the bands out to the calling thread and the
// workers: each band is drawn whole by one of them, its primitives in the order recorded, so
// each pixel sees the same primitives in the same order however many threads there are, and the
// frames are identical for any count. With one thread there are no workers: each batch is drawn
// on the calling thread when it ends.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "Console/GX/GXSpans.h"

class GXBandQueue : public GXPrimitiveSink
{
public:
    static constexpr int kBandRows = 8;
    static constexpr int kBands = GXFrameBuffer::kHeight / kBandRows;
    static constexpr int kMaxThreads = 64;
    // Recorded primitives are drawn when this many wait (a frame rarely holds as many).
    static constexpr std::size_t kMaxRecorded = std::size_t(1) << 20;

    explicit GXBandQueue(GXFrameBuffer& frameBuffer);
    ~GXBandQueue() override;
    GXBandQueue(const GXBandQueue&) = delete;
    GXBandQueue& operator=(const GXBandQueue&) = delete;

    // 1 to kMaxThreads, the calling thread among them; what was recorded is drawn first.
    void SetThreads(int threads, GXHostCounters& counters);
    int Threads() const { return m_nThreads; }

    // The primitives that follow share this batch; triangles are counted as they are recorded.
    void BeginBatch(GXBatch batch, GXHostCounters& counters);
    void Triangle(const GXWindowVertex& v0, const GXWindowVertex& v1, const GXWindowVertex& v2, std::uint8_t cull) override;
    void Line(const GXWindowVertex& v0, const GXWindowVertex& v1) override;
    void Point(const GXWindowVertex& v) override;
    // The batch is complete (and drawn at once with one thread).
    void EndBatch();
    // Draws everything recorded and adds the pixels written to the counters.
    void Finish(GXHostCounters& counters);

private:
    struct Primitive
    {
        enum Kind : std::uint8_t
        {
            kTriangle,
            kLine,
            kPoint,
        };
        Kind m_Kind;
        const GXBatch* m_pBatch;
        GXTriangle m_Triangle;   // a line's or point's vertices in m_aVertex
    };

    // Primitives in blocks, kept from frame to frame.
    static constexpr std::size_t kBlockSize = 256;

    Primitive& At(std::size_t index) const { return m_aBlocks[index / kBlockSize][index % kBlockSize]; }
    // Records a primitive reaching rows first..last (inclusive) of the frame buffer.
    Primitive& Record(Primitive::Kind kind, std::int64_t first, std::int64_t last);
    // Draws the band's primitives; returns the pixels written.
    std::uint64_t DrawBand(int band) const;
    std::uint64_t DrawPrimitive(const Primitive& primitive, const GXBandFilter& rows) const;
    // Draws bands as long as some are left; returns the pixels written.
    std::uint64_t DrawBands();
    // Draws everything recorded, counts its pixels and forgets it; keeps the open batch when asked.
    void Flush(GXHostCounters& counters, bool keepOpenBatch);
    void StartWorkers();
    void StopWorkers();
    // A worker's loop: a round of bands each time one starts after the given one.
    void Work(std::uint64_t round);

    GXFrameBuffer& m_FrameBuffer;
    std::vector<std::unique_ptr<Primitive[]>> m_aBlocks;
    std::size_t m_nRecorded = 0;                  // primitives, in submission order
    std::vector<std::uint32_t> m_aaBand[kBands];  // per band: its primitives' indices, in order
    std::deque<GXBatch> m_aBatches;               // elements stay in place as batches are added
    GXHostCounters* m_pCounters = nullptr;
    int m_nThreads = 1;

    // Shared with the workers, under the mutex but for the next band.
    std::mutex m_Mutex;
    std::condition_variable m_Work;   // a round of bands started, or stop
    std::condition_variable m_Done;   // the last worker finished its round
    std::uint64_t m_nRound = 0;
    int m_nBusy = 0;                  // workers still drawing this round
    std::uint64_t m_nWorkerPixels = 0;
    bool m_bStop = false;
    std::atomic<int> m_nNextBand{0};
    std::vector<std::thread> m_aWorkers;
};
