// Times given on the command line: "yyyy-MM-dd HH:mm:ss" in local time, or seconds since 1970.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace korvex::cli {

std::optional<int64_t> parseTimeArgument(const QString& text);

} // namespace korvex::cli
