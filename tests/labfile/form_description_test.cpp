/*
 * Checks the parser for textual form descriptions, the notation of objects with properties, lists,
 * sets, collections and binary data. Each table row feeds one text to ParseFormDescription and
 * compares either a one-line dump of the resulting tree or the exact error message with its
 * position. The Dump functions call each other to walk that tree, so a change to their output
 * means changing the expected texts. The tests at the end cover what the dump does not show:
 * lookup by name, typed access, and the position carried by the error.
 */
#include "form_description.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A compact rendering of what was read, so one table row states the whole
// outcome: strings in quotes, lists in (), sets in [], collections in <>.
std::string Dump(const TFormValue& value);

// Properties appear in stored order and with their names as read, each led by a blank, so an
// object without properties adds nothing.
std::string DumpProperties(const std::vector<TFormProperty>& properties)
{
    std::string out;
    for (const TFormProperty& property : properties)
        out += " " + property.Name + "=" + Dump(property.Value);
    return out;
}

// Integers are printed in decimal, so $7F shows as 127. A float keeps its text behind an "f",
// which tells 1.5E2 apart from an integer or an identifier. Every list item and set member ends
// with ";", so an empty list and a list holding one empty string look different.
std::string Dump(const TFormValue& value)
{
    using K = TFormValue::TKind;
    std::string out;
    switch (value.Kind) {
    case K::Integer:
        return std::to_string(value.Integer);
    case K::Float:
        return "f" + value.Text;
    case K::String:
        return "'" + value.Text + "'";
    case K::Identifier:
        return value.Text;
    case K::Set:
        out = "[";
        for (const std::string& member : value.SetMembers)
            out += member + ";";
        return out + "]";
    case K::List:
        out = "(";
        for (const TFormValue& item : value.Items)
            out += Dump(item) + ";";
        return out + ")";
    case K::Collection:
        out = "<";
        for (const TFormCollectionItem& item : value.CollectionItems)
            out += "{" + DumpProperties(item.Properties) + " }";
        return out + ">";
    case K::Binary:
        // The cast is needed because char may be signed: byte FF would otherwise print as -1
        // instead of 255.
        for (const char c : value.Text)
            out += std::to_string(static_cast<unsigned char>(c)) + ".";
        return "{" + out + "}";
    }
    return "?";
}

// Without a name the dump starts with the colon, as in ":TcxTextEdit". The word "inherited" and an
// index such as [2] leave no trace in it.
std::string Dump(const TFormObject& object)
{
    std::string out = object.Name + ":" + object.ClassName + DumpProperties(object.Properties);
    for (const TFormObject& child : object.Children)
        out += " {" + Dump(child) + "}";
    return out;
}

// For failing rows the whole message is compared, so its wording, line and column are all fixed by
// the table.
struct ParseCase {
    const char* name;
    std::string text;
    std::string expected;   // the dump, or the error message when `fails`
    bool fails = false;
};

std::string Nested(int depth)
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "object o: TcxTextEdit\r";
    for (int i = 0; i < depth; ++i)
        text += "end\r";
    return text;
}

// Grows to at least 1 MiB, well over the 256 KiB limit, and is properly closed, so nothing but the
// length can be refused. The expected position is the start of the text, not the place where the
// limit is crossed.
std::string HugeList()
{
    std::string text = "object c: TcxComboBox\rProperties.Items.Strings = (\r";
    while (text.size() < 1024 * 1024)
        text += "'Antwort Nummer soundso'\r";
    return text + ")\rend";
}

