// Runs work on the interface thread on behalf of another thread and waits for it, without
// deadlocking when the interface thread is itself waiting for that other thread to finish.
#pragma once

#include <QMutex>
#include <QWaitCondition>

#include <functional>

class QObject;

namespace korvex {

class InterfaceThreadCall {
public:
    // `context` lives on the interface thread; work posted for it is dropped if it goes away.
    explicit InterfaceThreadCall(QObject* context) : context_(context) {}

    // Runs `work` on the context's thread and returns once it ran (true). Returns false at
    // once, and the work never runs, while the interface thread waits for the calling thread
    // (between abandon() and release()). From the interface thread itself it runs directly.
    bool run(std::function<void()> work);

    // Interface thread, before it waits for a thread that may be inside run(): that run
    // returns false and its posted work is dropped; later runs return false until release().
    void abandon();
    void release();

private:
    QObject* context_;
    QMutex mutex_;
    QWaitCondition finished_;
    unsigned pending_ = 0; // id of the work posted and not yet run, 0 for none
    unsigned nextId_ = 0;
    unsigned doneId_ = 0;
    int abandoned_ = 0;
};

// Abandons pending calls for the lifetime of the scope.
class AbandonedCalls {
public:
    explicit AbandonedCalls(InterfaceThreadCall& call) : call_(call) { call_.abandon(); }
    ~AbandonedCalls() { call_.release(); }
    AbandonedCalls(const AbandonedCalls&) = delete;
    AbandonedCalls& operator=(const AbandonedCalls&) = delete;

private:
    InterfaceThreadCall& call_;
};

} // namespace korvex
