/*
 * Tests the message queue and thread calls. A three-slot queue is filled and drained without
 * blocking to check order, refusal when full and wrap-round, then with blocking calls from a
 * second std::thread to check that send and receive wait for each other. A thread record is
 * created, resumed and joined to check which calls each state refuses and that bad parameters
 * leave the record empty.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "Console/OSThread.h"

namespace
{
// The queue's capacity of 3 is what makes the fourth send and jam below fail.
struct Queue
{
    OSMessage slots[3];
    OSMessageQueue queue;
    Queue() { OSInitMessageQueue(&queue, slots, 3); }
};

// A message is a number cast to a pointer, never dereferenced.
OSMessage Msg(std::uintptr_t n)
{
    return reinterpret_cast<OSMessage>(n);
}

// Gives 0 when nothing is received, so the tests never send 0.
std::uintptr_t Take(OSMessageQueue& queue, std::int32_t flags)
{
    OSMessage message = nullptr;
    return OSReceiveMessage(&queue, &message, flags) ? reinterpret_cast<std::uintptr_t>(message) : 0;
}

// The thread's entry: 21 comes back as 42.
void* Double(void* param)
{
    return reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(param) * 2);
}
}

TEST(OSMessageQueue, SendAppendsJamInsertsAtTheFront)
{
    Queue q;
    EXPECT_TRUE(OSSendMessage(&q.queue, Msg(1), OS_MESSAGE_NOBLOCK));
    EXPECT_TRUE(OSSendMessage(&q.queue, Msg(2), OS_MESSAGE_NOBLOCK));
    // Jam puts 3 ahead of 1 and 2. The queue then holds three, so sending or jamming 4 fails
    // rather than blocks.
    EXPECT_TRUE(OSJamMessage(&q.queue, Msg(3), OS_MESSAGE_NOBLOCK));
    EXPECT_FALSE(OSSendMessage(&q.queue, Msg(4), OS_MESSAGE_NOBLOCK));
    EXPECT_FALSE(OSJamMessage(&q.queue, Msg(4), OS_MESSAGE_NOBLOCK));
    EXPECT_EQ(Take(q.queue, OS_MESSAGE_NOBLOCK), 3u);
    EXPECT_EQ(Take(q.queue, OS_MESSAGE_NOBLOCK), 1u);
    EXPECT_TRUE(OSSendMessage(&q.queue, Msg(5), OS_MESSAGE_NOBLOCK)); // wraps round the slots
    EXPECT_EQ(Take(q.queue, OS_MESSAGE_NOBLOCK), 2u);
    EXPECT_EQ(Take(q.queue, OS_MESSAGE_NOBLOCK), 5u);
    EXPECT_EQ(Take(q.queue, OS_MESSAGE_NOBLOCK), 0u);
}

TEST(OSMessageQueue, BlockingCallsWaitForTheOtherThread)
{
    Queue q;
    // Filling all three slots makes the blocking send of 4 wait until the taker removes 1.
    for (int i = 1; i <= 3; ++i)
        OSSendMessage(&q.queue, Msg(i), OS_MESSAGE_NOBLOCK);
    std::thread taker([&] {
        for (int i = 1; i <= 4; ++i)
            EXPECT_EQ(Take(q.queue, OS_MESSAGE_BLOCK), std::uintptr_t(i));
    });
    EXPECT_TRUE(OSSendMessage(&q.queue, Msg(4), OS_MESSAGE_BLOCK)); // waits for room
    taker.join();
    // The taker has drained the queue, so this receive must wait for the sender's 9.
    std::thread sender([&] { OSSendMessage(&q.queue, Msg(9), OS_MESSAGE_BLOCK); });
    EXPECT_EQ(Take(q.queue, OS_MESSAGE_BLOCK), 9u); // waits for the message
    sender.join();
}

TEST(OSThread, RunsOnlyOnceResumedAndJoinGivesItsResult)
{
    // Passed as its end address with its size; static so it outlives the thread.
    alignas(32) static char stack[4096];
    OSThread thread;
    EXPECT_FALSE(OSJoinThread(&thread, nullptr));
    ASSERT_TRUE(OSCreateThread(&thread, Double, Msg(21), stack + sizeof stack, sizeof stack, 16));
    // A record already created is refused until it is joined.
    EXPECT_FALSE(OSCreateThread(&thread, Double, Msg(1), stack + sizeof stack, sizeof stack, 16));
    EXPECT_FALSE(OSJoinThread(&thread, nullptr)); // not resumed yet
    ASSERT_TRUE(OSResumeThread(&thread));
    EXPECT_FALSE(OSResumeThread(&thread));
    void* result = nullptr;
    ASSERT_TRUE(OSJoinThread(&thread, &result));
    EXPECT_EQ(result, Msg(42));
    // The record can be used again once joined.
    ASSERT_TRUE(OSCreateThread(&thread, Double, Msg(1), stack + sizeof stack, sizeof stack, 16));
    ASSERT_TRUE(OSResumeThread(&thread));
    EXPECT_TRUE(OSJoinThread(&thread, nullptr));
}

TEST(OSThread, CreateRefusesBadParameters)
{
    static char stack[64];
    OSThread thread;
    // Each call breaks one rule: null entry, null stack, zero size, priority 32, priority -1.
    // Priority 16 is accepted above.
    EXPECT_FALSE(OSCreateThread(&thread, nullptr, nullptr, stack + 64, 64, 16));
    EXPECT_FALSE(OSCreateThread(&thread, Double, nullptr, nullptr, 64, 16));
    EXPECT_FALSE(OSCreateThread(&thread, Double, nullptr, stack + 64, 0, 16));
    EXPECT_FALSE(OSCreateThread(&thread, Double, nullptr, stack + 64, 64, 32));
    EXPECT_FALSE(OSCreateThread(&thread, Double, nullptr, stack + 64, 64, -1));
    EXPECT_EQ(thread.state, OS_THREAD_EMPTY);
}
