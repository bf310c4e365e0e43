#include "TerminalPassword.h"

#include <cstdio>
#include <cstring>
#include <termios.h>
#include <unistd.h>

namespace korvex::cli {

namespace {

constexpr int kTerminalTries = 3;

// Reads one line from /dev/tty with echo off; empty when there is no terminal.
std::optional<QString> readHiddenLine(const char* promptText) {
    FILE* tty = std::fopen("/dev/tty", "r+");
    if (!tty)
        return std::nullopt;
    const int fd = fileno(tty);
    termios saved{};
    const bool haveTermios = tcgetattr(fd, &saved) == 0;
    if (haveTermios) {
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(fd, TCSAFLUSH, &quiet);
    }
    std::fputs(promptText, tty);
    std::fflush(tty);
    char line[256] = {};
    const bool got = std::fgets(line, sizeof line, tty) != nullptr;
    if (haveTermios)
        tcsetattr(fd, TCSAFLUSH, &saved);
    std::fputs("\n", tty);
    std::fclose(tty);
    if (!got)
        return std::nullopt;
    line[std::strcspn(line, "\r\n")] = '\0';
    return QString::fromLocal8Bit(line);
}

} // namespace

PasswordPrompt terminalPasswordPrompt(const std::optional<QString>& givenPassword) {
    return [givenPassword](const PasswordRequest& request) {
        if (givenPassword)
            return checkPassword(*givenPassword, request.stored, request.mode, request.key);
        if (!isatty(STDIN_FILENO))
            return false;
        for (int attempt = 0; attempt < kTerminalTries; ++attempt) {
            const auto typed = readHiddenLine("Password: ");
            if (!typed)
                return false;
            if (checkPassword(*typed, request.stored, request.mode, request.key))
                return true;
            std::fputs("Incorrect password!!\n", stderr);
        }
        return false;
    };
}

} // namespace korvex::cli
