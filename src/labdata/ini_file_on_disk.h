#pragma once

#include "organizer_settings.h"

#include <filesystem>
#include <string>
#include <string_view>

// The file's bytes with exactly one key set: the first line of that key in the
// first section of that name gets the new value (the key keeps its spelling);
// a missing key is added after the last line of that section, a missing
// section at the end. Every other byte (comments, blank lines, line ends)
// stays as it was; added lines use the file's own line end (CR LF in a file
// without one). Reading follows the rules of OrganizerSettings.
std::string SetIniValueInBytes(std::string_view bytes, std::string_view section, std::string_view key,
                               std::string_view value);

// An INI file on disk, for the program's own settings. Every read reads the
// file anew (a missing or unreadable file gives the defaults); every write
// changes that single key through SetIniValueInBytes and replaces the file
// through a temporary file and a rename. A write that would change nothing
// leaves the file alone. A failed write raises EKalvunaError naming the file.
class IniFileOnDisk {
public:
    explicit IniFileOnDisk(std::filesystem::path path);

    const std::filesystem::path& Path() const { return m_path; }

    // The file as it is now, for several reads at once.
    OrganizerSettings Snapshot() const;

    bool SectionExists(std::string_view section) const;
    bool ValueExists(std::string_view section, std::string_view key) const;
    std::string ReadString(std::string_view section, std::string_view key, std::string_view defaultValue) const;
    int ReadInteger(std::string_view section, std::string_view key, int defaultValue) const;
    bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;

    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, int value);
    void WriteBool(std::string_view section, std::string_view key, bool value);

private:
    std::filesystem::path m_path;
};
