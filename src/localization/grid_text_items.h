#pragma once

#include <array>
#include <cstddef>

// The entry grid's replaceable built-in texts. `identifier` is the name the
// grid passes to ResourceString() (the translation file's element name without
// the leading "Item", case as in the file); `germanDefault` is the UTF-8 value
// of the built-in German translation file.
struct TGridTextItem {
    const char* identifier;
    const char* germanDefault;
};

inline constexpr std::size_t kGridTextItemCount = 143;

// In the order in which ApplyGridStrings applies them.
extern const std::array<TGridTextItem, kGridTextItemCount> kGridTextItems;
