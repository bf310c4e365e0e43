/*
 * Each wrapper rejects a null handle with EINVAL and otherwise returns the pthread call's own
 * result, so zero means success.
 */
#include "osal_mutex.h"

#include <errno.h>
#include <stddef.h>

int OSA_mutexCreate(OSA_MutexHndl* hndl) {
    if (hndl == NULL)
        return EINVAL;
    pthread_mutexattr_t attr;
    int status = pthread_mutexattr_init(&attr);
    if (status != 0)
        return status;
    status |= pthread_mutex_init(&hndl->lock, &attr);
    /* The attribute object is destroyed even when mutex set-up failed, because it was initialised
       above. */
    status |= pthread_mutexattr_destroy(&attr);
    return status;
}

int OSA_mutexDelete(OSA_MutexHndl* hndl) {
    if (hndl == NULL)
        return EINVAL;
    return pthread_mutex_destroy(&hndl->lock);
}

int OSA_mutexLock(OSA_MutexHndl* hndl) {
    if (hndl == NULL)
        return EINVAL;
    return pthread_mutex_lock(&hndl->lock);
}

int OSA_mutexUnlock(OSA_MutexHndl* hndl) {
    if (hndl == NULL)
        return EINVAL;
    return pthread_mutex_unlock(&hndl->lock);
}
