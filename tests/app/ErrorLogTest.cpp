/*
 * Checks the error prefix OSA_logErrorPrefix writes, "[local
 * time.milliseconds::ERROR(file|function|line)] ". It also checks that LOG_ERROR, called from C
 * and from C++, writes that prefix and then the formatted message to stderr. prefixFor captures
 * the prefix in a memory stream and notes the wall-clock second just before and after the call,
 * which bounds the stamp. The C caller sits in its own C file and records the line of its
 * LOG_ERROR in log_from_c_line.
 */
#include "StderrCapture.h"
#include "osal_log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <regex>
#include <string>

extern "C" {
// Set by log_from_c to the line of its own LOG_ERROR, so the line field can be checked without
// hard-coding a number.
extern int log_from_c_line;
void log_from_c(const char* name);
}

namespace {

// "[YYYY-mm-dd HH:MM:SS.mmm::ERROR(file|function|line)] "
#define KORVEX_PREFIX_PATTERN                                                                      \
    R"(^\[(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})\.(\d{3})::ERROR\(([^|]*)\|([^|]*)\|(-?\d+)\)\] )"
// kPrefix matches the prefix at the start of longer output, while kPrefixAlone appends "$" so the
// whole string must be the prefix. The groups are: 1 date and time to the second, 2 milliseconds,
// 3 file, 4 function, 5 line.
const std::regex kPrefix(KORVEX_PREFIX_PATTERN);
const std::regex kPrefixAlone(KORVEX_PREFIX_PATTERN "$");

// Uses the same fixed-width, zero-padded layout as group 1, so the stamps compare in time order as
// plain strings.
std::string localStamp(time_t when) {
    struct tm local;
    localtime_r(&when, &local);
    char text[64];
    strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

std::string prefixFor(const char* file, const char* function, int line, std::string& before,
                      std::string& after) {
    char* text = nullptr;
    size_t size = 0;
    // The memory stream grows a malloc'd buffer. text and size are final only after fclose, and
    // the buffer must then be released with free.
    FILE* stream = open_memstream(&text, &size);
    before = localStamp(time(nullptr));
    OSA_logErrorPrefix(stream, file, function, line);
    after = localStamp(time(nullptr));
    fclose(stream);
    std::string result(text, size);
    free(text);
    return result;
}

TEST(ErrorLog, PrefixLayout) {
    const struct {
        const char* file;
        const char* function;
        int line;
        const char* fileField;
        const char* functionField;
    } cases[] = {
        {"config/Config.cpp", "BRIX_Nolx2Viewer", 88, "config/Config.cpp   ",
         "      BRIX_Nolx2Viewer"},
        {"framework/common/velsor_av_media/velsor_av_muxer.c", "__brix_avmux_utils_alloc_handle",
         1234, "framework/common/velsor_av_media/velsor_av_muxer.c",
         "__brix_avmux_utils_alloc_handle"},
        {"", "", 0, "                    ", "                      "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::string before, after;
        const std::string prefix = prefixFor(c.file, c.function, c.line, before, after);
        std::smatch m;
        ASSERT_TRUE(std::regex_match(prefix, m, kPrefixAlone)) << prefix;
        // Local time, within the call.
        EXPECT_GE(m[1].str(), before);
        EXPECT_LE(m[1].str(), after);
        EXPECT_EQ(m[3].str(), c.fileField);
        EXPECT_EQ(m[4].str(), c.functionField);
        EXPECT_EQ(m[5].str(), std::to_string(c.line));
        EXPECT_EQ(prefix.back(), ' ');
        EXPECT_EQ(prefix.find('\n'), std::string::npos);
    }
}

TEST(ErrorLog, MissingStreamIsIgnored) {
    // There is no expectation: the test passes as long as the call with a null stream returns.
    OSA_logErrorPrefix(nullptr, "a.c", "f", 1);
}

TEST(ErrorLog, LogErrorFromCWritesPrefixThenMessageToStderr) {
    StderrCapture capture;
    log_from_c("DudadIda.cfg");
    const std::string text = capture.finish();

    std::smatch m;
    ASSERT_TRUE(std::regex_search(text, m, kPrefix)) << text;
    EXPECT_EQ(m.position(0), 0);
    const std::string file = m[3].str();
    // The file field is whatever __FILE__ gave the C compiler, at least 20 characters after
    // padding. The test only asks that it contain the file name.
    EXPECT_GE(file.size(), 20u);
    EXPECT_NE(file.find("error_log_from_c.c"), std::string::npos) << file;
    // "log_from_c" has 10 characters, so it is padded with 12 spaces to reach 22.
    EXPECT_EQ(m[4].str(), "            log_from_c");
    EXPECT_EQ(m[5].str(), std::to_string(log_from_c_line));
    EXPECT_EQ(text.substr(m.length(0)), "File not found!!! DudadIda.cfg\n");
}

TEST(ErrorLog, LogErrorFromCpp) {
    StderrCapture capture;
    // __LINE__ + 1 names the LOG_ERROR line, so the two lines must stay next to each other.
    const int line = __LINE__ + 1;
    LOG_ERROR("bank %d is empty\n", 7);
    const std::string text = capture.finish();
    std::smatch m;
    ASSERT_TRUE(std::regex_search(text, m, kPrefix)) << text;
    EXPECT_EQ(m[5].str(), std::to_string(line));
    // Inside a gtest body the function name is "TestBody", 8 characters, padded on the left with
    // 14 spaces.
    EXPECT_EQ(m[4].str(), std::string(22 - 8, ' ') + "TestBody");
    EXPECT_EQ(text.substr(m.length(0)), "bank 7 is empty\n");
}

} // namespace
