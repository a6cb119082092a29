/*
 * Keeps per-user settings as named number, binary and text values under key paths, behind one set
 * of functions with two builds. On Windows the calls go to the registry below HKEY_CURRENT_USER
 * through Query and Set. Elsewhere they work on a text file of sections: a read loads and parses
 * the whole file, and a write loads it, changes one key and saves it all again, with no copy held
 * between calls. Both builds share the path override, which selects another file or, on Windows, a
 * separate registry branch. Reads give nullopt when the value is absent or has another type;
 * writes return false on failure.
 */
#include "user_store.h"

#include <QDir>
#include <QStandardPaths>

#ifdef Q_OS_WIN
#include "windows_api.h"

#include <QCryptographicHash>

#include <cstring>
#else
#include "file_io.h"
#include "program_paths.h"

#include <QFile>
#include <QFileInfo>
#include <QList>
#endif

namespace {
// Held inside a function so that it is constructed on first use. It returns a reference because
// SetFilePath assigns through it; an empty path means no override.
QString& PathOverride()
{
    static QString path;
    return path;
}
} // namespace

// The override wins; otherwise the path is built from the generic configuration folder, or from
// .config in the home folder when Qt reports none.
QString UserStore::FilePath()
{
    if (!PathOverride().isEmpty())
        return PathOverride();
    QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (config.isEmpty())
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/Kalvuna/user_registry.ini");
}

#ifdef Q_OS_WIN
namespace {
// Hashing turns the path into 40 hex digits, so its backslashes cannot split it into nested keys
// and each spelling of a path gets its own branch.
QString PrivateBranch(const QString& path)
{
    return QStringLiteral("Software\\Kalvuna\\Private\\") +
           QString::fromLatin1(QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha1).toHex());
}
} // namespace
#endif

// An empty path returns to the normal location. On Windows, changing the override also discards
// what was stored under the previous one; elsewhere the old file stays.
void UserStore::SetFilePath(const QString& path)
{
#ifdef Q_OS_WIN
    // This must run before the assignment below, because the branch name is derived from the old
    // path. The check limits the deletion to a branch that belongs to an override.
    if (!PathOverride().isEmpty())
        RegDeleteTreeW(HKEY_CURRENT_USER, PrivateBranch(PathOverride()).toStdWString().c_str());
#endif
    PathOverride() = path;
}

#ifdef Q_OS_WIN

namespace {

std::wstring W(const QString& s)
{
    return s.toStdWString();
}

// Closes the handle when it leaves scope, so early returns need no cleanup. Pass it by reference:
// a copy would close the same handle twice.
struct Key {
    HKEY handle = nullptr;
    ~Key()
    {
        if (handle)
            RegCloseKey(handle);
    }
};

// The key below HKEY_CURRENT_USER, or below the private branch.
std::wstring Located(const QString& path)
{
    return W(PathOverride().isEmpty() ? path : PrivateBranch(PathOverride()) + QLatin1Char('\\') + path);
}

bool Open(const QString& path, REGSAM access, Key& key)
{
    return RegOpenKeyExW(HKEY_CURRENT_USER, Located(path).c_str(), 0, access, &key.handle) == ERROR_SUCCESS;
}

// Opens the key if it exists and otherwise creates it along with missing parents, so a write needs
// no earlier CreateKey.
bool Create(const QString& path, Key& key)
{
    return RegCreateKeyExW(HKEY_CURRENT_USER, Located(path).c_str(), 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr,
                           &key.handle, nullptr) == ERROR_SUCCESS;
}

// Asks the registry twice: first for type and size, then for the bytes into a buffer of that size.
// A value of another type counts as absent. If the value grows between the two calls, the second
// one fails and the result is nullopt.
std::optional<QByteArray> Query(const QString& path, const QString& name, DWORD wantedType)
{
    Key key;
    if (!Open(path, KEY_READ, key))
        return std::nullopt;
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(key.handle, W(name).c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        type != wantedType)
        return std::nullopt;
    QByteArray data(static_cast<qsizetype>(size), '\0');
    if (RegQueryValueExW(key.handle, W(name).c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) !=
        ERROR_SUCCESS)
        return std::nullopt;
    // The second call reports the bytes really copied, which can be fewer than first announced.
    data.resize(static_cast<qsizetype>(size));
    return data;
}

bool Set(const QString& path, const QString& name, DWORD type, const void* data, DWORD size)
{
    Key key;
    if (!Create(path, key))
        return false;
    return RegSetValueExW(key.handle, W(name).c_str(), 0, type, static_cast<const BYTE*>(data), size) == ERROR_SUCCESS;
}

} // namespace

