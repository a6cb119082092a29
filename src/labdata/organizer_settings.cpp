/*
 * Keeps an INI-style settings text as one byte string, with sections and lines held as offset and
 * length spans into it. Loading stores the string first and then records the spans; lookups go
 * from section to key line to the text after "=", and the typed readers build on that. A write
 * appends the new line to the end of the string and points a span at it, so replaced bytes stay in
 * memory until the next load or Clear. Rendering walks the spans in order, so an edited line keeps
 * its place.
 */
#include "organizer_settings.h"

#include "errors.h"
#include "ini_syntax.h"
#include "lab_text.h"

#include <cstdint>
#include <limits>


bool ParseIniInteger(std::string_view text, int& value)
{
    // Blanks are accepted only at the outer ends: " -5 " gives -5, while "- 5" leaves a blank in
    // front of the digit and fails below.
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return false;
    std::int64_t number = 0;
    if (text.front() == '$') {
        text.remove_prefix(1);
        // The limit counts leading zeros too; eight digits fill the 32 bits exactly, so the
        // multiplication below cannot push any out.
        if (text.empty() || text.size() > 8)
            return false;
        std::uint32_t bits = 0;
        for (const char c : text) {
            int digit;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            else
                return false;
            bits = bits * 16 + static_cast<std::uint32_t>(digit);
        }
        const auto pattern = static_cast<std::int32_t>(bits);
        // The sign applies to the 32-bit pattern, so "-$10" gives -16. The smallest value has no
        // positive counterpart in 32 bits and is returned as it is, since negating it would
        // overflow.
        value = negative && pattern != std::numeric_limits<std::int32_t>::min() ? -pattern : pattern;
        return true;
    }
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        number = number * 10 + (c - '0');
        // One more than the largest int passes here because "-2147483648" is valid; the range
        // check after the sign rejects it without a minus. Stopping inside the loop keeps a long
        // run of digits from overflowing the 64-bit number.
        if (number > static_cast<std::int64_t>(std::numeric_limits<int>::max()) + 1)
            return false;
    }
    if (negative)
        number = -number;
    if (number > std::numeric_limits<int>::max() || number < std::numeric_limits<int>::min())
        return false;
    value = static_cast<int>(number);
    return true;
}

void OrganizerSettings::LoadFromBytes(std::string bytes)
{
    // Spans are offsets into m_text, so the bytes must be in their final place before the lines
    // are split. For "[A]\r\nx=1" the name span is {1, 1} and the line span {5, 3}. m_fileName is
    // left as it was.
    m_text = std::move(bytes);
    m_sections.clear();
    const std::string_view all(m_text);
    ForEachLine(all, [&](std::string_view line, std::size_t) {
        if (line.empty() || line.front() == ';')
            return;
        const std::size_t start = static_cast<std::size_t>(line.data() - all.data());
        // The brackets must be the first and last byte; "[A] " with a trailing blank is an
        // ordinary line of the section before it.
        if (line.front() == '[' && line.size() >= 2 && line.back() == ']') {
            m_sections.push_back(TSection{TSpan{start + 1, line.size() - 2}, {}});
            return;
        }
        if (!m_sections.empty())
            m_sections.back().Lines.push_back(TSpan{start, line.size()});
    });
}

void OrganizerSettings::LoadFromLines(const std::vector<std::string>& lines)
{
    std::string joined;
    for (const std::string& line : lines) {
        joined += line;
        joined += "\r\n";
    }
    LoadFromBytes(std::move(joined));
}

void OrganizerSettings::LoadFromFile(const std::filesystem::path& path)
{
    // The file is read before anything is replaced, so a failed read leaves the old content and
    // path in place.
    LoadFromBytes(ReadWholeFile(path));
    m_fileName = path;
}

void OrganizerSettings::Clear()
{
    m_text.clear();
    m_sections.clear();
    m_fileName.clear();
}

OrganizerSettings::TSpan OrganizerSettings::Append(std::string_view bytes)
{
    const TSpan span{m_text.size(), bytes.size()};
    m_text.append(bytes);
    return span;
}

const OrganizerSettings::TSection* OrganizerSettings::FindSection(std::string_view section) const
{
    for (const TSection& s : m_sections) {
        if (SameTextAnsi(Text(s.Name), section))
            return &s;
    }
    return nullptr;
}

const OrganizerSettings::TSpan* OrganizerSettings::FindLine(const TSection& section, std::string_view key) const
{
    for (const TSpan& line : section.Lines) {
        if (IsIniKeyLine(Text(line), key))
            return &line;
    }
    return nullptr;
}

bool OrganizerSettings::FindValue(std::string_view section, std::string_view key, std::string_view& value) const
{
    const TSection* s = FindSection(section);
    const TSpan* line = s ? FindLine(*s, key) : nullptr;
    if (!line)
        return false;
    // Skips the key and its "=". The view points into m_text, so it must be copied before the next
    // write; ReadString returns such a copy.
    value = Text(*line).substr(key.size() + 1);
    return true;
}

