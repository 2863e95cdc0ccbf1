#pragma once
// The console's forms of Thread and MessageQueue, over the operating system's threads and
// message queues. They sit with the lowest platform services because the portable worker
// thread makes them directly; their memory comes straight from the platform heap.

#include <cstddef>

#include "Common/base/Thread.h"
#include "Console/OSThread.h"

// Objects on the platform heap; a failed allocation gives a null object.
struct PlatformHeapObject
{
    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* p);
};

class GCThread : public Thread, public OSThread, public PlatformHeapObject
{
public:
    static constexpr unsigned long kStackSize = 4096;
    static constexpr int kPriority = 16;

    GCThread(Function fn, void* data);
    ~GCThread() override; // waits for the thread's end, then frees the stack

    // Creates the operating-system thread on the stack and starts it; false when it fails.
    bool Start();

private:
    static void* ThreadProc(void* self);

    Function m_pfnMain;
    void* m_pvData;
    void* m_pvStack;
};

class GCMessageQueue : public MessageQueue, public PlatformHeapObject
{
public:
    explicit GCMessageQueue(int n);
    ~GCMessageQueue() override;

    bool IsValid() const { return m_paMessage != nullptr; }

    bool Send(void* message, bool block) override;
    bool Jam(void* message, bool block) override;
    void* Receive(bool block) override;

private:
    OSMessageQueue m_Queue;
    OSMessage* m_paMessage;
};
