/*
 * Tests the platform's threads and message queues. Thread::Create runs its function, and deleting
 * the thread waits for that run to end. A queue holds a fixed number of messages; Jam puts a
 * message at the front, ahead of those already sent. Both Create calls return null when the heap
 * has no room left.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "Common/base/Thread.h"
#include "Console/OS.h"

namespace
{
void Count(void* data)
{
    ++*static_cast<std::atomic<int>*>(data);
}
}

TEST(GCThread, RunsAtOnceAndDeletingWaitsForItsEnd)
{
    std::atomic<int> runs{0};
    Thread* thread = Thread::Create(Count, &runs);
    ASSERT_NE(thread, nullptr);
    delete thread;
    EXPECT_EQ(runs, 1);
}

TEST(GCMessageQueue, OrderAndCapacity)
{
    int a = 0, b = 0, c = 0;
    MessageQueue* queue = MessageQueue::Create(2);
    ASSERT_NE(queue, nullptr);
    EXPECT_EQ(queue->Receive(false), nullptr);
    EXPECT_TRUE(queue->Send(&a, false));
    EXPECT_TRUE(queue->Jam(&b, false));
    EXPECT_FALSE(queue->Send(&c, false));
    // The jammed message comes out before the one sent first.
    EXPECT_EQ(queue->Receive(false), &b);
    // A blocking Receive returns at once while a message remains.
    EXPECT_EQ(queue->Receive(true), &a);
    delete queue;
    EXPECT_EQ(MessageQueue::Create(0), nullptr);
}

TEST(GCThread, AnExhaustedHeapGivesNoThreadAndNoQueue)
{
    std::atomic<int> runs{0};
    // Limiting the heap to what is already in use makes every further allocation fail.
    OSSetHeapLimit(OSGetHeapUsed());
    Thread* thread = Thread::Create(Count, &runs);
    MessageQueue* queue = MessageQueue::Create(4);
    OSSetHeapLimit(0);
    EXPECT_EQ(thread, nullptr);
    EXPECT_EQ(queue, nullptr);
    EXPECT_EQ(runs, 0);
}
