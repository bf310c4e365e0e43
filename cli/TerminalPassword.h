// The command-line tool's answer to a password request: the --password option when given,
// otherwise the terminal (without echo), otherwise a refusal.
#pragma once

#include "PasswordCheck.h"

#include <cstdio>
#include <memory>
#include <optional>

namespace korvex::cli {

// What became of the password question, for the message when the media stays closed.
struct PasswordOutcome {
    // A password was asked for but there was neither --password nor a terminal to type it on.
    bool noWayToAsk = false;
};

// `outcome`, when given, is filled in as the prompt is used (on the calling thread).
PasswordPrompt terminalPasswordPrompt(const std::optional<QString>& givenPassword,
                                      std::shared_ptr<PasswordOutcome> outcome = nullptr);

// The first line of `in` without its line end; empty when `in` ends before any character.
std::optional<QString> readPasswordLine(FILE* in);

// The words for a card that needs a password nobody could give.
QString passwordNeededMessage();

} // namespace korvex::cli
