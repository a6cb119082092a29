/*
 * Checks the translation file reader from two sides: the shipped German file is compared with the
 * layout, counts and texts the program relies on, and small inline documents probe lookup rules
 * and damaged input. Input is passed to TTranslationFile::Parse as raw bytes, and the result is
 * queried through FindElement, which gives an element or null, or FindValue, which gives text or
 * an empty string. The last tests cover the helpers that derive keys from texts, expand line
 * breaks and collect indexed list items.
 */
#include "grid_text_items.h"
#include "translation_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// A file that can't be opened yields an empty string, not an error, so callers must check for
// emptiness themselves.
std::string ReadFile(const std::string& path)
{
    // Binary mode keeps the bytes as stored; text mode could turn CRLF into LF on Windows and hide
    // the carriage returns the layout test looks for.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string GermanFileBytes()
{
    // KALVUNA_SOURCE_DIR must be set, because std::string can't be built from the null pointer
    // getenv returns otherwise.
    return ReadFile(std::string(std::getenv("KALVUNA_SOURCE_DIR")) + "/src/localization/resources/German.xml");
}

// Serves both as the exact start expected of the German file and as the encoding declaration for
// inline documents holding Latin-1 bytes.
const char* kHeader = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?>\n";

} // namespace

TEST(GermanTranslationFile, LayoutEncodingAndElementCounts)
{
    const std::string bytes = GermanFileBytes();
    ASSERT_FALSE(bytes.empty());
    // Searching backwards from position 0 can match only there, which makes this a "starts with"
    // test.
    EXPECT_EQ(bytes.rfind(kHeader, 0), 0u);
    EXPECT_EQ(bytes.find('\r'), std::string::npos) << "LF line ends only";
    EXPECT_NE(bytes.find("\n\t<_Main "), std::string::npos) << "tab indentation";
    // The literal is split after \xF6 because a hex escape takes every hex digit that follows, and
    // the "ff" of "ffnen" would be swallowed.
    EXPECT_NE(bytes.find("Datei \xF6" "ffnen"), std::string::npos) << "umlauts stored as Latin-1 bytes";

    const TTranslationFile file = TTranslationFile::Parse(bytes);
    ASSERT_TRUE(file.Complete());
    EXPECT_EQ(file.Root().name, "Translation");
    std::vector<std::string> order;
    for (const auto& c : file.Root().children)
        order.push_back(c.name);
    // Compares number and order of the top-level sections as well as their names.
    EXPECT_EQ(order, (std::vector<std::string>{"_Main", "QRFormTab", "_LangSelection", "CxStrings", "AdditionalStrings"}));

    const TTranslationElement* main = file.FindElement("_Main");
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->children.back().name, "StringConsts");
    // The count has to be raised or lowered together with the file when a string constant is added
    // or removed; the same goes for the 40 additional strings below.
    EXPECT_EQ(main->children.back().children.size(), 56u);
    EXPECT_EQ(StringConstItems(main->children.back()).size(), 56u) << "every item has a name and a value";
    EXPECT_EQ(file.FindElement("AdditionalStrings")->children.size(), 40u);

    const TTranslationElement* cx = file.FindElement("CxStrings");
    // Must stop the test on a mismatch, since the loop uses one index for both the file's items
    // and the built-in table.
    ASSERT_EQ(cx->children.size(), kGridTextItemCount);
    for (std::size_t i = 0; i < kGridTextItemCount; ++i) {
        SCOPED_TRACE(kGridTextItems[i].identifier);
        // Lookup ignores case, so only a direct comparison like this one notices an identifier
        // spelt with different capitals.
        EXPECT_EQ(cx->children[i].name, std::string("Item") + kGridTextItems[i].identifier) << "order and case";
        const std::string* value = cx->children[i].Attribute("Value");
        ASSERT_NE(value, nullptr);
        EXPECT_FALSE(value->empty());
        // The file must repeat the built-in German default exactly, so a change to one text needs
        // the same change in the other.
        EXPECT_EQ(*value, kGridTextItems[i].germanDefault);
    }
}

