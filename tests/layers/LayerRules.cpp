/*
 * Reads the layer table out of Markdown text and checks a tree's quoted includes against it.
 * parseLayerTable turns each row into a Layer of folder, targets and links. findViolations maps
 * every target to its layer, works out for each layer the set of layers it reaches through links,
 * resolves each include by file name to a header in the tree, and reports headers whose layer lies
 * outside the including file's set. foldersWithoutLayer names the folders of .c, .cpp and .h files
 * that no layer folder contains.
 */
#include "LayerRules.h"

#include <algorithm>
#include <functional>
#include <regex>
#include <sstream>

namespace korvex::layers {

namespace {

// Strips spaces and tabs only; a blank or all-whitespace string gives an empty string through the
// npos check.
std::string trim(const std::string& s) {
    const auto begin = s.find_first_not_of(" \t");
    if (begin == std::string::npos)
        return {};
    const auto end = s.find_last_not_of(" \t");
    return s.substr(begin, end - begin + 1);
}

// Only called on lines that start with a pipe. A trailing pipe adds no empty cell, because getline
// fails at end of stream rather than yielding an empty piece.
std::vector<std::string> cells(const std::string& row) {
    std::vector<std::string> out;
    std::string cell;
    std::istringstream in(row);
    while (std::getline(in, cell, '|'))
        out.push_back(trim(cell));
    // "| a | b |" splits into "", a, b: drop the empty lead.
    if (!out.empty() && out.front().empty())
        out.erase(out.begin());
    return out;
}

// Returns the text inside each pair of backticks, in order; text outside backticks is ignored, and
// an empty pair does not match because the group needs one character. "`lib_top`, `top-exe`" gives
// lib_top and top-exe.
std::vector<std::string> backticked(const std::string& cell) {
    std::vector<std::string> out;
    static const std::regex name("`([^`]+)`");
    for (auto it = std::sregex_iterator(cell.begin(), cell.end(), name);
         it != std::sregex_iterator(); ++it)
        out.push_back((*it)[1].str());
    return out;
}

// A path without a slash is at the tree root and gets an empty folder.
std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string baseName(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The size check rejects a path that is just ".h".
bool isHeader(const std::string& path) {
    return path.size() > 2 && path.compare(path.size() - 2, 2, ".h") == 0;
}

// Headers count as sources too, so a folder holding only .h files still needs a row.
bool isSource(const std::string& path) {
    for (const char* ext : {".c", ".cpp", ".h"}) {
        const std::string e(ext);
        if (path.size() > e.size() && path.compare(path.size() - e.size(), e.size(), e) == 0)
            return true;
    }
    return false;
}

// The layer whose folder is the deepest one containing `path`; -1 when none does.
int layerOf(const std::vector<Layer>& layers, const std::string& path) {
    int best = -1;
    size_t bestLength = 0;
    for (size_t i = 0; i < layers.size(); ++i) {
        const std::string& folder = layers[i].folder;
        // Matching against folder plus "/" keeps "mid" from claiming "middle/x.cpp". The longest
        // matching folder wins, so "mid/ui/D.cpp" belongs to mid/ui and not to mid.
        if (path.compare(0, folder.size() + 1, folder + "/") == 0 && folder.size() >= bestLength) {
            best = static_cast<int>(i);
            bestLength = folder.size();
        }
    }
    return best;
}

} // namespace

// Lines before the header row are skipped; the first line after it that is empty or lacks a
// leading pipe ends the loop, so only the first such table is read.
std::vector<Layer> parseLayerTable(const std::string& markdown) {
    std::vector<Layer> layers;
    std::istringstream in(markdown);
    std::string line;
    bool inTable = false;
    while (std::getline(in, line)) {
        const std::string t = trim(line);
        if (!inTable) {
            // The header row itself is consumed here and never parsed as a layer.
            inTable = t.rfind("| Layer |", 0) == 0;
            continue;
        }
        if (t.empty() || t[0] != '|')
            break;
        if (t.rfind("|---", 0) == 0)
            continue;
        const std::vector<std::string> row = cells(t);
        // Rows with fewer than four cells are dropped silently.
        if (row.size() < 4)
            continue;
        const std::vector<std::string> folders = backticked(row[2]);
        // A folder cell with no backticked name, or with more than one, gives no layer.
        if (folders.size() != 1)
            continue;
        // Only backticked links survive, so "pthreads" and "QtCore" drop out and a row linking
        // only system libraries gets an empty link list.
        layers.push_back({folders[0], backticked(row[1]), backticked(row[3])});
    }
    return layers;
}

std::vector<std::string> quotedIncludes(const std::string& text) {
    std::vector<std::string> out;
    // Anchored at the line start with only whitespace before '#', so angle-bracket includes and
    // commented-out includes are not matched.
    static const std::regex include(R"re(^\s*#\s*include\s+"([^"]+)")re");
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::smatch m;
        if (std::regex_search(line, m, include))
            out.push_back(m[1].str());
    }
    return out;
}

std::vector<Violation> findViolations(const std::vector<Layer>& layers,
                                      const std::vector<SourceFile>& files) {
    // A target named in two rows maps to the later row.
    std::map<std::string, int> layerOfTarget;
    for (size_t i = 0; i < layers.size(); ++i)
        for (const std::string& target : layers[i].targets)
            layerOfTarget[target] = static_cast<int>(i);

    // Layers each layer reaches through its links, itself included.
    std::vector<std::set<int>> reach(layers.size());
    // Depth-first: insert returning false means the layer is already in from's set, which stops
    // cycles and repeats. Links naming no table target are skipped. In the test table, top links
    // lib_mid_ui, which links lib_mid, which links lib_low, so top reaches all four layers.
    std::function<void(size_t, int)> walk = [&](size_t from, int layer) {
        if (!reach[from].insert(layer).second)
            return;
        for (const std::string& link : layers[size_t(layer)].links) {
            const auto it = layerOfTarget.find(link);
            if (it != layerOfTarget.end())
                walk(from, it->second);
        }
    };
    for (size_t i = 0; i < layers.size(); ++i)
        walk(i, static_cast<int>(i));

    // Headers are keyed by base name alone; when two headers share a name, the later one in files
    // wins.
    std::map<std::string, std::string> headerPath;
    for (const SourceFile& f : files)
        if (isHeader(f.path))
            headerPath[baseName(f.path)] = f.path;

    std::vector<Violation> out;
    for (const SourceFile& f : files) {
        const int own = layerOf(layers, f.path);
        if (own < 0)
            continue;
        for (const std::string& include : f.includes) {
            // Resolved by base name, so "top/Top.h" and "Top.h" both find top/Top.h.
            const auto it = headerPath.find(baseName(include));
            if (it == headerPath.end())
                continue; // generated (ui_*.h) or a system header in quotes
            const int target = layerOf(layers, it->second);
            // A header outside every layer folder is never reported.
            if (target >= 0 && reach[size_t(own)].count(target) == 0)
                out.push_back({f.path, it->second});
        }
    }
    return out;
}

// Returned as a sorted set, so each folder appears once however many files it holds.
std::set<std::string> foldersWithoutLayer(const std::vector<Layer>& layers,
                                          const std::vector<SourceFile>& files) {
    std::set<std::string> out;
    for (const SourceFile& f : files)
        if (isSource(f.path) && layerOf(layers, f.path) < 0)
            out.insert(folderOf(f.path));
    return out;
}

} // namespace korvex::layers
