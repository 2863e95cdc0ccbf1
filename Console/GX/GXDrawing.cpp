/*
 * Builds one drawing object over the frame buffer and sends each closed batch either straight to
 * the reference rasteriser on the calling thread or, on a lane path, into the band queue. A queued
 * batch carries its pixel state, a span shader chosen for that state and path, and the texture's
 * texels when the batch is textured. The thread count comes from VEK_GX_THREADS when it parses,
 * else from the processors the process may use, held within the queue's maximum. Changing the path
 * first finishes the queued work.
 */
#include "Console/GX/GXDrawing.h"

#include <sched.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "Console/GX/GXGeometry.h"
#include "Console/OS.h"

namespace
{
// The processors the CPU quota of this process's control group (cgroup v2 "cpu.max") allows,
// rounded up; 0 when there is no quota or it cannot be read.
int QuotaProcessors()
{
    // cgroup v2 lists the process's group on a line starting with "0::", followed by the group's
    // path.
    std::ifstream groups("/proc/self/cgroup");
    std::string line;
    while (std::getline(groups, line) && line.rfind("0::", 0) != 0)
    {
    }
    // No such line, or no file at all, means a v2 quota cannot be found.
    if (line.rfind("0::", 0) != 0)
        return 0;
    std::ifstream limit("/sys/fs/cgroup" + line.substr(3) + "/cpu.max");
    std::string quota;
    double period = 0.0;
    // cpu.max holds a quota and a period, such as "150000 100000". 150000 / 100000 rounds up to 2
    // processors. "max" means no limit.
    if (!(limit >> quota >> period) || quota == "max" || period <= 0.0)
        return 0;
    const double processors = std::ceil(std::strtod(quota.c_str(), nullptr) / period);
    return processors >= 1.0 ? int(std::min(processors, 4096.0)) : 0;
}

// The processors this process may run on: those of its affinity mask, fewer where a CPU quota
// allows less (a machine's cores may be more than a container or taskset grants).
int UsableProcessors()
{
    // hardware_concurrency is only the fallback for when the affinity mask cannot be read. It may
    // be 0, which DefaultThreads raises to 1.
    int processors = int(std::thread::hardware_concurrency());
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        processors = CPU_COUNT(&set);
    const int quota = QuotaProcessors();
    return quota > 0 && quota < processors ? quota : processors;
}
}

GXDrawing::GXDrawing(GXFrameBuffer& frameBuffer)
    : m_FrameBuffer(frameBuffer), m_Queue(frameBuffer),
      m_Path(GXBestLanes())
{
    // Nothing is queued yet when the object is constructed, so the counters given to SetThreads
    // are discarded.
    GXHostCounters unused{};
    SetThreads(0, unused);
}

int GXDrawing::DefaultThreads()
{
    if (const char* text = std::getenv("VEK_GX_THREADS"))
    {
        char* end = nullptr;
        const long threads = std::strtol(text, &end, 10);
        // The whole text must be a number from 1 to kMaxThreads: "4x", "0" and the empty string
        // are reported, and the default is used instead.
        if (end != text && *end == '\0' && threads >= 1 && threads <= GXBandQueue::kMaxThreads)
            return int(threads);
        OSReport("GX: VEK_GX_THREADS is '%s', not a thread count of 1 to %d; one a usable processor is used\n",
                 text, GXBandQueue::kMaxThreads);
    }
    return std::clamp(UsableProcessors(), 1, GXBandQueue::kMaxThreads);
}

std::uint32_t GXDrawing::DrawBatch(GXState& state)
{
    if (m_Path == GX_HOST_REFERENCE)
    {
        // The reference path draws synchronously through its own rasteriser, so the pixels are
        // written before this returns.
        GXRaster raster(m_FrameBuffer, state.m_Pixel, state.m_Counters);
        return GXGeometry(state, raster).Draw(state.m_byPrimitive, state.m_aVertices);
    }
    GXBatch batch{state.m_Pixel, nullptr, GXChooseSpanShader(state.m_Pixel, m_Path)};
    if (GXTextured(state.m_Pixel))
        batch.m_pTexels = m_Texels.Get(state.m_Pixel.m_Texture);
    m_Queue.BeginBatch(std::move(batch), state.m_Counters);
    const std::uint32_t dropped = GXGeometry(state, m_Queue).Draw(state.m_byPrimitive, state.m_aVertices);
    m_Queue.EndBatch();
    return dropped;
}

void GXDrawing::Finish(GXHostCounters& counters)
{
    m_Queue.Finish(counters);
}

bool GXDrawing::SetPath(GXHostPixelPath path, GXHostCounters& counters)
{
    if (!GXLanesSupported(path))
        return false;
    // The queued batches are drawn before the path changes. An unsupported path returns false and
    // leaves everything as it was.
    Finish(counters);
    m_Path = path;
    return true;
}

void GXDrawing::SetThreads(int threads, GXHostCounters& counters)
{
    m_Queue.SetThreads(threads > 0 ? threads : DefaultThreads(), counters);
}

GXDrawing& GXGetDrawing()
{
    static GXDrawing s_Drawing(GXGetFrameBuffer());
    return s_Drawing;
}
