/*
 * Reads and writes single settings by section and key, converting between QString and the bytes of
 * the file. The accessors encode their arguments and leave lookup and disk work to the one
 * IniFileOnDisk the object owns. ProgramLanguageSettings wraps the string accessors in two
 * callbacks, so the language module works on that same object.
 */
#include "program_settings.h"

#include "ini_file_on_disk.h"
#include "lang_selection.h"
#include "program_paths.h"
#include "win1252_text.h"

// The settings file is an ANSI (Windows-1252) INI file like the lab files.
ProgramSettingsFile::ProgramSettingsFile(const QString& path)
    : m_path(path), m_file(std::make_unique<IniFileOnDisk>(FileSystemPath(path)))
{
}

// Defined here because the header only declares IniFileOnDisk, and destroying the unique_ptr needs
// the complete type.
ProgramSettingsFile::~ProgramSettingsFile() = default;

QString ProgramSettingsFile::ReadString(const QString& section, const QString& key, const QString& defaultValue) const
{
    // The default makes the same trip to bytes and back as a stored value, so characters outside
    // Windows-1252 do not survive in it.
    return LabText(m_file->ReadString(LabTextToBytes(section, '?'), LabTextToBytes(key, '?'),
                                      LabTextToBytes(defaultValue, '?')));
}

int ProgramSettingsFile::ReadInteger(const QString& section, const QString& key, int defaultValue) const
{
    return m_file->ReadInteger(LabTextToBytes(section, '?'), LabTextToBytes(key, '?'), defaultValue);
}

bool ProgramSettingsFile::ReadBool(const QString& section, const QString& key, bool defaultValue) const
{
    return m_file->ReadBool(LabTextToBytes(section, '?'), LabTextToBytes(key, '?'), defaultValue);
}

void ProgramSettingsFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    m_file->WriteString(LabTextToBytes(section, '?'), LabTextToBytes(key, '?'), LabTextToBytes(value, '?'));
}

void ProgramSettingsFile::WriteInteger(const QString& section, const QString& key, int value)
{
    m_file->WriteInteger(LabTextToBytes(section, '?'), LabTextToBytes(key, '?'), value);
}

void ProgramSettingsFile::WriteBool(const QString& section, const QString& key, bool value)
{
    m_file->WriteBool(LabTextToBytes(section, '?'), LabTextToBytes(key, '?'), value);
}

TLanguageSettings ProgramLanguageSettings(ProgramSettingsFile& file)
{
    TLanguageSettings settings;
    // Captures the settings object by reference, so each call reads the current value rather than
    // a snapshot.
    settings.read = [&file](const QString& section, const QString& key, const QString& defaultValue) {
        return file.ReadString(section, key, defaultValue);
    };
    settings.write = [&file](const QString& section, const QString& key, const QString& value) {
        file.WriteString(section, key, value);
    };
    return settings;
}
