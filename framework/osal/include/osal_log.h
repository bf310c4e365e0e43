/* Error log line shared by the C media library, the recording store and the
 * configuration store. LOG_ERROR writes the prefix only; the caller then
 * writes its message text to stderr itself (usually with fprintf). */
#ifndef OSAL_LOG_H
#define OSAL_LOG_H

#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Writes "[YYYY-mm-dd HH:MM:SS.mmm::ERROR(file|function|line)] " to stream. */
void OSA_logErrorPrefix(FILE* stream, const char* file, const char* function, int line);

#ifdef __cplusplus
}
#endif

/* LOG_ERROR(fmt, ...) writes the prefix and then the message to stderr. */
#define LOG_ERROR(...)                                                                             \
    do {                                                                                           \
        OSA_logErrorPrefix(stderr, __FILE__, __func__, __LINE__);                                  \
        fprintf(stderr, __VA_ARGS__);                                                              \
    } while (0)

#endif
