/*
 * Runs console-style threads on host threads and passes message words between them through a ring
 * of caller-owned slots guarded by a mutex. A thread record goes from empty to suspended (create),
 * to running (resume, which starts the host thread), and back to empty (join); each call checks
 * for the state it needs and fails otherwise. In a queue, first is the front slot and used counts
 * the messages held, so the back slot is (first + used) mod count. Two condition variables wake
 * senders waiting for room and receivers waiting for a message.
 */
#include "Console/OSThread.h"

bool OSCreateThread(OSThread* thread, OSThreadFunc func, void* param, void* stackTop, std::uint32_t stackSize,
                    std::int32_t priority)
{
    if (!thread || !func || !stackTop || stackSize == 0 || priority < OS_PRIORITY_MAX || priority > OS_PRIORITY_MIN ||
        thread->state != OS_THREAD_EMPTY)
        return false;
    thread->func = func;
    thread->param = param;
    thread->stackTop = stackTop;
    thread->stackSize = stackSize;
    thread->priority = priority;
    thread->result = nullptr;
    thread->state = OS_THREAD_SUSPENDED;
    return true;
}

bool OSResumeThread(OSThread* thread)
{
    if (!thread || thread->state != OS_THREAD_SUSPENDED)
        return false;
    thread->state = OS_THREAD_RUNNING;
    // The lambda captures the record's address, so the record must stay where it is until
    // OSJoinThread. The result is written on the host thread and read only after join.
    thread->host = std::thread([thread] { thread->result = thread->func(thread->param); });
    return true;
}

bool OSJoinThread(OSThread* thread, void** result)
{
    if (!thread || thread->state != OS_THREAD_RUNNING)
        return false;
    thread->host.join();
    if (result)
        *result = thread->result;
    thread->state = OS_THREAD_EMPTY;
    return true;
}

void OSInitMessageQueue(OSMessageQueue* queue, OSMessage* slots, std::int32_t count)
{
    std::lock_guard<std::mutex> hold(queue->lock);
    queue->slots = slots;
    queue->count = count;
    queue->first = 0;
    queue->used = 0;
}

namespace
{
// Waits for room (blocking) and places the message at the back or the front.
bool Put(OSMessageQueue* queue, OSMessage message, std::int32_t flags, bool front)
{
    std::unique_lock<std::mutex> hold(queue->lock);
    if (queue->count <= 0)
        return false;
    // Only a flags value of exactly OS_MESSAGE_BLOCK waits; any other value fails at once when the
    // queue is full.
    if (flags != OS_MESSAGE_BLOCK && queue->used == queue->count)
        return false;
    queue->notFull.wait(hold, [queue] { return queue->used < queue->count; });
    if (front)
    {
        // Steps the front back by one slot, wrapping: with count 4 and first 0, the jammed message
        // goes into slot 3.
        queue->first = (queue->first + queue->count - 1) % queue->count;
        queue->slots[queue->first] = message;
    }
    else
        queue->slots[(queue->first + queue->used) % queue->count] = message;
    ++queue->used;
    queue->notEmpty.notify_one();
    return true;
}
}

bool OSSendMessage(OSMessageQueue* queue, OSMessage message, std::int32_t flags)
{
    return Put(queue, message, flags, false);
}

bool OSJamMessage(OSMessageQueue* queue, OSMessage message, std::int32_t flags)
{
    return Put(queue, message, flags, true);
}

bool OSReceiveMessage(OSMessageQueue* queue, OSMessage* message, std::int32_t flags)
{
    std::unique_lock<std::mutex> hold(queue->lock);
    if (queue->count <= 0)
        return false;
    if (flags != OS_MESSAGE_BLOCK && queue->used == 0)
        return false;
    queue->notEmpty.wait(hold, [queue] { return queue->used > 0; });
    if (message)
        *message = queue->slots[queue->first];
    // Receiving advances the front by one slot with wraparound, leaving the slot's old word in
    // place until it is overwritten.
    queue->first = (queue->first + 1) % queue->count;
    --queue->used;
    queue->notFull.notify_one();
    return true;
}
