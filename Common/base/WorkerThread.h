#pragma once
// The worker thread that performs slow work for the main thread. Work goes over as packets on
// a command queue; the worker processes each and returns it on a reply queue, where the main
// thread completes it. A packet and what it points to belong to whichever side holds it, so
// nothing is locked. Control packets pause, resume and end the worker.

#include "Common/base/HeapObject.h"
#include "Common/base/Types.h"

class MessageQueue;
class Thread;

class ThreadPacket : public HeapObject
{
public:
    enum PacketType
    {
        TYPE_USER = 0,
        TYPE_PAUSE = 1,
        TYPE_RESUME = 2,
        TYPE_EXIT = 3,
    };

    virtual ~ThreadPacket() = default;
    virtual int Type() const = 0;
    virtual void SetProcessed() = 0;
    // Runs on the worker.
    virtual void ProcessCommand() {}
    // Runs on the main thread when the packet has come back, processed or not.
    virtual void ProcessReply() {}
};

// Work for the worker; m_bProcessed tells the reply whether the worker did it.
class UserThreadPacket : public ThreadPacket
{
public:
    int Type() const override { return TYPE_USER; }
    void SetProcessed() override { m_bProcessed = 1; }

    u8 m_bProcessed = 0;
};

class SystemThreadPacket : public ThreadPacket
{
public:
    explicit SystemThreadPacket(int type) : m_nType(type) {}
    int Type() const override { return m_nType; }
    void SetProcessed() override {}

    int m_nType;
};

class WorkerThread : public HeapObject
{
public:
    // Command and reply queues of n slots each, and the running worker.
    explicit WorkerThread(int n);
    // Flushes, ends the worker and waits for it.
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Sends without waiting. When the queue is full the packet waits here (false) and nothing
    // more may be sent until CanSendPacket succeeds.
    bool SendPacket(ThreadPacket* packet);
    // True when no packet waits; otherwise tries the waiting packet again.
    bool CanSendPacket();
    // Completes returned packets (waiting for one when bBlock): each user packet gets its reply
    // and is deleted. Stops after one when bOne, or once a resume packet came back; the result says
    // whether one did.
    bool ReceivePackets(bool bBlock, bool bOne);
    // Cancels all outstanding work: every packet comes back and is completed, unprocessed
    // unless the worker already did it.
    void Flush();

private:
    static void StaticThreadProc(void* self);
    void ThreadProc();
    bool Post(ThreadPacket* packet);
    // Places a control packet at the front or the back, completing replies while there is no room.
    void SendControl(ThreadPacket* packet, bool front);
    bool IsOwnControl(const ThreadPacket* packet) const;

    MessageQueue* m_pCommandQueue;
    MessageQueue* m_pReplyQueue;
    Thread* m_pThread;
    ThreadPacket* m_pCurPacket;
    u8 m_bNeedFlush;
    // The control packets are the worker's own, so flushing and ending never wait on an allocation
    // (a packet that was never made would never come back).
    SystemThreadPacket m_Pause{ThreadPacket::TYPE_PAUSE};
    SystemThreadPacket m_Resume{ThreadPacket::TYPE_RESUME};
    SystemThreadPacket m_Exit{ThreadPacket::TYPE_EXIT};
};
