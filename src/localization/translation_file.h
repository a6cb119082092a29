#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A translation file read into plain data. Element and attribute names and
// values are UTF-8; names are matched without regard to ASCII case.
struct TTranslationElement {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::string text;  // the element's own character data
    std::vector<TTranslationElement> children;

    // Value of the first attribute named `attributeName`, or nullptr.
    const std::string* Attribute(std::string_view attributeName) const;
    // First direct child named `childName`, or nullptr.
    const TTranslationElement* Child(std::string_view childName) const;
    // First element named `elementName` in this element's subtree (this one
    // included), depth first, or nullptr.
    const TTranslationElement* FindFirst(std::string_view elementName) const;
};

class TTranslationFile final {
public:
    // Reads the bytes of a translation file. The reader is tolerant the way the
    // files need it: the declared Latin-1 encoding is converted, and bare "&"
    // and "<" inside attribute values are kept as characters. A malformed file
    // yields everything read before the fault; `Complete()` tells which.
    static TTranslationFile Parse(std::string_view bytes);

    bool Complete() const { return m_complete; }
    bool Empty() const { return m_root.name.empty(); }
    const TTranslationElement& Root() const { return m_root; }

    // The first element named `section` anywhere in the file, below it the
    // first element named `item`; its text, or its Value attribute when the
    // text is empty. Empty when either is missing.
    std::string FindValue(std::string_view section, std::string_view item) const;

    // First element named `name` anywhere below the root, or nullptr.
    const TTranslationElement* FindElement(std::string_view name) const;

private:
    TTranslationElement m_root;
    bool m_complete = false;
};

// Elements nested deeper than this are dropped while reading; real files are
// four levels deep.
inline constexpr std::size_t kMaxTranslationDepth = 64;

bool SameName(std::string_view a, std::string_view b);

// Keeps only A-Z, a-z, 0-9 and "_" of a UTF-8 text, in order. Builds the
// lookup keys of free texts ("Tabelle transponieren" -> "Tabelletransponieren").
std::string CondenseText(std::string_view utf8);

// The two characters backslash and n become CR LF (registered strings only).
std::string ExpandLineBreaks(std::string_view value);

// One registered string of a StringConsts element.
struct TStringConstItem {
    std::string name;
    std::string value;  // line breaks already expanded
};

// The Item children of a StringConsts element that carry a Name; the Value
// attribute name is matched without regard to case.
std::vector<TStringConstItem> StringConstItems(const TTranslationElement& stringConsts);

// Items of a string list child (<Items><Item Index="0" Value="..."/></Items>).
struct TStringListItem {
    int index;
    std::string value;
};
std::vector<TStringListItem> StringListItems(const TTranslationElement& list);
