#pragma once
// The lane paths' drawing: each batch's primitives recorded in submission order, each noted in
// the bands of frame-buffer rows its box reaches, and drawn band by band, each band's
// primitives in the order recorded by one thread at a time, so each pixel sees the same
// primitives in the same order however many threads there are, and the frames are identical for
// any count.
//
// What is recorded is handed to the workers in rounds: when a batch ends, the workers have drawn
// the last round and enough has been recorded since, that becomes the next round, drawn while the
// submitting thread goes on (its geometry and the engine's own work overlap the drawing). Finish
// (before a present, a copy or any look at the buffers) has the calling thread join the drawing
// until everything recorded is drawn. With one thread there are no workers: each batch is drawn
// on the calling thread when it ends.
//
// A primitive is set up anew for each band it reaches, while a short band keeps the rows its
// primitives draw over in the core's cache: with several threads bands are kMinBandRows rows (many
// small bands even out threads that are slow or preempted); one thread alone draws bands of
// kAloneBandRows, setting each primitive up for fewer bands.
//
// The drawing threads take a round's bands one at a time from a shared counter, so a worker that
// is slow to wake or is preempted holds up at most the one band it took, and a round is over when
// its bands are drawn, whether or not every worker woke for it. Sleeping workers are woken one or
// two at a time, each by a thread that took a band while others were left, so a small round or a
// busy machine does not wake workers that would find nothing to do. Nothing spins: an idle worker
// sleeps, and the calling thread sleeps while the last bands it waits for are drawn.

#include <array>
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
    static constexpr int kMinBandRows = 4;
    // A band's colour and depth rows, about 140 KB, stay in a core's second-level cache.
    static constexpr int kAloneBandRows = 32;
    static constexpr int kMaxBands = GXFrameBuffer::kHeight / kMinBandRows;
    static_assert(GXFrameBuffer::kHeight % kMinBandRows == 0 && GXFrameBuffer::kHeight % kAloneBandRows == 0);
    static constexpr int kMaxThreads = 64;
    // Recorded primitives are drawn when this many wait (a frame rarely holds as many).
    static constexpr std::size_t kMaxRecorded = std::size_t(1) << 20;
    // A round is handed out at a batch's end once its primitives' boxes cover this many pixels
    // (a quarter of the screen): smaller ones would cost more in waking than they spread.
    static constexpr std::int64_t kRoundArea = GXFrameBuffer::kWidth * GXFrameBuffer::kHeight / 4;
    // Workers woken that have not yet started.
    static constexpr int kMaxWaking = 2;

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
    // The batch is complete: drawn at once with one thread, else handed to idle workers.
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

    // Per band, primitives in the order recorded, and the bands that have any, from the top.
    struct Round
    {
        std::array<std::vector<const Primitive*>, kMaxBands> m_aaBand;
        std::vector<int> m_aBusy;
        std::int64_t m_nArea = 0;   // the primitives' boxes, in pixels

        void Clear();
    };

    // Primitives in blocks, which stay in place while the workers read them and are kept from
    // frame to frame.
    static constexpr std::size_t kBlockSize = 256;

    // The slot the next primitive recorded takes (what was recorded is drawn first when the
    // slots are full).
    Primitive& Slot();
    // Records a primitive reaching rows first..last (inclusive) of the frame buffer, in Slot().
    Primitive& Record(Primitive::Kind kind, std::int64_t first, std::int64_t last);
    std::uint64_t DrawBand(int band) const;
    std::uint64_t DrawPrimitive(const Primitive& primitive, int band) const;
    bool RoundDrawn() const { return m_nBandsDone.load(std::memory_order_acquire) == m_nRoundBands; }
    // Hands what was recorded to the drawing threads as the next round (the last one drawn).
    void StartRound();
    bool BandsLeft() const;
    // Wakes a sleeping worker, unless none sleeps or enough are waking already.
    void Wake();
    // Draws the round's bands until none is left to take.
    void DrawBands();
    // Joins the drawing until everything recorded is drawn.
    void DrawAll();
    // Draws everything recorded, counts its pixels and forgets it; keeps the open batch when asked.
    void Flush(GXHostCounters& counters, bool keepOpenBatch);
    void StartWorkers();
    void StopWorkers();
    // A worker's loop: draws bands while any are left, else sleeps until woken.
    void Work();

    GXFrameBuffer& m_FrameBuffer;
    std::vector<std::unique_ptr<Primitive[]>> m_aBlocks;
    std::size_t m_nRecorded = 0;                  // primitives, in submission order
    std::deque<GXBatch> m_aBatches;               // elements stay in place as batches are added
    GXHostCounters* m_pCounters = nullptr;
    int m_nThreads = 1;
    int m_nBandRows = kAloneBandRows;            // follows the thread count
    // The two rounds change roles when a round is handed out (pointers swapped, not contents).
    std::array<Round, 2> m_aRounds;
    Round* m_pRecording = &m_aRounds[0];          // the submitting thread's alone
    Round* m_pDrawing = &m_aRounds[1];            // read by the drawing threads during a round
    int m_nRoundBands = 0;                        // bands in the round handed out last

    // The round's bands are taken by adding 1 to m_nTicket: its low half is the next of
    // m_pDrawing->m_aBusy to draw, its high half their number, so a worker still taking from a
    // round that is over finds none left.
    std::atomic<std::uint64_t> m_nTicket{0};
    std::atomic<int> m_nBandsDone{0};
    std::atomic<std::uint64_t> m_nPixels{0};      // written since the last flush
    std::mutex m_Mutex;
    std::condition_variable m_Work;               // a worker is woken, bands are left, or stop
    std::condition_variable m_Done;               // a round's last band is drawn
    // Changed under the mutex; read without it to skip taking it when there is nothing to wake.
    std::atomic<int> m_nSleeping{0};              // workers waiting on m_Work
    std::atomic<int> m_nWaking{0};                // of those, woken and not yet started
    bool m_bStop = false;
    std::vector<std::thread> m_aWorkers;
};