bool OrganizerSettings::SectionExists(std::string_view section) const
{
    return FindSection(section) != nullptr;
}

bool OrganizerSettings::ValueExists(std::string_view section, std::string_view key) const
{
    std::string_view value;
    return FindValue(section, key, value);
}

std::string OrganizerSettings::ReadString(std::string_view section, std::string_view key,
                                          std::string_view defaultValue) const
{
    std::string_view value;
    return std::string(FindValue(section, key, value) ? value : defaultValue);
}

int OrganizerSettings::ReadInteger(std::string_view section, std::string_view key, int defaultValue) const
{
    std::string_view text;
    int value = 0;
    if (FindValue(section, key, text) && ParseIniInteger(text, value))
        return value;
    return defaultValue;
}

bool OrganizerSettings::ReadFlag(std::string_view section, std::string_view key) const
{
    // A stored 2 is false here but true for ReadBool.
    return ReadInteger(section, key, 0) == 1;
}

bool OrganizerSettings::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const
{
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

std::vector<std::string> OrganizerSettings::ReadSectionLines(std::string_view section) const
{
    std::vector<std::string> lines;
    if (const TSection* s = FindSection(section)) {
        lines.reserve(s->Lines.size());
        for (const TSpan& line : s->Lines)
            lines.emplace_back(Text(line));
    }
    return lines;
}

std::vector<std::string> OrganizerSettings::SectionNames() const
{
    std::vector<std::string> names;
    names.reserve(m_sections.size());
    for (const TSection& s : m_sections)
        names.emplace_back(Text(s.Name));
    return names;
}

void OrganizerSettings::WriteString(std::string_view section, std::string_view key, std::string_view value)
{
    // Checked before any change, so a rejected key or section leaves the settings untouched.
    CheckIniWritable(section, key);
    std::string line(key);
    line += '=';
    line += IniOneLineValue(value);

    const TSection* found = FindSection(section);
    if (!found) {
        m_sections.push_back(TSection{Append(section), {}});
        found = &m_sections.back();
    }
    TSection& s = m_sections[static_cast<std::size_t>(found - m_sections.data())];
    if (const TSpan* existing = FindLine(s, key)) {
        // Keep the key as the file spells it; only the value changes.
        std::string replaced(Text(*existing).substr(0, key.size() + 1));
        // Letter case does not change the key's length, so both strings split at the same
        // position: writing 2 under "name" over "Name=1" gives "Name=2". The text is built in a
        // separate string because Append may move the bytes the old span refers to.
        replaced.append(line, key.size() + 1);
        s.Lines[static_cast<std::size_t>(existing - s.Lines.data())] = Append(replaced);
    } else {
        s.Lines.push_back(Append(line));
    }
}

void OrganizerSettings::WriteInteger(std::string_view section, std::string_view key, int value)
{
    WriteString(section, key, std::to_string(value));
}

void OrganizerSettings::WriteBool(std::string_view section, std::string_view key, bool value)
{
    WriteString(section, key, value ? "1" : "0");
}

void OrganizerSettings::RenderTo(const TByteSink& sink) const
{
    std::string buffer;
    buffer.reserve(1 << 16);
    auto flushIfFull = [&] {
        // Flushing at 65024 bytes leaves 512 spare in the reserved 64 KiB, so short lines cause no
        // reallocation; a longer one just grows the buffer. The sink may get several pieces, and
        // gets none when there are no sections.
        if (buffer.size() >= (1 << 16) - 512) {
            sink(buffer);
            buffer.clear();
        }
    };
    for (const TSection& s : m_sections) {
        buffer += '[';
        buffer += Text(s.Name);
        buffer += "]\r\n";
        flushIfFull();
        for (const TSpan& line : s.Lines) {
            buffer += Text(line);
            buffer += "\r\n";
            flushIfFull();
        }
        buffer += "\r\n";
    }
    if (!buffer.empty())
        sink(buffer);
}

std::string OrganizerSettings::Render() const
{
    std::string out;
    out.reserve(m_text.size() + 4 * m_sections.size() + 64);
    RenderTo([&out](std::string_view bytes) { out.append(bytes); });
    return out;
}

std::vector<std::string> OrganizerSettings::RenderLines() const
{
    std::vector<std::string> lines;
    for (const TSection& s : m_sections) {
        lines.push_back("[" + std::string(Text(s.Name)) + "]");
        for (const TSpan& line : s.Lines)
            lines.emplace_back(Text(line));
        // The empty entry matches the blank line that RenderTo puts after a section; LoadFromLines
        // skips it when the lines are read back.
        lines.emplace_back();
    }
    return lines;
}

void OrganizerSettings::SaveToFile(const std::filesystem::path& path) const
{
    ReplaceFileContents(path, [this](const TByteSink& sink) { RenderTo(sink); });
}

void OrganizerSettings::Save() const
{
    if (m_fileName.empty())
        throw EKalvunaError("The settings have no file to be saved to.");
    SaveToFile(m_fileName);
}
