#pragma once
// The lane paths' drawing: each batch's primitives recorded in submission order and drawn by band
// workers. The frame buffer's rows fall in bands of kBandRows; with N workers, worker k draws bands
// k, k + N, ... and draws every primitive into them in the order recorded, so each pixel sees the
// same primitives in the same order whatever N is, and the frames are identical for any count.
// The workers draw a batch from its end on; Finish waits for them (before a present, a copy or
// any look at the buffers). With one thread there are no workers: each batch is drawn on the
// calling thread when it ends.

#include <array>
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
    static constexpr int kMaxThreads = 64;

    explicit GXBandQueue(GXFrameBuffer& frameBuffer);
    ~GXBandQueue() override;
    GXBandQueue(const GXBandQueue&) = delete;
    GXBandQueue& operator=(const GXBandQueue&) = delete;

    // 1 to kMaxThreads; what was recorded is drawn first.
    void SetThreads(int threads, GXHostCounters& counters);
    int Threads() const { return m_nThreads; }

    // The primitives that follow share this batch; triangles are counted as they are recorded.
    void BeginBatch(GXBatch batch, GXHostCounters& counters);
    void Triangle(const GXWindowVertex& v0, const GXWindowVertex& v1, const GXWindowVertex& v2, std::uint8_t cull) override;
    void Line(const GXWindowVertex& v0, const GXWindowVertex& v1) override;
    void Point(const GXWindowVertex& v) override;
    // The batch's primitives are handed to the workers (drawn at once with one thread).
    void EndBatch();
    // Waits until everything recorded is drawn and adds the pixels written to the counters.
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
    // Primitives in blocks that never move, so workers read them while more are recorded.
    static constexpr std::size_t kBlockSize = 1024;
    static constexpr std::size_t kMaxBlocks = 1024;
    struct Block
    {
        Primitive m_aPrimitives[kBlockSize];
    };

    Primitive& Record(Primitive::Kind kind);
    Primitive& At(std::size_t index) const { return m_apBlocks[index / kBlockSize]->m_aPrimitives[index % kBlockSize]; }
    // Draws primitives begin..end into the band's rows; returns the pixels written.
    std::uint64_t Draw(std::size_t begin, std::size_t end, const GXBandFilter& band) const;
    std::uint64_t DrawTriangle(const Primitive& primitive, const GXBandFilter& band) const;
    // Hands what was recorded to the workers.
    void Publish();
    // Draws everything recorded (waiting for the workers), counts its pixels and forgets it;
    // keeps the open batch when asked.
    void Flush(GXHostCounters& counters, bool keepOpenBatch);
    void StartWorkers();
    void StopWorkers();
    void Work(int index);

    GXFrameBuffer& m_FrameBuffer;
    std::array<std::unique_ptr<Block>, kMaxBlocks> m_apBlocks;
    std::size_t m_nRecorded = 0;
    std::deque<GXBatch> m_aBatches;      // elements stay in place as batches are added
    GXHostCounters* m_pCounters = nullptr;
    int m_nThreads = 1;

    // Shared with the workers, under the mutex.
    std::mutex m_Mutex;
    std::condition_variable m_Work;     // more was published, or stop
    std::condition_variable m_Done;     // a worker caught up
    std::size_t m_nPublished = 0;
    std::vector<std::size_t> m_aDrawn;   // per worker: primitives drawn
    std::vector<std::uint64_t> m_aPixels;  // per worker: pixels written
    bool m_bStop = false;
    std::vector<std::thread> m_aWorkers;
};