// Literal bytes are read as Windows-1252 and come out as UTF-8, so \x80 becomes the three bytes of
// the euro sign; codes after "#" are Unicode code points, and 55296 (D800 hex) is refused as a
// surrogate. Unclosed brackets and strings are reported where they open, but a number or code out
// of range just after its last digit: in "Text = #99999" the code ends in column 13 and the error
// names 14. In the nested list case the object itself takes one level, so the 32nd "(", in column
// 36, is one too many.
const ParseCase kCases[] = {
    {"ObjectWithNameAndClass", "object cxMemo1: TcxMemo\rend", "cxMemo1:TcxMemo"},
    {"ObjectWithClassOnly", "object TcxTextEdit\r\nend\r\n", ":TcxTextEdit"},
    {"InheritedAndIndex", "inherited edt: TcxTextEdit [2]\rend", "edt:TcxTextEdit"},
    {"KeywordsInAnyCase", "OBJECT e: TcxTextEdit\rEnd", "e:TcxTextEdit"},
    {"Numbers", "object s: TcxSpinEdit\rProperties.MinValue = -5\rProperties.MaxValue = 1.5E2\r"
                "Width = $7F\rHeight = +3\rProperties.Increment = 0.25\rend",
     "s:TcxSpinEdit Properties.MinValue=-5 Properties.MaxValue=f1.5E2 Width=127 Height=3 "
     "Properties.Increment=f0.25"},
    {"BooleansAndEnumerations", "object c: TcxComboBox\rProperties.ReadOnly = True\r"
                                "Properties.DropDownListStyle = lsFixedList\rend",
     "c:TcxComboBox Properties.ReadOnly=True Properties.DropDownListStyle=lsFixedList"},
    {"StringsWithQuotesCodesAndJoins", "object t: TcxTextEdit\rText = 'it''s' + #13#10 +\r  'Ma'#223'e'#$263A\rend",
     "t:TcxTextEdit Text='it's\r\nMaße\xE2\x98\xBA'"},
    {"LiteralBytesAreWindows1252", "object t: TcxTextEdit\rText = 'Gr\xFC\xDF\x80'\rend",
     "t:TcxTextEdit Text='Gr\xC3\xBC\xC3\x9F\xE2\x82\xAC'"},
    {"EmptyString", "object t: TcxTextEdit\rText = ''\rend", "t:TcxTextEdit Text=''"},
    {"StringList", "object c: TcxComboBox\rProperties.Items.Strings = (\r  'Ja'\r  'Nein'\r  'wei\xDF nicht')\rend",
     "c:TcxComboBox Properties.Items.Strings=('Ja';'Nein';'wei\xC3\x9F nicht';)"},
    {"EmptyList", "object c: TcxComboBox\rProperties.Items.Strings = ()\rend",
     "c:TcxComboBox Properties.Items.Strings=()"},
    {"Sets", "object m: TcxMemo\rAnchors = [akLeft, akTop]\rStyle = []\rend",
     "m:TcxMemo Anchors=[akLeft;akTop;] Style=[]"},
    {"Collection", "object r: TcxRadioGroup\rProperties.Items = <\r  item\r    Caption = 'Ja'\r    Value = 1\r  end\r"
                   "  item [1]\r    Caption = 'Nein'\r  end>\rend",
     "r:TcxRadioGroup Properties.Items=<{ Caption='Ja' Value=1 }{ Caption='Nein' }>"},
    {"Binary", "object m: TcxMemo\rData = {\r  0AfF\r  10}\rend", "m:TcxMemo Data={10.255.16.}"},
    {"ChildObject", "object a: TcxTextEdit\robject b: TcxMemo\rText = 'x'\rend\rend", "a:TcxTextEdit {b:TcxMemo Text='x'}"},
    {"BlanksAndLfLineEnds", "  object   e :TcxDateEdit \n  Properties.SaveTime=False  \n end  \n\n",
     "e:TcxDateEdit Properties.SaveTime=False"},

    {"UnclosedObject", "object c: TcxComboBox\rProperties.ReadOnly = True\r",
     "Line 1, column 1: \"object\" without its \"end\"", true},
    {"UnterminatedString", "object t: TcxTextEdit\rText = 'abc\rend", "Line 2, column 8: Unterminated string", true},
    {"CharacterCodeTooLarge", "object t: TcxTextEdit\rText = #99999\rend",
     "Line 2, column 14: Invalid character code #99999", true},
    {"CharacterCodeWithoutDigits", "object t: TcxTextEdit\rText = #x\rend",
     "Line 2, column 9: Character code expected after \"#\"", true},
    {"SurrogateCode", "object t: TcxTextEdit\rText = #55296\rend",
     "Line 2, column 14: Invalid character code #55296", true},
    {"JoinWithoutString", "object t: TcxTextEdit\rText = 'a' +\rend", "Line 3, column 1: String expected after \"+\"", true},
    {"UnclosedList", "object c: TcxComboBox\rProperties.Items.Strings = (\r'a'\r",
     "Line 2, column 28: \"(\" without its \")\"", true},
    {"UnclosedCollection", "object r: TcxRadioGroup\rItems = <item Caption = 'a' end\r",
     "Line 2, column 9: \"<\" without its \">\"", true},
    {"UnclosedBinary", "object m: TcxMemo\rData = {0A", "Line 2, column 8: \"{\" without its \"}\"", true},
    {"OddBinary", "object m: TcxMemo\rData = {0A1}\rend", "Line 2, column 11: Hexadecimal digit pair expected", true},
    {"MissingEquals", "object t: TcxTextEdit\rText 'a'\rend", "Line 2, column 6: \"=\" expected", true},
    {"MissingValue", "object t: TcxTextEdit\rText =\r", "Line 3, column 1: Value expected at the end of the text", true},
    {"NoObject", "TcxComboBox\rend", "Line 1, column 1: \"object\" expected", true},
    {"EmptyText", "", "Line 1, column 1: \"object\" expected", true},
    {"TrailingText", "object t: TcxTextEdit\rend\rend", "Line 3, column 1: Text after the final \"end\"", true},
    {"BadNumber", "object t: TcxTextEdit\rWidth = 12abc\rend", "Line 2, column 11: Invalid number", true},
    {"NumberOutOfRange", "object t: TcxTextEdit\rWidth = 99999999999999999999\rend",
     "Line 2, column 29: Number out of range", true},
    {"NameEndingWithDot", "object t: TcxTextEdit\rProperties. = 1\rend",
     "Line 2, column 12: Property name must not end with a dot", true},
    {"ForeignCharacter", "object t: TcxTextEdit\rText = ?\rend", "Line 2, column 8: Value expected", true},
    {"NestingTooDeep", Nested(1000), "Line 33, column 1: Nesting deeper than 32 levels", true},
    {"ListsNestedTooDeep", "object t: TcxTextEdit\rX = " + std::string(1000, '(') + "\rend",
     "Line 2, column 36: Nesting deeper than 32 levels", true},
    {"HugeStringList", HugeList(), "Line 1, column 1: The description is longer than 256 KiB", true},
};

