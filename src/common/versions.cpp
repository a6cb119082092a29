#include "versions.h"

#include <cstdint>
#include <vector>

namespace {

std::vector<std::int64_t> NumericParts(std::string_view text, int count)
{
    std::vector<std::int64_t> parts;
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
        std::int64_t value = 0;
        bool valid = !part.empty() && part.size() <= 18;
        for (char c : part) {
            if (c < '0' || c > '9') {
                valid = false;
                break;
            }
            value = value * 10 + (c - '0');
        }
        parts.push_back(valid ? value : 0);
        pos = end;
    }
    parts.resize(static_cast<std::size_t>(count), 0);
    return parts;
}

} // namespace

int CompareVersions(std::string_view a, std::string_view b, int count)
{
    if (count <= 0)
        return 0;
    const auto pa = NumericParts(a, count);
    const auto pb = NumericParts(b, count);
    int index = count - 1;
    for (int i = 0; i < count - 1; ++i) {
        if (pa[i] != pb[i]) {
            index = i;
            break;
        }
    }
    if (pa[index] < pb[index])
        return -1;
    if (pa[index] > pb[index])
        return 1;
    return 0;
}

std::string ProgramVersion()
{
#ifdef KALVUNA_VERSION
    return KALVUNA_VERSION;
#else
    return "Unknown";
#endif
}
