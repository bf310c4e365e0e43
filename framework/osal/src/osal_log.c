/* Builds the timestamped error prefix from wall-clock time: seconds are formatted as local time,
   and milliseconds come from the microsecond field. */
#define _POSIX_C_SOURCE 200809L
#include "osal_log.h"

#include <sys/time.h>
#include <time.h>

void OSA_logErrorPrefix(FILE* stream, const char* file, const char* function, int line) {
    if (stream == NULL)
        return;
    struct timeval now;
    gettimeofday(&now, NULL);
    time_t seconds = now.tv_sec;
    struct tm local;
    char stamp[64] = {0};
    /* If local time cannot be resolved, the stamp stays empty and the prefix still prints. */
    if (localtime_r(&seconds, &local) != NULL)
        strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    fprintf(stream, "[%s.%03ld::ERROR(%-20s|%22s|%d)] ", stamp, (long)(now.tv_usec / 1000),
            file ? file : "", function ? function : "", line);
}