// Takes its parameter by value type, so each row of the table becomes a test of its own.
class FormDescriptionParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(FormDescriptionParseTest, ReadsTheNotationOrNamesTheFault)
{
    const ParseCase& c = GetParam();
    if (c.fails) {
        try {
            // If the text is read after all, FAIL reports the dump and leaves the test. An
            // exception of another type is not caught here and fails the test through the
            // framework.
            const TFormObject object = ParseFormDescription(c.text);
            FAIL() << "read as " << Dump(object);
        } catch (const EFormDescriptionError& error) {
            EXPECT_EQ(std::string(error.what()), c.expected);
        }
    } else {
        EXPECT_EQ(Dump(ParseFormDescription(c.text)), c.expected);
    }
}

// The row name becomes part of the test name, so it must be unique and made of letters and digits
// without blanks.
INSTANTIATE_TEST_SUITE_P(Notation, FormDescriptionParseTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FormDescriptionTest, LookupIgnoresCaseAndReadsTypedValues)
{
    const TFormObject object = ParseFormDescription(
        "object c: TcxComboBox\rProperties.Items.Strings = ('a' 5 'b')\rProperties.ReadOnly = TRUE\r"
        "Properties.ImmediatePost = false\rProperties.MaxValue = 2.5\rend");
    const TFormValue* items = object.Find("properties.items.STRINGS");
    ASSERT_NE(items, nullptr);
    // The number 5 between the two strings is left out by Strings() and does not make it fail.
    EXPECT_EQ(items->Strings(), (std::vector<std::string>{"a", "b"}));
    const TFormValue* readOnly = object.Find("Properties.ReadOnly");
    ASSERT_NE(readOnly, nullptr);
    EXPECT_TRUE(readOnly->IsBoolean());
    EXPECT_TRUE(readOnly->Boolean());
    const TFormValue* post = object.Find("Properties.ImmediatePost");
    ASSERT_NE(post, nullptr);
    EXPECT_TRUE(post->IsBoolean());
    EXPECT_FALSE(post->Boolean());
    ASSERT_NE(object.Find("Properties.MaxValue"), nullptr);
    // The pointer is checked on the line before, because Find returns null for a name it does not
    // know.
    EXPECT_DOUBLE_EQ(object.Find("Properties.MaxValue")->Number(), 2.5);
    // A dotted name is matched as a whole; the beginning of "Properties.Items.Strings" does not
    // find it.
    EXPECT_EQ(object.Find("Properties.Items"), nullptr);
}

TEST(FormDescriptionTest, ErrorCarriesLineAndColumn)
{
    try {
        ParseFormDescription("object t: TcxTextEdit\r\n  Text = 'abc\r\nend");
        FAIL();
    } catch (const EFormDescriptionError& error) {
        EXPECT_EQ(error.Line(), 2);
        EXPECT_EQ(error.Column(), 10);
    }
}

} // namespace
