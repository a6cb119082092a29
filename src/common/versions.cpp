/*
 * Compares dotted version texts part by part and reports the version set at build time. Each text
 * is cut into exactly `count` digit strings, which are compared as text, so no number can
 * overflow.
 */
#include "versions.h"

#include <vector>

namespace {

// A part's digits without leading zeros; a non-numeric part is "" (zero).
// Kept as text, so a number of any length compares exactly.
std::vector<std::string_view> NumericParts(std::string_view text, int count)
{
    // The parts are views into `text`, so the caller's string must outlive them.
    std::vector<std::string_view> parts;
    std::size_t pos = 0;
    while (pos < text.size() && static_cast<int>(parts.size()) < count) {
        while (pos < text.size() && text[pos] == '.')
            ++pos;
        if (pos >= text.size())
            break;
        std::size_t end = text.find('.', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view part = text.substr(pos, end - pos);
        bool valid = true;
        for (char c : part) {
            if (c < '0' || c > '9') {
                valid = false;
                break;
            }
        }
        // One stray character voids the whole part: "2b" counts as zero, not as 2.
        if (!valid)
            part = {};
        while (!part.empty() && part.front() == '0')
            part.remove_prefix(1);
        parts.push_back(part);
        pos = end;
    }
    // Pads with empty parts, so "1.2" equals "1.2.0" and every index below `count` exists.
    parts.resize(static_cast<std::size_t>(count));
    return parts;
}

int CompareNumbers(std::string_view a, std::string_view b)
{
    // Without leading zeros the longer number is the larger: "10" beats "9", which a plain text
    // comparison would reverse.
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

} // namespace

int CompareVersions(std::string_view a, std::string_view b, int count)
{
    if (count <= 0)
        return 0;
    const auto pa = NumericParts(a, count);
    const auto pb = NumericParts(b, count);
    for (int i = 0; i < count - 1; ++i) {
        if (const int c = CompareNumbers(pa[i], pb[i]); c != 0)
            return c;
    }
    return CompareNumbers(pa[count - 1], pb[count - 1]);
}

std::string ProgramVersion()
{
#ifdef KALVUNA_VERSION
    return KALVUNA_VERSION;
#else
    return "Unknown";
#endif
}
