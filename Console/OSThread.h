#pragma once
// Stand-in for the console's operating-system threads and message queues, over host threads.
//
// A thread is created suspended on a stack the caller provides (its top address and size) and
// starts with OSResumeThread. The host runs it on a stack of its own; the given stack is only
// checked and recorded. A message queue holds a fixed number of message words in slots the
// caller provides; sending appends at the back, jamming inserts at the front, receiving takes
// from the front. With OS_MESSAGE_BLOCK a call waits for room or for a message; without, it
// fails at once.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

typedef void* OSMessage;
typedef void* (*OSThreadFunc)(void* param);

enum : std::int32_t
{
    OS_MESSAGE_NOBLOCK = 0,
    OS_MESSAGE_BLOCK = 1,
};

// Priorities run from 0 (most urgent) to 31.
constexpr std::int32_t OS_PRIORITY_MIN = 31;
constexpr std::int32_t OS_PRIORITY_MAX = 0;

enum OSThreadState : std::uint8_t
{
    OS_THREAD_EMPTY,     // never created, or joined
    OS_THREAD_SUSPENDED, // created, not resumed yet
    OS_THREAD_RUNNING,   // resumed; may have returned already
};

struct OSThread
{
    OSThreadFunc func = nullptr;
    void* param = nullptr;
    void* stackTop = nullptr;
    std::uint32_t stackSize = 0;
    std::int32_t priority = 0;
    OSThreadState state = OS_THREAD_EMPTY;
    void* result = nullptr;
    std::thread host;
};

// Prepares a suspended thread that will run func(param). False (and nothing made) for a null
// thread or function, a null stack, a zero size, a priority outside 0-31, or a thread that is
// already in use.
bool OSCreateThread(OSThread* thread, OSThreadFunc func, void* param, void* stackTop, std::uint32_t stackSize,
                    std::int32_t priority);
// Starts a suspended thread. False when it is not suspended.
bool OSResumeThread(OSThread* thread);
// Waits for a resumed thread to return; its result goes to *result when given. The thread
// record can then be created again. False when the thread was never resumed.
bool OSJoinThread(OSThread* thread, void** result);

struct OSMessageQueue
{
    OSMessage* slots = nullptr;
    std::int32_t count = 0; // slots in all
    std::int32_t first = 0; // slot of the front message
    std::int32_t used = 0;  // messages held
    std::mutex lock;
    std::condition_variable notEmpty;
    std::condition_variable notFull;
};

// Makes the queue empty over count caller-owned slots (count at least 1).
void OSInitMessageQueue(OSMessageQueue* queue, OSMessage* slots, std::int32_t count);
// Appends at the back. False when the queue is full and flags is OS_MESSAGE_NOBLOCK.
bool OSSendMessage(OSMessageQueue* queue, OSMessage message, std::int32_t flags);
// Inserts at the front. False when the queue is full and flags is OS_MESSAGE_NOBLOCK.
bool OSJamMessage(OSMessageQueue* queue, OSMessage message, std::int32_t flags);
// Takes the front message into *message (when given). False when the queue is empty and
// flags is OS_MESSAGE_NOBLOCK.
bool OSReceiveMessage(OSMessageQueue* queue, OSMessage* message, std::int32_t flags);
