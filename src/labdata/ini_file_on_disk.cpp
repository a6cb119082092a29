/*
 * Changes one key of an INI text at byte level and wraps file access around that. Reads go through
 * Snapshot, which parses the file afresh, so the path is the only state kept between calls. Writes
 * funnel through WriteString: it reads the old bytes, lets SetIniValueInBytes work out the new
 * ones, and replaces the file only when the two differ.
 */
#include "ini_file_on_disk.h"

#include "errors.h"
#include "file_io.h"
#include "ini_syntax.h"
#include "lab_text.h"

namespace {

// The first line end decides for the whole text, so "a\nb\r\n" gives LF.
std::string_view LineEndOf(std::string_view bytes)
{
    const std::size_t hit = bytes.find_first_of("\r\n");
    if (hit == std::string_view::npos)
        return "\r\n";
    if (bytes[hit] == '\n')
        return "\n";
    return hit + 1 < bytes.size() && bytes[hit + 1] == '\n' ? "\r\n" : "\r";
}

bool EndsWithLineEnd(std::string_view bytes)
{
    return !bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r');
}

// The last line of the bytes is an empty, ended line.
bool EndsWithBlankLine(std::string_view bytes)
{
    if (!EndsWithLineEnd(bytes))
        return false;
    // CR LF goes as one unit. Were only the LF removed, the CR left behind would make "a\r\n" look
    // as if it ended in a blank line.
    bytes.remove_suffix(bytes.ends_with("\r\n") ? 2 : 1);
    return bytes.empty() || EndsWithLineEnd(bytes);
}

} // namespace

std::string SetIniValueInBytes(std::string_view bytes, std::string_view section, std::string_view key,
                               std::string_view value)
{
    CheckIniWritable(section, key);
    // A raw line break in the value would split it into further lines that could read as keys or
    // sections.
    const std::string newValue = IniOneLineValue(value);
    const std::string_view eol = LineEndOf(bytes);

    bool sectionFound = false;
    bool done = false;
    bool replaced = false;
    // Offset just past the last line of the section that is neither empty nor a comment. For
    // "[A]\r\nx=1\r\n\r\n[B]" and a new key in A it is 10, so the key lands before the blank line.
    std::size_t insertAt = 0;
    bool insertNeedsLineEnd = false;
    std::string result;
    ForEachLine(bytes, [&](std::string_view line, std::size_t endLength) {
        // ForEachLine cannot be stopped early, so done turns the remaining calls into no-ops.
        if (done || line.empty() || line.front() == ';')
            return;
        // The line is a view into bytes, so the pointer difference is its offset.
        const std::size_t start = static_cast<std::size_t>(line.data() - bytes.data());
        const std::size_t next = start + line.size() + endLength;
        if (line.front() == '[' && line.size() >= 2 && line.back() == ']') {
            // Any further header ends the search, even one that repeats the same name.
            if (sectionFound) {
                done = true;
                return;
            }
            if (SameTextAnsi(line.substr(1, line.size() - 2), section)) {
                sectionFound = true;
                insertAt = next;
                // No line end here means the text stops at this line, so an added key must end it
                // first.
                insertNeedsLineEnd = endLength == 0;
            }
            return;
        }
        if (!sectionFound)
            return;
        if (IsIniKeyLine(line, key)) {
            // Only the bytes between "=" and the line end are exchanged.
            const std::size_t valueStart = start + key.size() + 1;
            result.reserve(bytes.size() + newValue.size());
            result.append(bytes.substr(0, valueStart));
            result.append(newValue);
            result.append(bytes.substr(start + line.size()));
            done = true;
            replaced = true;
            return;
        }
        insertAt = next;
        insertNeedsLineEnd = endLength == 0;
    });
    if (replaced)
        return result;

    std::string added;
    if (sectionFound) {
        if (insertNeedsLineEnd)
            added += eol;
    } else {
        insertAt = bytes.size();
        // One empty line before the new section, as the rendered files have.
        if (!bytes.empty() && !EndsWithLineEnd(bytes)) {
            // The first line end closes the open last line, the second makes the empty one.
            added += eol;
            added += eol;
        } else if (!bytes.empty() && !EndsWithBlankLine(bytes)) {
            added += eol;
        }
        added += '[';
        added += section;
        added += ']';
        added += eol;
    }
    added += key;
    added += '=';
    added += newValue;
    added += eol;

    std::string out;
    out.reserve(bytes.size() + added.size());
    out.append(bytes.substr(0, insertAt));
    out.append(added);
    out.append(bytes.substr(insertAt));
    return out;
}

IniFileOnDisk::IniFileOnDisk(std::filesystem::path path) : m_path(std::move(path)) {}

OrganizerSettings IniFileOnDisk::Snapshot() const
{
    OrganizerSettings settings;
    std::string bytes;
    if (TryReadWholeFile(m_path, bytes))
        settings.LoadFromBytes(std::move(bytes));
    return settings;
}

bool IniFileOnDisk::SectionExists(std::string_view section) const
{
    return Snapshot().SectionExists(section);
}

bool IniFileOnDisk::ValueExists(std::string_view section, std::string_view key) const
{
    return Snapshot().ValueExists(section, key);
}

std::string IniFileOnDisk::ReadString(std::string_view section, std::string_view key,
                                      std::string_view defaultValue) const
{
    return Snapshot().ReadString(section, key, defaultValue);
}

int IniFileOnDisk::ReadInteger(std::string_view section, std::string_view key, int defaultValue) const
{
    return Snapshot().ReadInteger(section, key, defaultValue);
}

bool IniFileOnDisk::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const
{
    return Snapshot().ReadBool(section, key, defaultValue);
}

void IniFileOnDisk::WriteString(std::string_view section, std::string_view key, std::string_view value)
{
    std::string old;
    std::error_code error;
    const bool exists = std::filesystem::exists(m_path, error);
    // Treating an unreadable file as empty would replace it with this single key and drop the
    // rest. A missing file does start from empty text, giving for example "[A]\r\nx=1\r\n".
    if (exists && !TryReadWholeFile(m_path, old)) {
        // The message is UTF-8, and a u8string does not convert to std::string, hence the copy by
        // iterators.
        const std::u8string name = m_path.u8string();
        throw EKalvunaError("The file \"" + std::string(name.begin(), name.end()) +
                            "\" could not be read, so it was not changed.");
    }
    std::string changed = SetIniValueInBytes(old, section, key, value);
    if (exists && changed == old)
        return;
    ReplaceFileContents(m_path, changed);
}

void IniFileOnDisk::WriteInteger(std::string_view section, std::string_view key, int value)
{
    WriteString(section, key, std::to_string(value));
}

void IniFileOnDisk::WriteBool(std::string_view section, std::string_view key, bool value)
{
    WriteString(section, key, value ? "1" : "0");
}
