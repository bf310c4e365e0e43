// The recorder's configuration file "DudadIda.cfg": the 19,008-byte device
// configuration block followed by its MD5 digest, and the viewer's local copies of it.
#pragma once

#include <QString>
#include <cstdint>

namespace korvex::config {

constexpr int kDeviceConfigSize = 19008; // device configuration block
constexpr int kConfigFileSize = 19136;   // "DudadIda.cfg"
constexpr int kDigestOffset = 19008;     // 32 lower-case hex characters of the block's MD5
constexpr int kDigestSize = 32;
constexpr int kMaxConfigFileSize = 3145728; // larger files are refused

// Direction 0 reads the file into the block (MD5 checked), any other value writes the block to
// the file. Returns 0 on success, -1 on every failure (each failure writes a LOG_ERROR line).
int BRIX_Nolx2Viewer(const QString& path, uint8_t* block, int direction);

// The 19,136 bytes of "DudadIda.cfg" for a block: the block as the file carries it, its digest
// and the zero tail.
QByteArray deviceConfigFileImage(const uint8_t* block);

enum class ConfigFileState {
    Read,           // the block, its digest matching
    DigestMismatch, // the block as it stands, but its digest does not match: altered or damaged
    Unreadable,     // missing, not a regular file, of an impossible size or unreadable
};
// Reads a configuration file into the block whatever its digest says, and says whether the
// digest matched. Only for deciding whether the card asks for a password: a mismatching block
// must never be trusted for anything else.
ConfigFileState readMediaConfigState(const QString& path, uint8_t* block);

// Reads the media's "Config/DudadIda.cfg" (the path the recording store holds) into the block.
int readMediaConfig(const QString& path, uint8_t* block);

// The local "DudadIda" folder: the user's documents location + "/DudadIda".
QString localConfigDir();

// Local copy of the device configuration: variants 1, 3, 4 -> "DudadIda.cfg", variant 255 ->
// "DudadIdaTest.cfg", both in localConfigDir(); "" for other variants.
QString localConfigPath(int variant);

// Reads the local copy of the variant; when that fails the block becomes 19,008 zero bytes.
void loadLocalConfig(int variant, uint8_t* block);

} // namespace korvex::config