TEST(GermanTranslationFile, ListedRows)
{
    const TTranslationFile file = TTranslationFile::Parse(GermanFileBytes());
    const struct {
        const char* section;
        const char* item;
        // The text sits in different attributes depending on the item: Caption, Hint or Filter for
        // form elements, Value for entries in the string sections.
        const char* attribute;
        const char* expected;
    } rows[] = {
        {"Translation", "_Main", "Caption", "Eingabe der Messwerte (Kalvuna)"},
        {"_Main", "btnOpen", "Hint", "Datei öffnen"},
        {"_Main", "btnFinalize", "Caption", "Datei abschließen"},
        {"_Main", "OpenDialog", "Filter", "Labordateien [*.Kalvuna, *.lab]|*.Kalvuna;*.lab|alle Dateien [*.*]|*.*"},
        {"_Main", "lblDirectoryNotFound", "Caption",
         "Bitte prüfen Sie, ob das Verzeichnis '%s' noch existiert und beschreibbar ist."},
        {"_Main", "cmbMeasurands", "Hint", "Merkmalsauswahl"},
        {"QRFormTab", "QRLabel7", "Caption",
         "Bitte betätigen Sie die Taste \"Datei abschließen\", bevor das Protokoll gedruckt wird."},
        {"_LangSelection", "grbLanguages", "Caption", "Verfügbare Sprachen"},
        {"CxStrings", "ItemCxSGridFieldChooser", "Value", "Spaltenauswhal"},
        {"CxStrings", "ItemCxSDateError", "Value", "Ungültiges Datum"},
        {"CxStrings", "ItemCxSFilterBoxAllCaption", "Value", "(Alle)"},
        {"CxStrings", "ItemscxGridCustomizationFormCaption", "Value", "Anpassung"},
        {"CxStrings", "ItemCxSFilterAddCondition", "Value", "&Kriterium hinzufügen"},
        {"CxStrings", "ItemCxSFilterRootGroupCaption", "Value", "<Basis>"},
        {"AdditionalStrings", "ItemDontshowthismessageagain", "Value", "Meldung künftig &nicht mehr anzeigen"},
        {"AdditionalStrings", "ItemHinweise", "Value", "   Hinweise:"},
        {"AdditionalStrings", "ItemExcelfilesxlsxlsAllfiles", "Value", "Excel-Dateien (*.xls)|*.xls|Alle Dateien (*.*)|*.*"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.section) + "/" + r.item);
        // "Translation" names the root itself, whose direct children are the sections; other names
        // are searched for in the tree.
        const TTranslationElement* section =
            std::string(r.section) == "Translation" ? &file.Root() : file.FindElement(r.section);
        ASSERT_NE(section, nullptr);
        // Child is asked for the item on the section itself, unlike FindValue, which also finds
        // items nested deeper.
        const TTranslationElement* item = section->Child(r.item);
        ASSERT_NE(item, nullptr);
        const std::string* value = item->Attribute(r.attribute);
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(*value, r.expected);
    }

    const auto consts = StringConstItems(*file.FindElement("StringConsts"));
    // Exact, case-sensitive search returning the first match. The placeholder keeps an absent name
    // distinguishable from a constant with empty text.
    const auto find = [&](const std::string& name) {
        for (const auto& c : consts)
            if (c.name == name)
                return c.value;
        return std::string("<missing>");
    };
    EXPECT_EQ(find("AM"), "Analysemethode");
    EXPECT_EQ(find("RecoveryRate"), "Wiederfindungsrate (%)");
    // The file holds no carriage return bytes, as the layout test checks, so these CRLF pairs
    // arise while the constants are read.
    EXPECT_EQ(find("SaveChangesRequest"),
              "Ihre Änderungen wurden noch nicht gespeichert.\r\n\r\nMöchten Sie jetzt speichern?");
    EXPECT_EQ(find("ColWidthException").rfind("Die Tabellenzeilen sind zu lang.", 0), 0u)
        << "the lower-case attribute name 'value' is read";
    // First and last name together pin the constants to document order.
    EXPECT_EQ(consts.front().name, "SaveChangesRequest");
    EXPECT_EQ(consts.back().name, "ConfirmFinalizing");
}

