#pragma once
// Pictures written as PNG files off the calling thread: each picture added is copied into one of
// a fixed number of slots (the caller waits while all are taken), encoded by one of the workers
// and written by it once every picture added before it is written or dropped, so files appear in
// the order their pictures were added. After a file cannot be written, the pictures added after
// it are dropped unwritten and nothing more is taken until Finish has handed the failure over.
// The workers start with the first picture and stop in Finish. One thread adds and finishes.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class PNGWriteQueue
{
public:
    // workers (1 or more) encode and write; at most slots (workers or more) pictures wait or are
    // in hand at a time.
    PNGWriteQueue(int workers, int slots);
    // Finishes: every picture added is written, or dropped after a failure.
    ~PNGWriteQueue();
    PNGWriteQueue(const PNGWriteQueue&) = delete;
    PNGWriteQueue& operator=(const PNGWriteQueue&) = delete;

    // Queues a copy of width x height pixels of red, green, blue bytes, rows from the top, to be
    // written to path. False, nothing queued, while a failure waits for Finish.
    bool Add(const std::string& path, const std::uint8_t* rgb, int width, int height);
    // Waits until every picture added is written or dropped and stops the workers. False when a
    // file could not be written: its path goes to failedPath, the reason (an errno value) to
    // error, and the queue takes pictures again.
    bool Finish(std::string& failedPath, int& error);

private:
    struct Slot
    {
        std::string m_Path;
        std::vector<std::uint8_t> m_aRGB;
        int m_nWidth = 0;
        int m_nHeight = 0;
    };

    // A worker's loop: takes the oldest picture not yet taken, encodes it, waits for its turn
    // and writes it.
    void Work();
    void StartWorkers();

    const int m_nWorkers;
    std::vector<Slot> m_aSlots;       // picture n in slot n % size
    std::mutex m_Mutex;
    std::condition_variable m_Added;  // a picture was added, or the workers are to stop
    std::condition_variable m_Done;   // a picture was written or dropped
    std::uint64_t m_nAdded = 0;       // pictures added so far
    std::uint64_t m_nTaken = 0;       // of those, taken by a worker
    std::uint64_t m_nDone = 0;        // of those, written or dropped, in order
    bool m_bFailed = false;
    std::string m_FailedPath;
    int m_nFailedError = 0;
    bool m_bStop = false;
    std::vector<std::thread> m_aThreads;
};
