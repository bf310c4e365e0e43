// Sends everything written to the standard error stream into a temporary file until
// finish(), which returns what was written.
#pragma once

#include <cstdio>
#include <string>
#include <unistd.h>

class StderrCapture {
public:
    StderrCapture() {
        std::fflush(stderr);
        file_ = std::tmpfile();
        saved_ = dup(STDERR_FILENO);
        if (file_ != nullptr && saved_ >= 0)
            dup2(fileno(file_), STDERR_FILENO);
    }
    ~StderrCapture() { finish(); }

    std::string finish() {
        if (file_ == nullptr)
            return captured_;
        std::fflush(stderr);
        if (saved_ >= 0) {
            dup2(saved_, STDERR_FILENO);
            close(saved_);
        }
        std::rewind(file_);
        char chunk[4096];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, file_)) > 0)
            captured_.append(chunk, n);
        std::fclose(file_);
        file_ = nullptr;
        return captured_;
    }

private:
    FILE* file_ = nullptr;
    int saved_ = -1;
    std::string captured_;
};