bool UserStore::KeyExists(const QString& key)
{
    Key k;
    return Open(key, KEY_READ, k);
}

std::optional<quint32> UserStore::ReadDword(const QString& key, const QString& name)
{
    const auto data = Query(key, name, REG_DWORD);
    if (!data || data->size() != 4)
        return std::nullopt;
    quint32 value = 0;
    memcpy(&value, data->constData(), 4);
    return value;
}

std::optional<QByteArray> UserStore::ReadBinary(const QString& key, const QString& name)
{
    return Query(key, name, REG_BINARY);
}

std::optional<QString> UserStore::ReadString(const QString& key, const QString& name)
{
    const auto data = Query(key, name, REG_SZ);
    if (!data)
        return std::nullopt;
    QString text = QString::fromWCharArray(reinterpret_cast<const wchar_t*>(data->constData()),
                                           data->size() / static_cast<qsizetype>(sizeof(wchar_t)));
    // Registry text may be stored with or without its terminating zero, so trailing zeros are
    // removed here.
    while (text.endsWith(QChar(0)))
        text.chop(1);
    return text;
}

bool UserStore::CreateKey(const QString& key)
{
    Key k;
    return Create(key, k);
}

bool UserStore::WriteDword(const QString& key, const QString& name, quint32 value)
{
    const DWORD v = value;
    return Set(key, name, REG_DWORD, &v, sizeof v);
}

bool UserStore::WriteBinary(const QString& key, const QString& name, const QByteArray& value)
{
    return Set(key, name, REG_BINARY, value.constData(), static_cast<DWORD>(value.size()));
}

bool UserStore::WriteString(const QString& key, const QString& name, const QString& value)
{
    const std::wstring w = W(value);
    // The size is in bytes and includes the terminator: "ab" is stored as (2 + 1) * 2 = 6 bytes.
    return Set(key, name, REG_SZ, w.c_str(), static_cast<DWORD>((w.size() + 1) * sizeof(wchar_t)));
}

#else

namespace {

enum class Kind { Dword, Binary, String, Unknown };

// The kind tells which of the data fields holds the value. Unknown is the default, so a value
// whose parsing stops early is written back from raw.
struct Value {
    QString name;
    Kind kind = Kind::Unknown;
    quint32 dword = 0;
    QByteArray binary;
    QString text;
    QString raw;  // a line we do not understand, kept as it was
};

struct Key {
    QString path;
    QList<Value> values;
};

// Used for key paths and value names alike, matching the registry, which also ignores case.
bool SameKey(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Escapes line breaks as well as quotes and backslashes, since Load splits the file at line feeds
// and a value has to stay on one line.
QString Quote(const QString& s)
{
    QString out = QStringLiteral("\"");
    for (QChar c : s) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('"'))
            out += QLatin1Char('\\') + c;
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else if (c == QLatin1Char('\r'))
            out += QStringLiteral("\\r");
        else
            out += c;
    }
    return out + QLatin1Char('"');
}

// Reads a quoted text starting at `pos`; moves `pos` past the closing quote.
std::optional<QString> Unquote(const QString& s, qsizetype& pos)
{
    if (pos >= s.size() || s[pos] != QLatin1Char('"'))
        return std::nullopt;
    QString out;
    for (++pos; pos < s.size(); ++pos) {
        const QChar c = s[pos];
        if (c == QLatin1Char('"')) {
            ++pos;
            return out;
        }
        // A backslash takes the next character with it, so an escaped quote does not end the text.
        // Apart from n and r, the escaped character stands for itself.
        if (c == QLatin1Char('\\') && pos + 1 < s.size()) {
            const QChar e = s[++pos];
            out += e == QLatin1Char('n') ? QChar(QLatin1Char('\n')) : e == QLatin1Char('r') ? QChar(QLatin1Char('\r')) : e;
        } else {
            out += c;
        }
    }
    // The text ended without a closing quote.
    return std::nullopt;
}

