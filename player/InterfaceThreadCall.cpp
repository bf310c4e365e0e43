/*
 * Posts each piece of work to the context's thread as a queued call and blocks the caller on a
 * condition variable until that work marks its id done, or until abandon() clears the pending id.
 * Each call gets a fresh id, so a posted call that runs after its caller gave up sees a different
 * pending id and does nothing.
 */
#include "InterfaceThreadCall.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

namespace korvex {

bool InterfaceThreadCall::run(std::function<void()> work) {
    if (QThread::currentThread() == context_->thread()) {
        work();
        return true;
    }
    unsigned id = 0;
    {
        QMutexLocker lock(&mutex_);
        if (abandoned_ > 0)
            return false;
        id = ++nextId_;
        pending_ = id;
    }
    QMetaObject::invokeMethod(
        context_,
        [this, id, work = std::move(work)] {
            {
                QMutexLocker lock(&mutex_);
                if (pending_ != id)
                    return; // abandoned before it could run
            }
            work();
            QMutexLocker lock(&mutex_);
            if (pending_ == id) {
                pending_ = 0;
                doneId_ = id;
            }
            finished_.wakeAll();
        },
        Qt::QueuedConnection);

    QMutexLocker lock(&mutex_);
    // The wait ends when this id finished or when abandon() zeroed pending_; only the first case
    // returns true.
    while (doneId_ != id && pending_ == id)
        finished_.wait(&mutex_);
    return doneId_ == id;
}

void InterfaceThreadCall::abandon() {
    QMutexLocker lock(&mutex_);
    ++abandoned_;
    pending_ = 0;
    finished_.wakeAll();
}

void InterfaceThreadCall::release() {
    QMutexLocker lock(&mutex_);
    --abandoned_;
}

} // namespace korvex
