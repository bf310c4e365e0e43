/*
 * Supplies passwords for protected media: a password given on the command line is checked
 * directly, and otherwise the user is asked up to three times on the controlling terminal with
 * echo off. When stdin is not a terminal, or the first prompt gets no line, the shared outcome is
 * marked noWayToAsk and the prompt answers false.
 */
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
    // Echo is turned off only when the terminal settings could be read, and the saved settings
    // come back after the line even if reading it failed.
    if (haveTermios) {
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(fd, TCSAFLUSH, &quiet);
    }
    std::fputs(promptText, tty);
    std::fflush(tty);
    // Input longer than 255 bytes is cut there, and the rest is left unread.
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

std::optional<QString> readPasswordLine(FILE* in) {
    QByteArray line;
    int c;
    while ((c = std::fgetc(in)) != EOF && c != '\n')
        line += char(c);
    // Returns empty only at end of input with nothing read; a bare newline gives an empty
    // password.
    if (c == EOF && line.isEmpty())
        return std::nullopt;
    if (line.endsWith('\r'))
        line.chop(1);
    return QString::fromLocal8Bit(line);
}

QString passwordNeededMessage() {
    return QStringLiteral("this card is protected by a password: give it with --password "
                          "TEXT, or with --password-stdin to read it from a pipe");
}

PasswordPrompt terminalPasswordPrompt(const std::optional<QString>& givenPassword,
                                      std::shared_ptr<PasswordOutcome> outcome) {
    return [givenPassword, outcome](const PasswordRequest& request) {
        if (givenPassword)
            return checkPassword(*givenPassword, request.stored, request.mode, request.key);
        const auto nobodyToAsk = [&outcome] {
            if (outcome)
                outcome->noWayToAsk = true;
            return false;
        };
        if (!isatty(STDIN_FILENO))
            return nobodyToAsk();
        for (int attempt = 0; attempt < kTerminalTries; ++attempt) {
            const auto typed = readHiddenLine("Password: ");
            if (!typed)
                return attempt == 0 ? nobodyToAsk() : false;
            if (checkPassword(*typed, request.stored, request.mode, request.key))
                return true;
            std::fputs("Incorrect password!!\n", stderr);
        }
        return false;
    };
}

} // namespace korvex::cli
