/*
 * Compares archive member names in two ways: byte for byte with ASCII case folded, and against a
 * wildcard pattern. The pattern path splits off the directory, lowers both sides through the
 * Windows-1252 table, cuts the rest at its last dot and matches base and extension separately. It
 * keeps no state between calls.
 */
#include "member_names.h"

#include <cstddef>

#include "win1252.h"

namespace {

unsigned char LowerAscii(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; }

std::string Lowered(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(LowerWin1252(static_cast<unsigned char>(c)));
    return s;
}

void SplitDirectory(const std::string& name, std::string& directory, std::string& rest)
{
    const auto slash = name.rfind('\\');
    if (slash == std::string::npos) {
        directory.clear();
        rest = name;
    } else {
        directory = name.substr(0, slash + 1);
        rest = name.substr(slash + 1);
    }
}

bool PartMatches(const std::string& pattern, const std::string& part)
{
    if (pattern == "*")
        return true;
    std::size_t compare = pattern.size();
    // The first star after index 0 ends the comparison and whatever follows it is ignored: "read*"
    // compares 4 characters, so "readme" matches and "rea" is too short. Without such a star the
    // lengths must agree, so '?' stands for exactly one character.
    const auto star = pattern.find('*', 1);
    if (star != std::string::npos) {
        compare = star;
        if (part.size() < compare)
            return false;
    } else if (pattern.size() != part.size()) {
        return false;
    }
    for (std::size_t i = 0; i < compare; ++i)
        if (pattern[i] != '?' && pattern[i] != part[i])
            return false;
    return true;
}

} // namespace

bool CompLHASameName(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(static_cast<unsigned char>(a[i])) != LowerAscii(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool CompLHANameMatches(const std::string& pattern, const std::string& name)
{
    std::string patternDirectory, patternRest, nameDirectory, nameRest;
    SplitDirectory(pattern, patternDirectory, patternRest);
    SplitDirectory(name, nameDirectory, nameRest);
    // Wildcards have no effect in the directory part, which must be equal as a whole.
    if (Lowered(patternDirectory) != Lowered(nameDirectory))
        return false;
    patternRest = Lowered(patternRest);
    nameRest = Lowered(nameRest);
    const auto patternDot = patternRest.rfind('.');
    const auto nameDot = nameRest.rfind('.');
    const std::string patternBase = patternRest.substr(0, patternDot);
    // A pattern without a dot accepts every extension, so "readme" matches "readme.txt"; "readme."
    // has an empty extension and does not.
    const std::string patternExt = patternDot == std::string::npos ? "*" : patternRest.substr(patternDot + 1);
    const std::string nameBase = nameRest.substr(0, nameDot);
    const std::string nameExt = nameDot == std::string::npos ? "" : nameRest.substr(nameDot + 1);
    return PartMatches(patternBase, nameBase) && PartMatches(patternExt, nameExt);
}
