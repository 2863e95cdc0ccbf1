/*
 * Each picture gets a number from m_nAdded and lives in slot number % size until m_nDone passes
 * it. Workers claim numbers through m_nTaken, encode without the lock, then wait until m_nDone
 * equals their number before writing. After a failure, later pictures are counted done without
 * being written.
 */
#include "Console/PNGWriteQueue.h"

#include <algorithm>

#include "Console/PNGImage.h"

PNGWriteQueue::PNGWriteQueue(int workers, int slots)
    : m_nWorkers(std::max(workers, 1)), m_aSlots(std::size_t(std::max(slots, m_nWorkers)))
{
}

PNGWriteQueue::~PNGWriteQueue()
{
    std::string unusedPath;
    int unusedError = 0;
    Finish(unusedPath, unusedError);
}

bool PNGWriteQueue::Add(const std::string& path, const std::uint8_t* rgb, int width, int height)
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    // With 4 slots, picture 6 waits until m_nDone reaches 3 (6 - 3 < 4).
    m_Done.wait(lock, [this] { return m_bFailed || m_nAdded - m_nDone < m_aSlots.size(); });
    if (m_bFailed)
        return false;
    if (m_aThreads.empty())
        StartWorkers();
    // The slot's last picture is done and no worker takes this one before it is counted.
    Slot& slot = m_aSlots[m_nAdded % m_aSlots.size()];
    // The copy runs unlocked: workers read only slots below m_nAdded, so none reads this slot
    // until it is counted.
    lock.unlock();
    slot.m_Path = path;
    slot.m_aRGB.assign(rgb, rgb + std::size_t(width) * std::size_t(height) * 3);
    slot.m_nWidth = width;
    slot.m_nHeight = height;
    lock.lock();
    ++m_nAdded;
    m_Added.notify_one();
    return true;
}

bool PNGWriteQueue::Finish(std::string& failedPath, int& error)
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    // Stopping waits for this so that no taken picture is left unwritten.
    m_Done.wait(lock, [this] { return m_nDone == m_nAdded; });
    m_bStop = true;
    m_Added.notify_all();
    lock.unlock();
    for (std::thread& thread : m_aThreads)
        thread.join();
    lock.lock();
    m_aThreads.clear();
    m_bStop = false;
    const bool failed = m_bFailed;
    failedPath = m_FailedPath;
    error = m_nFailedError;
    m_bFailed = false;
    m_FailedPath.clear();
    m_nFailedError = 0;
    return !failed;
}

void PNGWriteQueue::StartWorkers()
{
    for (int i = 0; i < m_nWorkers; ++i)
        m_aThreads.emplace_back(&PNGWriteQueue::Work, this);
}

void PNGWriteQueue::Work()
{
    PNGEncoder encoder;
    std::unique_lock<std::mutex> lock(m_Mutex);
    for (;;)
    {
        m_Added.wait(lock, [this] { return m_bStop || m_nTaken < m_nAdded; });
        // Under m_bStop, a worker still takes any picture left untaken before it returns.
        if (m_nTaken == m_nAdded)
            return;
        const std::uint64_t picture = m_nTaken++;
        const Slot& slot = m_aSlots[picture % m_aSlots.size()];
        const bool dropped = m_bFailed;
        lock.unlock();
        if (!dropped)
            encoder.Encode(slot.m_aRGB.data(), slot.m_nWidth, slot.m_nHeight);
        lock.lock();
        // Picture n is written only after picture n - 1 is done, whatever order the encodes finish
        // in.
        m_Done.wait(lock, [this, picture] { return m_nDone == picture; });
        if (!m_bFailed)
        {
            lock.unlock();
            int error = 0;
            const bool written = PNGWriteFile(slot.m_Path.c_str(), encoder.Bytes(), &error);
            lock.lock();
            if (!written)
            {
                m_bFailed = true;
                m_FailedPath = slot.m_Path;
                m_nFailedError = error;
            }
        }
        // Dropped pictures count too, or later writers and Add would wait forever.
        ++m_nDone;
        m_Done.notify_all();
    }
}
