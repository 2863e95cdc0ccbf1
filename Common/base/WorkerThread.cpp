/*
 * Runs a worker loop that takes packets from a command queue, processes user packets unless
 * paused, and returns every packet on a reply queue. The main thread posts without blocking and
 * parks one packet in m_pCurPacket when the queue is full. It completes replies in ReceivePackets.
 * Flush pauses at the front and resumes at the back, so every outstanding packet comes back before
 * it returns. The destructor flushes first, so the exit packet is the last reply it waits for.
 */
#include "Common/base/WorkerThread.h"

#include "Common/base/GeneralLog.h"
#include "Common/base/Diagnostics.h"
#include "Common/base/Thread.h"

WorkerThread::WorkerThread(int n)
    : m_pCommandQueue(MessageQueue::Create(n)), m_pReplyQueue(MessageQueue::Create(n)), m_pThread(nullptr),
      m_pCurPacket(nullptr), m_bNeedFlush(0)
{
    // The thread is made only when both queues exist; otherwise m_pThread stays null and Post
    // refuses everything.
    if (VEK_ASSERT(m_pCommandQueue and m_pReplyQueue))
        m_pThread = Thread::Create(StaticThreadProc, this);
    VEK_ASSERT(m_pThread);
}

WorkerThread::~WorkerThread()
{
    Flush();
    if (m_pThread)
    {
        m_pCommandQueue->Send(&m_Exit, true);
        // Blocking here ensures the worker has sent its last reply before the thread object is
        // deleted.
        m_pReplyQueue->Receive(true); // the exit packet, the last reply
        delete m_pThread;
    }
    delete m_pReplyQueue;
    delete m_pCommandQueue;
}

void WorkerThread::StaticThreadProc(void* self)
{
    static_cast<WorkerThread*>(self)->ThreadProc();
}

void WorkerThread::ThreadProc()
{
    Common::M_Log << "WorkerThread::ThreadProc: Started, Hi!" << endl;
    bool bPaused = false;
    bool bRunning = true;
    while (bRunning)
    {
        ThreadPacket* packet = static_cast<ThreadPacket*>(m_pCommandQueue->Receive(true));
        if (!packet)
            continue;
        switch (packet->Type())
        {
        case ThreadPacket::TYPE_USER:
            // While paused, user packets skip ProcessCommand but still go back, so their replies
            // see them as unprocessed.
            if (!bPaused)
            {
                packet->ProcessCommand();
                packet->SetProcessed();
            }
            break;
        case ThreadPacket::TYPE_PAUSE:
            bPaused = true;
            break;
        case ThreadPacket::TYPE_RESUME:
            bPaused = false;
            break;
        case ThreadPacket::TYPE_EXIT:
            bRunning = false;
            break;
        }
        // Every packet, control ones included, goes back, so the main thread receives as many
        // packets as it sent.
        m_pReplyQueue->Send(packet, true);
    }
    Common::M_Log << "WorkerThread::ThreadProc: Ending, Bye!" << endl;
}

bool WorkerThread::Post(ThreadPacket* packet)
{
    if (!m_pThread || !m_pCommandQueue->Send(packet, false))
        return false;
    // Marks that packets may be outstanding, so the next Flush waits for them.
    m_bNeedFlush = 1;
    return true;
}

bool WorkerThread::SendPacket(ThreadPacket* packet)
{
    if (!VEK_ASSERT(not m_pCurPacket))
        return false;
    if (Post(packet))
        return true;
    m_pCurPacket = packet;
    return false;
}

bool WorkerThread::CanSendPacket()
{
    if (!m_pCurPacket)
        return true;
    if (!Post(m_pCurPacket))
        return false;
    m_pCurPacket = nullptr;
    return true;
}

bool WorkerThread::ReceivePackets(bool bBlock, bool bOne)
{
    if (!m_pReplyQueue)
        return false;
    while (ThreadPacket* packet = static_cast<ThreadPacket*>(m_pReplyQueue->Receive(bBlock)))
    {
        bool bResumed = false;
        switch (packet->Type())
        {
        case ThreadPacket::TYPE_USER:
            packet->ProcessReply();
            break;
        case ThreadPacket::TYPE_RESUME:
            bResumed = true;
            break;
        case ThreadPacket::TYPE_EXIT:
            ErrorDialog("WorkerThread::ReceivePackets: Shouldn't get an Exit packet in here!", __FILE__, __LINE__);
            break;
        }
        // Control packets are members of this object and are never deleted; all others end here.
        if (!IsOwnControl(packet))
            delete packet;
        if (bOne || bResumed)
            return bResumed;
    }
    return false;
}

void WorkerThread::SendControl(ThreadPacket* packet, bool front)
{
    while (!(front ? m_pCommandQueue->Jam(packet, false) : m_pCommandQueue->Send(packet, false)))
        ReceivePackets(true, true);
}

bool WorkerThread::IsOwnControl(const ThreadPacket* packet) const
{
    return packet == &m_Pause || packet == &m_Resume || packet == &m_Exit;
}

void WorkerThread::Flush()
{
    if (m_pCurPacket)
    {
        // A parked packet never reached the worker, so it is completed unprocessed here.
        if (m_pCurPacket->Type() == ThreadPacket::TYPE_USER)
            m_pCurPacket->ProcessReply();
        delete m_pCurPacket;
        m_pCurPacket = nullptr;
    }
    if (!m_bNeedFlush)
        return;
    // Jammed at the front, the pause makes the worker skip every user packet queued behind it. The
    // resume at the back comes after all of them, so the replies up to the resume cover everything
    // posted.
    SendControl(&m_Pause, true);
    SendControl(&m_Resume, false);
    VEK_ASSERT(ReceivePackets(true, false));
    m_bNeedFlush = 0;
}
