// An editor description of any content is either read within the limits or
// refused with a description error; nothing else may happen.
#include "form_description.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

// A plain value counts as 1 and each nesting adds 1: a list of plain values gives 2, a list of
// such lists 3. A collection item adds no level of its own.
int Depth(const TFormValue& value)
{
    int deepest = 0;
    for (const TFormValue& item : value.Items)
        deepest = std::max(deepest, Depth(item));
    for (const TFormCollectionItem& item : value.CollectionItems) {
        for (const TFormProperty& property : item.Properties)
            deepest = std::max(deepest, Depth(property.Value));
    }
    return deepest + 1;
}

// Properties go through the overload for values, so an object with one plain property has depth 2
// and its parent at least 3.
int Depth(const TFormObject& object)
{
    int deepest = 0;
    for (const TFormProperty& property : object.Properties)
        deepest = std::max(deepest, Depth(property.Value));
    for (const TFormObject& child : object.Children)
        deepest = std::max(deepest, Depth(child));
    return deepest + 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const TFormObject object = ParseFormDescription(text);
        // The innermost plain value counts as a level here, and the bound leaves one level above
        // the parser's limit.
        if (object.ClassName.empty() || Depth(object) > MaxFormDescriptionDepth + 1)
            std::abort();
    } catch (const EFormDescriptionError& error) {
        // Positions count from 1, even for an error in empty input.
        if (error.Line() < 1 || error.Column() < 1)
            std::abort();
    }
    return 0;
}
