#pragma once
// Threads and message queues as thin interfaces over the platform's operating system, so that
// the worker logic above them is portable. The platform layer supplies both factories.

class Thread
{
public:
    typedef void (*Function)(void* data);

    virtual ~Thread() = default; // waits for the thread's end

    // Starts fn(data) on a new thread at once; null when the platform cannot make one.
    static Thread* Create(Function fn, void* data);
};

// A fixed number of message words, handed from one thread to another in order. Blocking calls
// wait for room or for a message; non-blocking calls fail at once.
class MessageQueue
{
public:
    virtual ~MessageQueue() = default;
    // Appends at the back; false when the message was not queued.
    virtual bool Send(void* message, bool block) = 0;
    // Inserts at the front; false when the message was not queued.
    virtual bool Jam(void* message, bool block) = 0;
    // Takes from the front; null when nothing was taken.
    virtual void* Receive(bool block) = 0;

    // A queue of n message slots; null when the platform cannot make one.
    static MessageQueue* Create(int n);
};
