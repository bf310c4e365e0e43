/* Thin wrapper over a POSIX thread mutex, the one lock primitive of the C media library. */
#ifndef OSAL_MUTEX_H
#define OSAL_MUTEX_H

#include <pthread.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    pthread_mutex_t lock;
} OSA_MutexHndl;

/* Initialises a default (non-recursive) mutex. Returns 0, or the OR of the pthread error
 * codes of the attribute and mutex set-up calls. */
int OSA_mutexCreate(OSA_MutexHndl* hndl);
int OSA_mutexDelete(OSA_MutexHndl* hndl);
int OSA_mutexLock(OSA_MutexHndl* hndl);
int OSA_mutexUnlock(OSA_MutexHndl* hndl);

#ifdef __cplusplus
}
#endif

#endif
