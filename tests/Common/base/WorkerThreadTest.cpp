#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "Common/base/WorkerThread.h"
#include "Console/OS.h"

namespace
{
// A gate the worker can wait at until the main thread opens it.
struct Gate
{
    std::mutex lock;
    std::condition_variable changed;
    bool entered = false;
    bool open = false;

    void Enter()
    {
        std::unique_lock<std::mutex> hold(lock);
        entered = true;
        changed.notify_all();
        changed.wait(hold, [this] { return open; });
    }
    void WaitEntered()
    {
        std::unique_lock<std::mutex> hold(lock);
        changed.wait(hold, [this] { return entered; });
    }
    void Open()
    {
        std::lock_guard<std::mutex> hold(lock);
        open = true;
        changed.notify_all();
    }
};

// Records its replies as "<name>+" (processed) or "<name>-" (returned unprocessed).
struct Packet : UserThreadPacket
{
    Packet(std::string* log, char name, std::function<void()> command = {}, std::function<void()> reply = {})
        : m_pLog(log), m_cName(name), m_Command(std::move(command)), m_Reply(std::move(reply))
    {
    }
    void ProcessCommand() override
    {
        if (m_Command)
            m_Command();
    }
    void ProcessReply() override
    {
        *m_pLog += m_cName;
        *m_pLog += m_bProcessed ? '+' : '-';
        if (m_Reply)
            m_Reply();
    }

    std::string* m_pLog;
    char m_cName;
    std::function<void()> m_Command;
    std::function<void()> m_Reply;
};
}

TEST(WorkerThread, ProcessesPacketsInOrder)
{
    std::string log;
    WorkerThread worker(16);
    for (char name : {'a', 'b', 'c'})
        EXPECT_TRUE(worker.SendPacket(new Packet(&log, name)));
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(worker.ReceivePackets(true, true));
    EXPECT_EQ(log, "a+b+c+");
    EXPECT_FALSE(worker.ReceivePackets(false, false));
}

TEST(WorkerThread, FlushReturnsQueuedPacketsUnprocessedBehindTheOneInHand)
{
    std::string log;
    Gate gate;
    WorkerThread worker(4);
    // u is done and waits in the reply queue; its reply, completed inside the flush after the
    // pause went in, lets the long packet g finish.
    worker.SendPacket(new Packet(&log, 'u', {}, [&] { gate.Open(); }));
    worker.SendPacket(new Packet(&log, 'g', [&] { gate.Enter(); }));
    gate.WaitEntered();
    worker.SendPacket(new Packet(&log, 'a'));
    worker.SendPacket(new Packet(&log, 'b'));
    worker.Flush();
    EXPECT_EQ(log, "u+g+a-b-");
    worker.Flush(); // nothing sent since: nothing to do
    EXPECT_EQ(log, "u+g+a-b-");
    // The worker runs normally after a flush.
    worker.SendPacket(new Packet(&log, 'c'));
    worker.ReceivePackets(true, true);
    EXPECT_EQ(log, "u+g+a-b-c+");
}

TEST(WorkerThread, APacketThatFindsTheQueueFullWaitsUntilThereIsRoom)
{
    std::string log;
    Gate gate;
    WorkerThread worker(2);
    worker.SendPacket(new Packet(&log, 'g', [&] { gate.Enter(); }));
    gate.WaitEntered();
    EXPECT_TRUE(worker.SendPacket(new Packet(&log, 'a')));
    EXPECT_TRUE(worker.SendPacket(new Packet(&log, 'b')));
    EXPECT_FALSE(worker.SendPacket(new Packet(&log, 'c'))); // kept, to be sent again
    EXPECT_FALSE(worker.CanSendPacket());
    gate.Open();
    while (!worker.CanSendPacket())
        std::this_thread::yield();
    for (int i = 0; i < 4; ++i)
        worker.ReceivePackets(true, true);
    EXPECT_EQ(log, "g+a+b+c+");
}

TEST(WorkerThread, FlushCompletesAPacketThatNeverWentOut)
{
    std::string log;
    Gate gate;
    WorkerThread worker(1);
    worker.SendPacket(new Packet(&log, 'g', [&] { gate.Enter(); }));
    gate.WaitEntered();
    worker.SendPacket(new Packet(&log, 'a'));
    EXPECT_FALSE(worker.SendPacket(new Packet(&log, 'w')));
    gate.Open();
    worker.Flush();
    // w is completed first, without going out; a may or may not be done by then.
    ASSERT_EQ(log.size(), 6u);
    EXPECT_EQ(log.substr(0, 4), "w-g+");
    EXPECT_EQ(log[4], 'a');
}

TEST(WorkerThread, EndingCompletesOutstandingWork)
{
    std::string log;
    {
        WorkerThread worker(4);
        worker.SendPacket(new Packet(&log, 'a'));
        worker.SendPacket(new Packet(&log, 'b'));
    }
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0], 'a');
    EXPECT_EQ(log[2], 'b');
    WorkerThread idle(16); // an idle worker ends at once
}

TEST(WorkerThread, FlushingAndEndingNeedNoMemory)
{
    std::string log;
    {
        WorkerThread worker(4);
        Packet* b = new Packet(&log, 'b');
        worker.SendPacket(new Packet(&log, 'a'));
        OSSetHeapLimit(OSGetHeapUsed());
        worker.Flush();
        worker.SendPacket(b);
    } // ends with b outstanding
    OSSetHeapLimit(0);
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0], 'a');
    EXPECT_EQ(log[2], 'b');
}
