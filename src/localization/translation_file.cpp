/*
 * Reads a translation XML file with pugixml into a tree of plain elements and answers lookups in
 * it. Parse keeps what could be read of a damaged file and records whether it was complete. The
 * searches compare names through SameName and walk the tree in document order, so the first match
 * wins. The functions at the end turn texts into keys and elements into lists of items.
 */
#include "translation_file.h"

#include <pugixml.hpp>

#include <charconv>

namespace {

char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Copies the pugixml tree into plain elements without recursion, so a deeply
// nested hostile file cannot exhaust the stack.
void CopyTree(const pugi::xml_node& from, TTranslationElement& to)
{
    struct Pending {
        pugi::xml_node node;
        TTranslationElement* target;
        std::size_t depth;
    };
    // Each entry pairs a source node with the element to fill; the root has depth 0.
    std::vector<Pending> stack{{from, &to, 0}};
    while (!stack.empty()) {
        const Pending p = stack.back();
        stack.pop_back();
        p.target->name = p.node.name();
        for (const pugi::xml_attribute& a : p.node.attributes())
            p.target->attributes.emplace_back(a.name(), a.value());
        std::size_t elements = 0;
        for (const pugi::xml_node& c : p.node.children()) {
            // Text pieces around child elements are joined: "a<b/>c" gives "ac".
            if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata)
                p.target->text += c.value();
            else if (c.type() == pugi::node_element)
                ++elements;
        }
        // At the depth limit an element keeps its name, attributes and text but loses its
        // children.
        if (p.depth + 1 >= kMaxTranslationDepth || elements == 0)
            continue;
        // The list gets its full size before pointers into it are pushed; growing it later would
        // move the elements and leave those pointers dangling.
        p.target->children.resize(elements);
        std::size_t i = 0;
        for (const pugi::xml_node& c : p.node.children()) {
            if (c.type() == pugi::node_element)
                stack.push_back({c, &p.target->children[i++], p.depth + 1});
        }
    }
}

} // namespace

// Ignores case for A to Z only; bytes of other UTF-8 letters must be equal.
bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    }
    return true;
}

const std::string* TTranslationElement::Attribute(std::string_view attributeName) const
{
    for (const auto& [n, v] : attributes) {
        if (SameName(n, attributeName))
            return &v;
    }
    return nullptr;
}

const TTranslationElement* TTranslationElement::Child(std::string_view childName) const
{
    for (const TTranslationElement& c : children) {
        if (SameName(c.name, childName))
            return &c;
    }
    return nullptr;
}

// Depth-first search that includes this element itself. Children are pushed in reverse so that the
// first is taken next: for a(b(d), c) the order is a, b, d, c.
const TTranslationElement* TTranslationElement::FindFirst(std::string_view elementName) const
{
    std::vector<const TTranslationElement*> stack{this};
    while (!stack.empty()) {
        const TTranslationElement* e = stack.back();
        stack.pop_back();
        if (SameName(e->name, elementName))
            return e;
        for (auto it = e->children.rbegin(); it != e->children.rend(); ++it)
            stack.push_back(&*it);
    }
    return nullptr;
}

TTranslationFile TTranslationFile::Parse(std::string_view bytes)
{
    TTranslationFile file;
    pugi::xml_document doc;
    const pugi::xml_parse_result result =
        doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_default, pugi::encoding_auto);
    file.m_complete = static_cast<bool>(result);
    // A fault inside a start tag leaves that element with half-read
    // attributes; it is the last element opened, so drop it.
    if (result.status == pugi::status_bad_start_element || result.status == pugi::status_bad_attribute) {
        pugi::xml_node last = doc.document_element();
        // Follows the last child element at each level, skipping text, down to the one opened
        // last. In "<a><b/><c x=1>" that is c, so a and b remain. If it is the root itself,
        // nothing is left and the file counts as incomplete.
        for (pugi::xml_node next = last.last_child(); last;) {
            while (next && next.type() != pugi::node_element)
                next = next.previous_sibling();
            if (!next)
                break;
            last = next;
            next = last.last_child();
        }
        if (last)
            last.parent().remove_child(last);
    }
    const pugi::xml_node root = doc.document_element();
    if (root)
        CopyTree(root, file.m_root);
    else
        file.m_complete = false;
    return file;
}

// Starts below the root, so the root's own name does not match; in FindValue it can serve as the
// section.
const TTranslationElement* TTranslationFile::FindElement(std::string_view name) const
{
    if (Empty())
        return nullptr;
    for (const TTranslationElement& c : m_root.children) {
        if (const TTranslationElement* found = c.FindFirst(name))
            return found;
    }
    return nullptr;
}

// Only the first section of that name is searched, and its first matching item decides, even when
// it yields an empty string. The item's text goes before its Value attribute.
std::string TTranslationFile::FindValue(std::string_view section, std::string_view item) const
{
    if (Empty())
        return {};
    const TTranslationElement* s = m_root.FindFirst(section);
    if (!s)
        return {};
    for (const TTranslationElement& c : s->children) {
        if (const TTranslationElement* i = c.FindFirst(item)) {
            if (!i->text.empty())
                return i->text;
            const std::string* value = i->Attribute("Value");
            return value ? *value : std::string();
        }
    }
    return {};
}

// Works byte by byte, so each byte of a multi-byte character is dropped.
std::string CondenseText(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    for (char c : utf8) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')
            out += c;
    }
    return out;
}

std::string ExpandLineBreaks(std::string_view value)
{
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        // Turns a backslash followed by "n" into CR LF. Any other backslash is copied, including
        // one at the end, which the length test keeps from reading past the value.
        if (value[i] == '\\' && i + 1 < value.size() && value[i + 1] == 'n') {
            out += "\r\n";
            ++i;
        } else {
            out += value[i];
        }
    }
    return out;
}

std::vector<TStringConstItem> StringConstItems(const TTranslationElement& stringConsts)
{
    std::vector<TStringConstItem> items;
    for (const TTranslationElement& c : stringConsts.children) {
        if (!SameName(c.name, "Item"))
            continue;
        const std::string* name = c.Attribute("Name");
        const std::string* value = c.Attribute("Value");
        // An item needs a non-empty Name and a Value, but the Value may be empty. Duplicates stay,
        // in file order.
        if (!name || name->empty() || !value)
            continue;
        items.push_back({*name, ExpandLineBreaks(*value)});
    }
    return items;
}

std::vector<TStringListItem> StringListItems(const TTranslationElement& list)
{
    std::vector<TStringListItem> items;
    for (const TTranslationElement& c : list.children) {
        const std::string* index = c.Attribute("Index");
        const std::string* value = c.Attribute("Value");
        if (!index || !value)
            continue;
        int n = 0;
        const char* end = index->data() + index->size();
        const auto [ptr, ec] = std::from_chars(index->data(), end, n);
        // The whole attribute must be a number from 0 up that fits an int: "12" passes, while "",
        // " 12", "+12", "12a" and "-1" are skipped. Unlike in StringConstItems, the value's line
        // breaks are not expanded.
        if (ec != std::errc() || ptr != end || n < 0)
            continue;
        items.push_back({n, *value});
    }
    return items;
}
