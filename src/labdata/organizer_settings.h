#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "file_io.h"

// Reads an integer the way the settings files write them: optional blanks,
// an optional sign, then decimal digits or "$" and hexadecimal digits (up to
// eight, read as a 32-bit pattern, so "$FFFFFFFF" is -1), optional blanks.
// Returns false for anything else, including numbers out of range.
bool ParseIniInteger(std::string_view text, int& value);

// The organizer's settings file (.LA2) in memory: an ordered list of
// sections, each an ordered list of lines, kept as bytes (Windows-1252).
//
// Reading: lines end with CR LF, LF or CR; empty lines and lines starting with
// ";" are skipped; "[name]" opens a section; other lines belong to the last
// section, lines before the first one are dropped. Duplicate sections are kept
// and every lookup uses the first one. Section and key names compare without
// regard to letter case (Windows-1252 rules); nothing is trimmed. A key line's
// key is the text before its first "=", its value everything after it.
//
// Writing renders "[name]", the section's lines and one empty line per
// section, every line ended by CR LF; comments and blank lines of the file
// read are not kept.
class OrganizerSettings {
public:
    OrganizerSettings() = default;

    // Each replaces the whole content.
    void LoadFromBytes(std::string bytes);
    void LoadFromLines(const std::vector<std::string>& lines);
    // Also remembers the path as FileName(). Throws EFailedToOpen naming the
    // file when it cannot be read.
    void LoadFromFile(const std::filesystem::path& path);
    void Clear();

    // The .LA2 path in pair mode; empty for a container member.
    const std::filesystem::path& FileName() const { return m_fileName; }
    void SetFileName(const std::filesystem::path& path) { m_fileName = path; }

    bool SectionExists(std::string_view section) const;
    bool ValueExists(std::string_view section, std::string_view key) const;
    std::string ReadString(std::string_view section, std::string_view key, std::string_view defaultValue) const;
    // The default when absent or not a number (see ParseIniInteger).
    int ReadInteger(std::string_view section, std::string_view key, int defaultValue) const;
    // An integer read with default 0 that is exactly 1.
    bool ReadFlag(std::string_view section, std::string_view key) const;
    // An integer read with the default's number (0 or 1); true when not 0.
    bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;
    // All lines of the first section of that name, each whole; lines without
    // "=" included. Empty when the section is absent.
    std::vector<std::string> ReadSectionLines(std::string_view section) const;
    // Names of all sections in file order, duplicates included.
    std::vector<std::string> SectionNames() const;

    // Replaces the first line with that key in the first section of that
    // name; appends the key to that section, or a new section at the end.
    // A line break in the value is stored as "<br />", since a value is one
    // line. Throws EKalvunaError for a key that cannot be written as one
    // (holding "=" or a line break, or starting with ";" or "[") and for a
    // section name with a line break.
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, int value);
    void WriteBool(std::string_view section, std::string_view key, bool value);

    std::vector<std::string> RenderLines() const;
    std::string Render() const;
    void RenderTo(const TByteSink& sink) const;

    // Writes the rendered form through a temporary file and a rename; throws
    // EKalvunaError naming the file on failure. Save() writes to FileName().
    void SaveToFile(const std::filesystem::path& path) const;
    void Save() const;

private:
    struct TSpan {
        std::size_t Start = 0;
        std::size_t Length = 0;
    };
    struct TSection {
        TSpan Name;
        std::vector<TSpan> Lines;
    };

    std::string_view Text(TSpan span) const { return std::string_view(m_text).substr(span.Start, span.Length); }
    TSpan Append(std::string_view bytes);
    const TSection* FindSection(std::string_view section) const;
    const TSpan* FindLine(const TSection& section, std::string_view key) const;
    bool FindValue(std::string_view section, std::string_view key, std::string_view& value) const;

    // The file's bytes followed by every text written since; spans point in.
    std::string m_text;
    std::vector<TSection> m_sections;
    std::filesystem::path m_fileName;
};
