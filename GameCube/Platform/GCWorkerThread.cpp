/*
 * Builds the console's threads and message queues on the platform heap. The Create functions give
 * null, deleting the object, when its allocation or start fails. Each GCThread is its own
 * operating-system thread object and the argument ThreadProc gets, which runs the stored function
 * with its data.
 */
#include "GameCube/Platform/GCWorkerThread.h"

#include "Common/base/Platform.h"

void* PlatformHeapObject::operator new(std::size_t size) noexcept
{
    // The operator is noexcept, so a null result skips the constructor and new yields null, which
    // the Create functions test.
    return Platform::HeapAlloc(u32(size));
}

void PlatformHeapObject::operator delete(void* p)
{
    Platform::HeapFree(p);
}

GCThread::GCThread(Function fn, void* data)
    : m_pfnMain(fn), m_pvData(data), m_pvStack(Platform::HeapAlloc(kStackSize))
{
}

GCThread::~GCThread()
{
    // The stack is freed only after the thread has ended, since it runs on it.
    OSJoinThread(this, nullptr);
    Platform::HeapFree(m_pvStack);
}

bool GCThread::Start()
{
    if (!m_pvStack)
        return false;
    // The end of the block is what is handed over as the stack.
    void* stackTop = static_cast<char*>(m_pvStack) + kStackSize;
    // The thread is resumed only once its creation succeeded.
    return OSCreateThread(this, ThreadProc, this, stackTop, kStackSize, kPriority) && OSResumeThread(this);
}

void* GCThread::ThreadProc(void* self)
{
    GCThread* thread = static_cast<GCThread*>(self);
    thread->m_pfnMain(thread->m_pvData);
    return nullptr;
}

Thread* Thread::Create(Function fn, void* data)
{
    GCThread* thread = new GCThread(fn, data);
    if (thread && !thread->Start())
    {
        delete thread;
        return nullptr;
    }
    return thread;
}

GCMessageQueue::GCMessageQueue(int n)
    : m_paMessage(n > 0 ? static_cast<OSMessage*>(Platform::HeapAlloc(u32(sizeof(OSMessage) * unsigned(n)))) : nullptr)
{
    // A count of 0 or less, or a failed allocation, gives a queue of no capacity, which IsValid
    // rejects.
    OSInitMessageQueue(&m_Queue, m_paMessage, m_paMessage ? n : 0);
}

GCMessageQueue::~GCMessageQueue()
{
    Platform::HeapFree(m_paMessage);
}

namespace
{
std::int32_t BlockFlag(bool block)
{
    return block ? OS_MESSAGE_BLOCK : OS_MESSAGE_NOBLOCK;
}
}

bool GCMessageQueue::Send(void* message, bool block)
{
    return OSSendMessage(&m_Queue, message, BlockFlag(block));
}

bool GCMessageQueue::Jam(void* message, bool block)
{
    return OSJamMessage(&m_Queue, message, BlockFlag(block));
}

void* GCMessageQueue::Receive(bool block)
{
    OSMessage message = nullptr;
    // A failed receive gives null, so a null message sent cannot be told from an empty queue.
    return OSReceiveMessage(&m_Queue, &message, BlockFlag(block)) ? message : nullptr;
}

MessageQueue* MessageQueue::Create(int n)
{
    GCMessageQueue* queue = new GCMessageQueue(n);
    if (queue && !queue->IsValid())
    {
        delete queue;
        return nullptr;
    }
    return queue;
}