TEST(TranslationReader, ToleratesWhatTheFilesHold)
{
    const struct {
        const char* name;
        // Several bodies are not well-formed XML, such as a bare & or < inside an attribute, and
        // must still be read literally. In the Latin-1 row the header declares the encoding, so
        // byte 0xC4 has to come out as "Ä".
        std::string body;
        std::string expected;
    } rows[] = {
        {"bare ampersand", "<T><A Value=\"&Alle Ja\"/></T>", "&Alle Ja"},
        {"bare less-than", "<T><A Value=\"<Basis>\"/></T>", "<Basis>"},
        {"quot entity", "<T><A Value=\"Taste &quot;X&quot;\"/></T>", "Taste \"X\""},
        {"latin-1 byte", std::string(kHeader) + "<T><A Value=\"\xC4nderung\"/></T>", "Änderung"},
        {"text content wins over Value", "<T><A Value=\"attr\">text</A></T>", "text"},
        {"value attribute in lower case", "<T><A value=\"lower\"/></T>", "lower"},
        {"empty Value", "<T><A Value=\"\"/></T>", ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // Asks for "a" although the element is "A", and for the root "T" as the section: case is
        // ignored and the root counts as a section too.
        EXPECT_EQ(TTranslationFile::Parse(r.body).FindValue("T", "a"), r.expected);
    }
}

TEST(TranslationReader, LookupMatchesSectionAndItemDepthFirstWithoutCase)
{
    const TTranslationFile file = TTranslationFile::Parse(
        "<Translation><Outer><Sec><Deep><Item1 Value=\"deep\"/></Deep></Sec></Outer>"
        "<SEC><Item1 Value=\"second section\"/><Item2 Value=\"only here\"/></SEC></Translation>");
    // The nested Sec comes before the top-level SEC in the document, and its Item1 lies one level
    // further down inside Deep.
    EXPECT_EQ(file.FindValue("sec", "ITEM1"), "deep") << "first section in document order, item at any depth";
    EXPECT_EQ(file.FindValue("sec", "Item2"), "") << "only the first section is searched";
    // An unknown section and an unknown item both give an empty string, the same answer as an item
    // whose value is empty.
    EXPECT_EQ(file.FindValue("Missing", "Item1"), "");
    EXPECT_EQ(file.FindValue("Outer", "Missing"), "");
    EXPECT_EQ(TTranslationFile().FindValue("Sec", "Item1"), "") << "no file read";
}

TEST(TranslationReader, MalformedFileKeepsWhatWasReadBeforeTheFault)
{
    // The input ends inside the start tag of D while C is still open. B was finished before that
    // point and must survive.
    const TTranslationFile file =
        TTranslationFile::Parse("<Translation><A><B Value=\"kept\"/></A><C Value=\"x\"><D");
    EXPECT_FALSE(file.Complete());
    EXPECT_EQ(file.FindValue("A", "B"), "kept");

    // One input ends within the attribute value, the other after its closing quote but before the
    // tag's end. Even the complete attribute doesn't save B, because its start tag was not closed.
    for (const char* cut : {"<T><A Value=\"ok\"/><B Value=\"cu", "<T><A Value=\"ok\"/><B Value=\"cut\""}) {
        const TTranslationFile half = TTranslationFile::Parse(cut);
        EXPECT_EQ(half.FindValue("T", "A"), "ok") << cut;
        EXPECT_EQ(half.FindElement("B"), nullptr) << "an element cut inside its start tag is dropped: " << cut;
    }

    const TTranslationFile garbage = TTranslationFile::Parse("\x01\x02 not xml at all");
    EXPECT_TRUE(garbage.Empty());
    EXPECT_EQ(garbage.FindValue("A", "B"), "");

    // Text ahead of the XML declaration is skipped, so the header need not be at the first byte.
    const TTranslationFile checkedIn = TTranslationFile::Parse(
        std::string("checked in by someone\n") + kHeader + "<Translation><A><B Value=\"still read\"/></A></Translation>");
    EXPECT_EQ(checkedIn.FindValue("A", "B"), "still read");
}

TEST(TranslationReader, DeepNestingIsCutNotRecursed)
{
    // 100000 opening tags without one closing tag: following every level by recursion could
    // exhaust the stack.
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";
    const TTranslationFile file = TTranslationFile::Parse(deep);
    EXPECT_FALSE(file.Complete());
    // "a" matches at the root, so the search for the missing item has to walk down through
    // whatever levels were kept and still return.
    EXPECT_EQ(file.FindValue("a", "zzz"), "");
}

TEST(TranslationText, CondenseAndLineBreaks)
{
    // Keys keep ASCII letters, digits and underscores and drop the rest, umlauts included:
    // "Ungültige" becomes "Ungltige", and "%s" leaves its "s", giving "Thefilesis". With "Item" in
    // front, such a key is an element name in AdditionalStrings, as in
    // ItemDontshowthismessageagain.
    const struct {
        const char* text;
        const char* key;
    } keys[] = {
        {"Tabelle transponieren", "Tabelletransponieren"},
        {"Ungültige Daten beim Einfügen aus der Zwischenablage: ", "UngltigeDatenbeimEinfgenausderZwischenablage"},
        {"The file %s is read only and cannot be saved.", "Thefilesisreadonlyandcannotbesaved"},
        {"&Don't show this message again", "Dontshowthismessageagain"},
        {"snake_case 42", "snake_case42"},
        {"", ""},
    };
    for (const auto& k : keys)
        EXPECT_EQ(CondenseText(k.text), k.key) << k.text;

    // The input holds a backslash followed by the letter n, not a real line feed; each such pair
    // becomes CRLF.
    EXPECT_EQ(ExpandLineBreaks("a\\nb\\n\\nc"), "a\r\nb\r\n\r\nc");
    // The replacement knows no context, so the start of "\new" in a path is turned into a line
    // break as well. "\t" and the trailing backslash stay as they are.
    EXPECT_EQ(ExpandLineBreaks("C:\\new\\t\\"), "C:\r\new\\t\\");
}

TEST(TranslationReader, StringListItemsNeedANumericIndex)
{
    const TTranslationFile file = TTranslationFile::Parse(
        "<T><Items><Item Index=\"1\" Value=\"one\"/><Item Index=\"x\" Value=\"bad\"/>"
        "<Item Index=\"-1\" Value=\"neg\"/><Item Value=\"no index\"/><Item Index=\"0\" Value=\"zero\"/></Items></T>");
    // Of five items, those with index "x", "-1" or none are left out. The remaining two keep
    // document order, 1 before 0, and are not sorted by index.
    const auto items = StringListItems(*file.FindElement("Items"));
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].index, 1);
    EXPECT_EQ(items[0].value, "one");
    EXPECT_EQ(items[1].index, 0);
}
