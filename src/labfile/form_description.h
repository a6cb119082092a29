#pragma once

#include "errors.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The textual form-description notation in which an organizer describes an
// answer editor:
//
//   object cxComboBox1: TcxComboBox
//     Properties.Items.Strings = (
//       'Ja'
//       'Nein')
//     Properties.MaxLength = 20
//   end
//
// Values are numbers, quoted strings ('it''s', #13#10 character codes, parts
// joined by "+"), identifiers (True, False, enumeration names), sets [a, b],
// lists in parentheses, collections <item ... end> and binary data {0A1B}.
// Strings are handed out as UTF-8; literal characters are read as
// Windows-1252 bytes, character codes as Unicode code points.

struct TFormObject;
struct TFormCollectionItem;

struct TFormValue {
    enum class TKind { Integer, Float, String, Identifier, Set, List, Collection, Binary };

    TKind Kind = TKind::Integer;
    std::int64_t Integer = 0;
    double Float = 0;
    // String: the text (UTF-8); Identifier: the name; Float: the number as
    // written; Binary: the bytes.
    std::string Text;
    std::vector<std::string> SetMembers;
    std::vector<TFormValue> Items;                    // List
    std::vector<TFormCollectionItem> CollectionItems; // Collection

    bool IsString() const { return Kind == TKind::String; }
    bool IsNumber() const { return Kind == TKind::Integer || Kind == TKind::Float; }
    double Number() const { return Kind == TKind::Integer ? static_cast<double>(Integer) : Float; }
    // True and False, in any letter case; false for anything else.
    bool IsBoolean() const;
    bool Boolean() const;
    // The strings of a list; other items are left out.
    std::vector<std::string> Strings() const;
};

struct TFormProperty {
    std::string Name;    // dotted path as written, e.g. "Properties.Items.Strings"
    TFormValue Value;
};

// Lookup by dotted name, without regard to letter case; nullptr when absent.
const TFormValue* FindFormProperty(const std::vector<TFormProperty>& properties, std::string_view name);

struct TFormCollectionItem {
    std::vector<TFormProperty> Properties;
    const TFormValue* Find(std::string_view name) const { return FindFormProperty(Properties, name); }
};

struct TFormObject {
    std::string Name;        // may be empty ("object TcxMemo")
    std::string ClassName;
    std::vector<TFormProperty> Properties;
    std::vector<TFormObject> Children;

    const TFormValue* Find(std::string_view name) const { return FindFormProperty(Properties, name); }
};

// A description that cannot be read. The message names the line and column
// ("Line 2, column 7: ..."), in English like the other file-format messages.
class EFormDescriptionError : public EKalvunaError {
public:
    EFormDescriptionError(int line, int column, const std::string& what);
    int Line() const { return m_line; }
    int Column() const { return m_column; }

private:
    int m_line;
    int m_column;
};

// Limits that keep a hostile description cheap to refuse.
inline constexpr std::size_t MaxFormDescriptionBytes = 256 * 1024;
inline constexpr int MaxFormDescriptionDepth = 32;

// Reads one object from Windows-1252 text (lines end with CR, LF or CR LF);
// only blanks may follow its "end". Throws EFormDescriptionError.
TFormObject ParseFormDescription(std::string_view text);
