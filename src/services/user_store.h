#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The current user's key-value store. On Windows it is the registry below
// HKEY_CURRENT_USER; elsewhere an INI file in the user's config folder with
// the same layout: one section per key path (backslash-separated, as in the
// registry) and one line per value in the registry's export notation:
//   [Software\Kalvuna\DSADialogs\Sollen bereits vorhandene Daten]
//   "DontShowAgain"=dword:00000001
//   "Changed"=hex:8f,c2,f5,28,5c,e1,e6,40
//   "Msg"="Sollen bereits vorhandene Daten überschrieben werden?"
// Key paths and value names are compared without regard to case. Writes go
// through a temporary file and a rename.
namespace UserStore {

// The INI file used off Windows: <config>/Kalvuna/user_registry.ini unless
// replaced (tests; an empty path restores the default). On Windows a
// replaced path gives a private branch of the registry instead, named after
// the path and removed when the path is reset, so that tests running side by
// side neither see nor leave each other's values.
QString FilePath();
void SetFilePath(const QString& path);

bool KeyExists(const QString& key);
// Empty when the key or value is missing or the value is of another kind.
std::optional<quint32> ReadDword(const QString& key, const QString& name);
std::optional<QByteArray> ReadBinary(const QString& key, const QString& name);
std::optional<QString> ReadString(const QString& key, const QString& name);

// Create the key when needed; false when the store cannot be written.
bool CreateKey(const QString& key);
bool WriteDword(const QString& key, const QString& name, quint32 value);
bool WriteBinary(const QString& key, const QString& name, const QByteArray& value);
bool WriteString(const QString& key, const QString& name, const QString& value);

} // namespace UserStore
