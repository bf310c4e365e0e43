// Test helpers: a private home and documents folder per test, block and file helpers.
#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace korvex::config::test {

// Points HOME, XDG_CONFIG_HOME and XDG_DOCUMENTS_DIR at a fresh temporary folder, so that the
// documents location is <temp>/Documents; restores nothing (every test gets its own folder).
class TempHomeTest : public ::testing::Test {
protected:
    void SetUp() override;
    QString root() const { return dir_->path(); }
    QString documents() const { return root() + "/Documents"; }

private:
    std::unique_ptr<QTemporaryDir> dir_;
};

std::vector<uint8_t> patternBlock(uint32_t seed);
QByteArray readAll(const QString& path);
bool writeAll(const QString& path, const QByteArray& data);
// A complete "DudadIda.cfg" image of the block (digest and zero tail), built independently of
// the library.
QByteArray configImage(const std::vector<uint8_t>& block);

// Runs fn with a file-size limit (RLIMIT_FSIZE, honoured by root too) and SIGXFSZ ignored.
template <typename Fn> auto withFileSizeLimit(long bytes, Fn fn) -> decltype(fn());
void setFileSizeLimit(long bytes); // bytes < 0 restores the previous limit

template <typename Fn> auto withFileSizeLimit(long bytes, Fn fn) -> decltype(fn()) {
    setFileSizeLimit(bytes);
    auto result = fn();
    setFileSizeLimit(-1);
    return result;
}

} // namespace korvex::config::test
