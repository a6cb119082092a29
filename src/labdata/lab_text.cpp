/*
 * Trims, replaces and splits byte strings. Trimming and semicolon splitting return views into the
 * caller's text, which must outlive them; the other functions build new strings.
 */
#include "lab_text.h"

namespace {

bool IsBlankOrControl(char c)
{
    // Without the cast, bytes from 0x80 up would be negative where char is signed and would count
    // as blanks.
    return static_cast<unsigned char>(c) <= 0x20;
}

} // namespace

std::string_view TrimBlanksAndControls(std::string_view text)
{
    while (!text.empty() && IsBlankOrControl(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlankOrControl(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to)
{
    std::string out;
    // An empty pattern matches at every position, so the loop below would never advance.
    if (from.empty())
        return std::string(text);
    out.reserve(text.size());
    std::size_t pos = 0;
    while (true) {
        const std::size_t hit = text.find(from, pos);
        if (hit == std::string_view::npos)
            break;
        out.append(text, pos, hit - pos);
        out.append(to);
        pos = hit + from.size();
    }
    out.append(text, pos);
    return out;
}

std::vector<std::string_view> SplitSemicolonList(std::string_view text)
{
    std::vector<std::string_view> fields;
    std::size_t pos = 0;
    while (true) {
        const std::size_t hit = text.find(';', pos);
        if (hit == std::string_view::npos) {
            // The rest is a field even when empty: "" gives one field, "a;" gives two.
            fields.push_back(text.substr(pos));
            return fields;
        }
        fields.push_back(text.substr(pos, hit - pos));
        pos = hit + 1;
    }
}

std::vector<std::string> SplitCommaText(std::string_view text)
{
    std::vector<std::string> items;
    std::size_t pos = 0;
    const std::size_t size = text.size();
    auto skipBlanks = [&] {
        while (pos < size && IsBlankOrControl(text[pos]))
            ++pos;
    };
    skipBlanks();
    while (pos < size) {
        std::string item;
        if (text[pos] == '"') {
            ++pos;
            // A quoted item without a closing quote runs to the end of the text.
            while (pos < size) {
                if (text[pos] == '"') {
                    // A doubled quote stands for one: "a""b" in quotes yields a"b.
                    if (pos + 1 < size && text[pos + 1] == '"') {
                        item += '"';
                        pos += 2;
                        continue;
                    }
                    ++pos;
                    break;
                }
                item += text[pos++];
            }
        } else {
            while (pos < size && !IsBlankOrControl(text[pos]) && text[pos] != ',')
                item += text[pos++];
        }
        items.push_back(std::move(item));
        skipBlanks();
        if (pos < size && text[pos] == ',') {
            ++pos;
            // A comma at the very end announces one more, empty item: "a," gives two.
            if (pos == size)
                items.emplace_back();
            skipBlanks();
        }
    }
    return items;
}