// Splits a line into quoted name, equals sign and data, whose prefix selects the kind. Any
// mismatch leaves the kind Unknown, so lookups skip the line but a save preserves it.
Value ParseValue(const QString& line)
{
    Value v;
    v.raw = line;
    qsizetype pos = 0;
    const auto name = Unquote(line, pos);
    if (!name || pos >= line.size() || line[pos] != QLatin1Char('='))
        return v;
    v.name = *name;
    const QString data = line.mid(pos + 1);
    if (data.startsWith(QLatin1String("dword:"))) {
        bool ok = false;
        const QString digits = data.mid(6);
        v.dword = digits.toUInt(&ok, 16);
        // Exactly eight digits are required, the width Render writes: 255 is dword:000000ff.
        if (ok && digits.size() == 8)
            v.kind = Kind::Dword;
    } else if (data.startsWith(QLatin1String("hex:"))) {
        const QString bytes = data.mid(4);
        bool ok = true;
        // Splitting an empty text would give one empty item and fail the two-digit test, so empty
        // binary data, written as a bare "hex:", is handled apart.
        if (!bytes.isEmpty()) {
            for (const QString& b : bytes.split(QLatin1Char(','))) {
                bool byteOk = false;
                const uint n = b.toUInt(&byteOk, 16);
                ok = ok && byteOk && b.size() == 2;
                v.binary.append(static_cast<char>(n));
            }
        }
        if (ok)
            v.kind = Kind::Binary;
    } else {
        qsizetype p = 0;
        const auto text = Unquote(data, p);
        // Anything after the closing quote makes the line Unknown instead of being dropped
        // silently.
        if (text && p == data.size()) {
            v.text = *text;
            v.kind = Kind::String;
        }
    }
    return v;
}

// The inverse of ParseValue; a change to the format has to be made in both. The bytes 1 and 255
// become hex:01,ff.
QString Render(const Value& v)
{
    switch (v.kind) {
    case Kind::Dword:
        return Quote(v.name) + QStringLiteral("=dword:") + QStringLiteral("%1").arg(v.dword, 8, 16, QLatin1Char('0'));
    case Kind::Binary: {
        QStringList bytes;
        for (char c : v.binary)
            bytes << QStringLiteral("%1").arg(static_cast<uchar>(c), 2, 16, QLatin1Char('0'));
        return Quote(v.name) + QStringLiteral("=hex:") + bytes.join(QLatin1Char(','));
    }
    case Kind::String:
        return Quote(v.name) + QLatin1Char('=') + Quote(v.text);
    case Kind::Unknown:
        break;
    }
    return v.raw;
}

// A file that cannot be opened, such as one not yet created, gives an empty list. Blank lines and
// comment lines are not kept, so they vanish at the next save.
QList<Key> Load()
{
    QList<Key> keys;
    QFile f(UserStore::FilePath());
    if (!f.open(QIODevice::ReadOnly))
        return keys;
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            keys.append({line.mid(1, line.size() - 2), {}});
            continue;
        }
        // Values before the first section header go under a key with an empty path, so they
        // survive a save.
        if (keys.isEmpty())
            keys.append({QString(), {}});
        keys.last().values.append(ParseValue(line));
    }
    return keys;
}

