// Arbitrary bytes as a translation file: reading and every lookup the
// language module makes must neither crash nor hang.
#include "grid_text_items.h"
#include "translation_file.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The view has no terminating zero, so the parser has to stop at its size.
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const TTranslationFile file = TTranslationFile::Parse(bytes);
    (void)file.FindValue("AdditionalStrings", "ItemTabelletransponieren");
    (void)file.FindValue("CxStrings", std::string("Item") + kGridTextItems[0].identifier);
    // Both lookups give null when the element is absent, which is the usual case for arbitrary
    // bytes.
    if (const TTranslationElement* main = file.FindElement("_Main")) {
        if (const TTranslationElement* consts = main->Child("StringConsts"))
            (void)StringConstItems(*consts);
        for (const TTranslationElement& child : main->children) {
            (void)child.Attribute("Caption");
            (void)StringListItems(child);
        }
    }
    // The names come from the input, so CondenseText meets whatever the parser accepts as an
    // element name. Results are discarded: only a crash or a hang counts.
    for (const TTranslationElement& window : file.Root().children)
        (void)CondenseText(window.name);
    return 0;
}
