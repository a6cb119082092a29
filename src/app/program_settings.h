#pragma once

#include <QString>

#include <memory>

class IniFileOnDisk;

// The program's own settings file. Every write changes exactly one key and
// leaves the rest of the file as it was.
class ProgramSettingsFile final {
public:
    explicit ProgramSettingsFile(const QString& path);
    ~ProgramSettingsFile();

    const QString& Path() const { return m_path; }

    QString ReadString(const QString& section, const QString& key, const QString& defaultValue) const;
    int ReadInteger(const QString& section, const QString& key, int defaultValue) const;
    bool ReadBool(const QString& section, const QString& key, bool defaultValue) const;

    // Raise EKalvunaError naming the file when it cannot be written.
    void WriteString(const QString& section, const QString& key, const QString& value);
    void WriteInteger(const QString& section, const QString& key, int value);
    void WriteBool(const QString& section, const QString& key, bool value);

private:
    QString m_path;
    std::unique_ptr<IniFileOnDisk> m_file;
};

struct TLanguageSettings;

// The language module's view of the settings file. `file` must outlive it.
TLanguageSettings ProgramLanguageSettings(ProgramSettingsFile& file);
