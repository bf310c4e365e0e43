// The command-line tool's answer to a password request: the --password option when given,
// otherwise the terminal (without echo), otherwise a refusal.
#pragma once

#include "PasswordCheck.h"

#include <optional>

namespace korvex::cli {

PasswordPrompt terminalPasswordPrompt(const std::optional<QString>& givenPassword);

} // namespace korvex::cli
