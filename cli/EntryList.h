// Catalogue entry lists given on the command line: "0,2,5-7".
#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace korvex::cli {

// The entries of `text` in ascending order, each once; every entry must be below `count`.
// Nothing (with the reason in `error`) when the text is not such a list.
std::optional<std::vector<int>> parseEntryList(const QString& text, int count, QString* error);

} // namespace korvex::cli
