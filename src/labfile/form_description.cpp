/*
 * Turns the text of a form description into a tree of objects, properties and values, reading it
 * once from front to back without a separate token step. The next character or word decides which
 * parsing method runs, and objects, lists and collections call those methods again for what they
 * contain. The methods share one read position, the line count needed for messages and a nesting
 * counter. The first error throws, so a caller gets a whole tree or none. Lookup by name and the
 * reading of booleans and string lists then work on the finished tree alone.
 */
#include "form_description.h"

#include "lab_text.h"
#include "win1252.h"

#include <QString>

#include <cerrno>
#include <cstdlib>

namespace {

// Plain ASCII ranges: bytes above 127 are not letters here, whatever the locale, so an umlaut can
// stand in a quoted string but not in a name.
bool IsIdentStart(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsHexDigit(char c)
{
    return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Expects a character that IsHexDigit has accepted; anything else gives a meaningless number.
int HexValue(char c)
{
    if (IsDigit(c))
        return c - '0';
    // Setting bit 0x20 turns a capital into its small letter: 'F' (0x46) becomes 'f' (0x66), and
    // 'f' - 'a' + 10 is 15.
    return (c | 0x20) - 'a' + 10;
}

// Good for one document: the position only moves forward, and after an exception the nesting
// counter is not wound back.
class TParser {
public:
    explicit TParser(std::string_view text) : m_text(text) {}

    TFormObject ParseDocument()
    {
        SkipBlanks();
        TFormObject object = ParseObject();
        SkipBlanks();
        if (m_pos < m_text.size())
            Fail("Text after the final \"end\"");
        return object;
    }

private:
    // Reports the current position. Constructs that may lack their closing mark remember where
    // they began and throw by themselves, since the end of the text would tell the user little.
    [[noreturn]] void Fail(const std::string& what) const { throw EFormDescriptionError(m_line, Column(), what); }

    // Counts from 1 in bytes, which are characters in Windows-1252; a tab counts as one.
    int Column() const { return static_cast<int>(m_pos - m_lineStart) + 1; }
    bool AtEnd() const { return m_pos >= m_text.size(); }
    // The '\0' at the end matches no token, so loops that test for a certain character stop there
    // without a bounds check of their own. A NUL byte in the text looks the same; AtEnd tells them
    // apart.
    char Peek() const { return AtEnd() ? '\0' : m_text[m_pos]; }

    void SkipBlanks()
    {
        while (!AtEnd()) {
            const char c = m_text[m_pos];
            // In CR LF the CR falls through to the blanks below and only the LF counts, so the
            // pair is one line; a CR on its own counts as a line end.
            if (c == '\n' || (c == '\r' && (m_pos + 1 >= m_text.size() || m_text[m_pos + 1] != '\n'))) {
                ++m_pos;
                ++m_line;
                m_lineStart = m_pos;
            } else if (static_cast<unsigned char>(c) <= ' ') {
                ++m_pos;
            } else {
                break;
            }
        }
    }

    void Expect(char c, const char* what)
    {
        SkipBlanks();
        if (Peek() != c)
            Fail(std::string(what) + " expected");
        ++m_pos;
    }

    // Called once for each object, set, list and collection, and paired with Leave. It bounds the
    // recursion and so the stack: 32 levels open at once pass, the 33rd is refused.
    void Enter()
    {
        if (++m_depth > MaxFormDescriptionDepth)
            Fail("Nesting deeper than " + std::to_string(MaxFormDescriptionDepth) + " levels");
    }
    void Leave() { --m_depth; }

    // A name, dots allowed inside ("Properties.Items").
    std::string ReadName(const char* what)
    {
        SkipBlanks();
        if (!IsIdentStart(Peek()))
            Fail(std::string(what) + " expected");
        const std::size_t start = m_pos;
        while (!AtEnd() && (IsIdentStart(Peek()) || IsDigit(Peek()) || Peek() == '.'))
            ++m_pos;
        // At least one character has been read by now, so the index cannot fall before the start
        // of the text.
        if (m_text[m_pos - 1] == '.')
            Fail(std::string(what) + " must not end with a dot");
        return std::string(m_text.substr(start, m_pos - start));
    }

    // Skips blanks but leaves the word itself unread; the caller takes it with ReadName.
    bool PeekWord(std::string_view word)
    {
        SkipBlanks();
        if (m_text.size() - m_pos < word.size() || !SameTextAnsi(m_text.substr(m_pos, word.size()), word))
            return false;
        const std::size_t after = m_pos + word.size();
        // The word must end here: "ending" and "end.x" are not "end", so property names may begin
        // with a keyword.
        return after >= m_text.size() || !(IsIdentStart(m_text[after]) || IsDigit(m_text[after]) || m_text[after] == '.');
    }

    // Expects the position on the keyword, blanks already skipped, because the place for the
    // missing "end" message is taken before anything is read.
    TFormObject ParseObject()
    {
        Enter();
        const int line = m_line;
        const int column = Column();
        if (!PeekWord("object") && !PeekWord("inherited") && !PeekWord("inline"))
            Fail("\"object\" expected");
        ReadName("Keyword");
        TFormObject object;
        const std::string first = ReadName("Class name");
        SkipBlanks();
        // The first name is the class unless a colon follows: "object A: B" gives Name "A" and
        // ClassName "B", "object B" gives ClassName "B" and an empty Name.
        if (Peek() == ':') {
            ++m_pos;
            object.Name = first;
            object.ClassName = ReadName("Class name");
        } else {
            object.ClassName = first;
        }
        SkipBlanks();
        // An index in brackets is checked to be an integer and then dropped; the tree does not
        // keep it.
        if (Peek() == '[') {
            ++m_pos;
            SkipBlanks();
            ReadInteger();
            Expect(']', "\"]\"");
        }
        for (;;) {
            SkipBlanks();
            if (AtEnd())
                throw EFormDescriptionError(line, column, "\"object\" without its \"end\"");
            if (PeekWord("end")) {
                ReadName("end");
                break;
            }
            // Keywords are tested before properties, since they would pass as property names too.
            // Children and properties go into separate lists, each in the order of the text; how
            // they were mixed is lost.
            if (PeekWord("object") || PeekWord("inherited") || PeekWord("inline"))
                object.Children.push_back(ParseObject());
            else
                object.Properties.push_back(ParseProperty());
        }
        Leave();
        return object;
    }

    TFormProperty ParseProperty()
    {
        TFormProperty property;
        property.Name = ReadName("Property name");
        Expect('=', "\"=\"");
        property.Value = ParseValue();
        return property;
    }

    // The first character settles the kind of value, so no branch ever has to go back.
    TFormValue ParseValue()
    {
        SkipBlanks();
        const char c = Peek();
        if (c == '\'' || c == '#')
            return ParseString();
        if (IsDigit(c) || c == '-' || c == '+' || c == '$')
            return ParseNumber();
        if (IsIdentStart(c)) {
            TFormValue value;
            value.Kind = TFormValue::TKind::Identifier;
            value.Text = ReadName("Value");
            return value;
        }
        if (c == '[')
            return ParseSet();
        if (c == '(')
            return ParseList();
        if (c == '<')
            return ParseCollection();
        if (c == '{')
            return ParseBinary();
        if (AtEnd())
            Fail("Value expected at the end of the text");
        Fail("Value expected");
    }

    std::int64_t ReadInteger()
    {
        const TFormValue value = ParseNumber();
        if (value.Kind != TFormValue::TKind::Integer)
            Fail("Integer expected");
        return value.Integer;
    }

    // Reads decimal and "$" hexadecimal integers and floats, each with an optional sign. A point
    // or an exponent makes a float, even "1." or "1e5".
    TFormValue ParseNumber()
    {
        SkipBlanks();
        TFormValue value;
        const std::size_t start = m_pos;
        bool negative = false;
        if (Peek() == '-' || Peek() == '+') {
            negative = Peek() == '-';
            ++m_pos;
        }
        if (Peek() == '$') {
            ++m_pos;
            std::uint64_t number = 0;
            std::size_t digits = 0;
            while (IsHexDigit(Peek())) {
                // Sixteen digits fill the 64 bits exactly, so the sum cannot overflow. Leading
                // zeros count as digits. The bits are then taken as signed: $FFFFFFFFFFFFFFFF
                // gives -1.
                if (++digits > 16)
                    Fail("Number too large");
                number = number * 16 + static_cast<unsigned>(HexValue(Peek()));
                ++m_pos;
            }
            if (digits == 0)
                Fail("Hexadecimal digits expected");
            value.Integer = static_cast<std::int64_t>(number) * (negative ? -1 : 1);
            return value;
        }
        if (!IsDigit(Peek()))
            Fail("Number expected");
        while (IsDigit(Peek()))
            ++m_pos;
        bool isFloat = false;
        if (Peek() == '.') {
            isFloat = true;
            ++m_pos;
            while (IsDigit(Peek()))
                ++m_pos;
        }
        if (Peek() == 'e' || Peek() == 'E') {
            isFloat = true;
            ++m_pos;
            if (Peek() == '-' || Peek() == '+')
                ++m_pos;
            if (!IsDigit(Peek()))
                Fail("Exponent expected");
            while (IsDigit(Peek()))
                ++m_pos;
        }
        // Copied because the C functions below need a terminating zero, which a string_view does
        // not promise. The sign is part of the copy, so the lowest 64-bit integer can be read as
        // well.
        const std::string written(m_text.substr(start, m_pos - start));
        // Refuses "12abc", which would otherwise be read as 12 followed by a name.
        if (IsIdentStart(Peek()))
            Fail("Invalid number");
        // The conversions set errno on failure but do not clear it on success; an old ERANGE would
        // make a good number fail.
        errno = 0;
        if (isFloat) {
            value.Kind = TFormValue::TKind::Float;
            value.Float = std::strtod(written.c_str(), nullptr);
            value.Text = written;
        } else {
            value.Integer = std::strtoll(written.c_str(), nullptr, 10);
        }
        if (errno == ERANGE)
            Fail("Number out of range");
        return value;
    }

    // Quoted parts and #nnn codes side by side, joined across lines by "+".
    TFormValue ParseString()
    {
        TFormValue value;
        value.Kind = TFormValue::TKind::String;
        for (;;) {
            SkipBlanks();
            bool any = false;
            // No blanks are skipped between parts, so 'a'#13'b' is one string, while 'Ja' 'Nein'
            // in a list are two items.
            while (Peek() == '\'' || Peek() == '#') {
                any = true;
                if (Peek() == '#')
                    ReadCharCode(value.Text);
                else
                    ReadQuoted(value.Text);
            }
            // The callers come here on a quote or "#", so the first round finds a part; only a
            // round after "+" can come up empty.
            if (!any)
                Fail("String expected after \"+\"");
            SkipBlanks();
            if (Peek() != '+')
                return value;
            ++m_pos;
        }
    }

    void ReadQuoted(std::string& out)
    {
        const int line = m_line;
        const int column = Column();
        ++m_pos;
        // The raw bytes are gathered apart and converted once, because `out` may already hold
        // UTF-8 from earlier parts, which must not be converted again.
        std::string bytes;
        for (;;) {
            if (AtEnd() || Peek() == '\r' || Peek() == '\n')
                throw EFormDescriptionError(line, column, "Unterminated string");
            if (Peek() == '\'') {
                // Two quotes inside stand for one: 'it''s' gives it's, and '''' gives a single
                // quote. A plain '' closes at once and gives an empty text.
                if (m_pos + 1 < m_text.size() && m_text[m_pos + 1] == '\'') {
                    bytes += '\'';
                    m_pos += 2;
                    continue;
                }
                ++m_pos;
                out += Win1252ToUtf8(bytes);
                return;
            }
            bytes += Peek();
            ++m_pos;
        }
    }

    void ReadCharCode(std::string& out)
    {
        ++m_pos;
        unsigned code = 0;
        std::size_t digits = 0;
        if (Peek() == '$') {
            ++m_pos;
            while (IsHexDigit(Peek()) && digits < 9) {
                code = code * 16 + static_cast<unsigned>(HexValue(Peek()));
                ++m_pos;
                ++digits;
            }
        } else {
            while (IsDigit(Peek()) && digits < 9) {
                code = code * 10 + static_cast<unsigned>(Peek() - '0');
                ++m_pos;
                ++digits;
            }
        }
        if (digits == 0)
            Fail("Character code expected after \"#\"");
        // Each code is written out alone as one UTF-16 unit, so halves of a surrogate pair and
        // anything above 0xFFFF cannot be expressed.
        if (code > 0xFFFF || (code >= 0xD800 && code <= 0xDFFF))
            Fail("Invalid character code #" + std::to_string(code));
        // #228 becomes U+00E4, two bytes in UTF-8. Codes do not pass through Windows-1252: #128 is
        // U+0080, whereas a literal byte 0x80 in quotes is the euro sign.
        out += QString(QChar(static_cast<char16_t>(code))).toStdString();
    }

    TFormValue ParseSet()
    {
        Enter();
        TFormValue value;
        value.Kind = TFormValue::TKind::Set;
        ++m_pos;
        SkipBlanks();
        // "[]" is an empty set. After a comma another name is required, so "[a,]" is refused.
        if (Peek() != ']') {
            for (;;) {
                value.SetMembers.push_back(ReadName("Set element"));
                SkipBlanks();
                if (Peek() == ',') {
                    ++m_pos;
                    continue;
                }
                break;
            }
        }
        Expect(']', "\"]\"");
        Leave();
        return value;
    }

    // Items are separated by blanks alone and may be of any kind, further lists included; a comma
    // between them is refused as no value.
    TFormValue ParseList()
    {
        Enter();
        const int line = m_line;
        const int column = Column();
        TFormValue value;
        value.Kind = TFormValue::TKind::List;
        ++m_pos;
        for (;;) {
            SkipBlanks();
            if (AtEnd())
                throw EFormDescriptionError(line, column, "\"(\" without its \")\"");
            if (Peek() == ')') {
                ++m_pos;
                break;
            }
            value.Items.push_back(ParseValue());
        }
        Leave();
        return value;
    }

    TFormValue ParseCollection()
    {
        Enter();
        const int line = m_line;
        const int column = Column();
        TFormValue value;
        value.Kind = TFormValue::TKind::Collection;
        ++m_pos;
        for (;;) {
            SkipBlanks();
            if (AtEnd())
                throw EFormDescriptionError(line, column, "\"<\" without its \">\"");
            if (Peek() == '>') {
                ++m_pos;
                break;
            }
            if (!PeekWord("item"))
                Fail("\"item\" expected");
            ReadName("item");
            SkipBlanks();
            // As with objects, the index after "item" is checked and dropped; the items keep the
            // order of the text.
            if (Peek() == '[') {
                ++m_pos;
                ReadInteger();
                Expect(']', "\"]\"");
            }
            TFormCollectionItem item;
            for (;;) {
                SkipBlanks();
                if (AtEnd())
                    throw EFormDescriptionError(line, column, "\"item\" without its \"end\"");
                if (PeekWord("end")) {
                    ReadName("end");
                    break;
                }
                item.Properties.push_back(ParseProperty());
            }
            value.CollectionItems.push_back(std::move(item));
        }
        Leave();
        return value;
    }

    // Needs no Enter, as nothing nests inside. Blanks and line ends may stand between digit pairs
    // but not within one: "{0A 1B}" is two bytes, "{0 A}" is an error.
    TFormValue ParseBinary()
    {
        const int line = m_line;
        const int column = Column();
        TFormValue value;
        value.Kind = TFormValue::TKind::Binary;
        ++m_pos;
        for (;;) {
            SkipBlanks();
            if (AtEnd())
                throw EFormDescriptionError(line, column, "\"{\" without its \"}\"");
            if (Peek() == '}') {
                ++m_pos;
                return value;
            }
            if (!IsHexDigit(Peek()) || m_pos + 1 >= m_text.size() || !IsHexDigit(m_text[m_pos + 1]))
                Fail("Hexadecimal digit pair expected");
            // "1B" gives 1 * 16 + 11 = 27. The bytes may include zeros, so Text has to be used
            // with its length.
            value.Text += static_cast<char>(HexValue(m_text[m_pos]) * 16 + HexValue(m_text[m_pos + 1]));
            m_pos += 2;
        }
    }

    // Not owned; names and values are copied out of it, so the tree does not depend on it.
    std::string_view m_text;
    std::size_t m_pos = 0;
    // Position of the first byte of the current line, moved together with m_line; Column is the
    // distance from it.
    std::size_t m_lineStart = 0;
    int m_line = 1;
    int m_depth = 0;
};

} // namespace

// Goes by the kind as well as the text: a quoted 'True' is a string and no boolean.
bool TFormValue::IsBoolean() const
{
    return Kind == TKind::Identifier && (SameTextAnsi(Text, "True") || SameTextAnsi(Text, "False"));
}

// A false result may mean False or no boolean at all; IsBoolean tells which.
bool TFormValue::Boolean() const
{
    return Kind == TKind::Identifier && SameTextAnsi(Text, "True");
}

// Looks only at the direct items, not into nested lists. A value that is a single string has no
// items and gives an empty result.
std::vector<std::string> TFormValue::Strings() const
{
    std::vector<std::string> strings;
    for (const TFormValue& item : Items) {
        if (item.IsString())
            strings.push_back(item.Text);
    }
    return strings;
}

// Compares the whole dotted name, so "Properties" does not find "Properties.Items". The parser
// keeps duplicates, and the first one wins here. The pointer leads into the vector and holds only
// as long as that is neither changed nor destroyed.
const TFormValue* FindFormProperty(const std::vector<TFormProperty>& properties, std::string_view name)
{
    for (const TFormProperty& property : properties) {
        if (SameTextAnsi(property.Name, name))
            return &property.Value;
    }
    return nullptr;
}

EFormDescriptionError::EFormDescriptionError(int line, int column, const std::string& what)
    : EKalvunaError("Line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + what),
      m_line(line), m_column(column)
{
}

TFormObject ParseFormDescription(std::string_view text)
{
    // Checked before any parsing, hence the fixed position 1, 1; a text of exactly the limit is
    // still read. The bound also keeps line and column numbers well within int.
    if (text.size() > MaxFormDescriptionBytes)
        throw EFormDescriptionError(1, 1, "The description is longer than " +
                                              std::to_string(MaxFormDescriptionBytes / 1024) + " KiB");
    return TParser(text).ParseDocument();
}
