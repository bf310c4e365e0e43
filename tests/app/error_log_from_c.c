/* The error log line used from C, as the media library uses it. */
#include "osal_log.h"

int log_from_c_line;

void log_from_c(const char* name) {
    log_from_c_line = __LINE__ + 1;
    LOG_ERROR("File not found!!! %s\n", name);
}