// Writes the whole list, so callers must pass everything Load returned, not just the changed key.
// The folder is created first, and a write error comes back as false instead of an exception.
bool Save(const QList<Key>& keys)
{
    const QString path = UserStore::FilePath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QString out = QStringLiteral("; Kalvuna: settings of the current user (on Windows kept in the registry)\n");
    for (const Key& k : keys) {
        out += QStringLiteral("\n[") + k.path + QStringLiteral("]\n");
        for (const Value& v : k.values)
            out += Render(v) + QLatin1Char('\n');
    }
    const QByteArray bytes = out.toUtf8();
    try {
        ReplaceFileContents(FileSystemPath(path),
                            std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    } catch (const EFileWriteError&) {
        return false;
    }
    return true;
}

// Key paths are single lines; a line break would corrupt the file.
bool ValidKey(const QString& key)
{
    return !key.isEmpty() && !key.contains(QLatin1Char('\n')) && !key.contains(QLatin1Char('\r'));
}

const Key* FindKey(const QList<Key>& keys, const QString& path)
{
    for (const Key& k : keys)
        if (SameKey(k.path, path))
            return &k;
    return nullptr;
}

// The result points into the caller's storage, so that list must outlive it and stay unchanged
// while it is used.
const Value* FindValue(const QString& key, const QString& name, QList<Key>& storage)
{
    storage = Load();
    const Key* k = FindKey(storage, key);
    if (!k)
        return nullptr;
    for (const Value& v : k->values)
        if (v.kind != Kind::Unknown && SameKey(v.name, name))
            return &v;
    return nullptr;
}

// Adds or replaces one value and creates the key if needed. A value with a null name adds only the
// key.
bool Store(const QString& key, Value value)
{
    if (!ValidKey(key))
        return false;
    QList<Key> keys = Load();
    Key* target = nullptr;
    for (Key& k : keys)
        if (SameKey(k.path, key))
            target = &k;
    if (!target) {
        keys.append({key, {}});
        target = &keys.last();
    }
    if (!value.name.isNull()) {
        bool replaced = false;
        for (Value& v : target->values) {
            if (v.kind != Kind::Unknown && SameKey(v.name, value.name)) {
                // Keeps the name's existing spelling and its place in the file; only kind and data
                // change.
                value.name = v.name;
                v = value;
                replaced = true;
            }
        }
        if (!replaced)
            target->values.append(value);
    }
    return Save(keys);
}

} // namespace

bool UserStore::KeyExists(const QString& key)
{
    // The pointer is only compared with null, as the loaded list is gone after this statement. A
    // parent path counts only if it has a section of its own.
    return FindKey(Load(), key) != nullptr;
}

std::optional<quint32> UserStore::ReadDword(const QString& key, const QString& name)
{
    QList<Key> storage;
    const Value* v = FindValue(key, name, storage);
    return v && v->kind == Kind::Dword ? std::optional<quint32>(v->dword) : std::nullopt;
}

std::optional<QByteArray> UserStore::ReadBinary(const QString& key, const QString& name)
{
    QList<Key> storage;
    const Value* v = FindValue(key, name, storage);
    return v && v->kind == Kind::Binary ? std::optional<QByteArray>(v->binary) : std::nullopt;
}

std::optional<QString> UserStore::ReadString(const QString& key, const QString& name)
{
    QList<Key> storage;
    const Value* v = FindValue(key, name, storage);
    return v && v->kind == Kind::String ? std::optional<QString>(v->text) : std::nullopt;
}

bool UserStore::CreateKey(const QString& key)
{
    // An existing key is left alone, without rewriting the file.
    if (KeyExists(key))
        return true;
    // Its name stays null, which tells Store to write the section without a value.
    Value none;
    return Store(key, none);
}

bool UserStore::WriteDword(const QString& key, const QString& name, quint32 value)
{
    Value v;
    v.name = name;
    v.kind = Kind::Dword;
    v.dword = value;
    return Store(key, v);
}

bool UserStore::WriteBinary(const QString& key, const QString& name, const QByteArray& value)
{
    Value v;
    v.name = name;
    v.kind = Kind::Binary;
    v.binary = value;
    return Store(key, v);
}

bool UserStore::WriteString(const QString& key, const QString& name, const QString& value)
{
    Value v;
    v.name = name;
    v.kind = Kind::String;
    v.text = value;
    return Store(key, v);
}

#endif
