/*
 * Makes one container per participant from a template lab file and a CSV list. The header is first
 * resolved into targets, then each row is checked and its settings are rendered in memory, and
 * only when no row was refused does the writing start. All containers share the template's table
 * bytes and differ in their settings and member names. Refusals and write failures go to stderr,
 * the final count to stdout.
 */
#include "organizer_commands.h"

#include "address_data.h"
#include "comp_lha.h"
#include "byte_stream.h"
#include "errors.h"
#include "file_io.h"
#include "lab_file.h"
#include "lab_file_list.h"
#include "organizer_settings.h"
#include "participants_csv.h"
#include "program_paths.h"
#include "translate.h"
#include "write_failure.h"
#include "value_encodings.h"
#include "win1252.h"
#include "win1252_text.h"
#include "usage_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <map>

namespace {

// Where a column's value goes: [Namen] LCode and LName, or "Section.Key".
struct TTarget {
    // Both are held as lab-file bytes, ready for WriteString.
    std::string Section;
    std::string Key;
};

// Gives one target per header column in the same order, so that targets[i] belongs to field i of
// every row. codeColumn receives the index of LCode, which later names the files. Column names are
// compared with exact case.
std::vector<TTarget> TargetsOf(const std::vector<QString>& header, int& codeColumn)
{
    std::vector<TTarget> targets;
    codeColumn = -1;
    bool name = false;
    for (std::size_t i = 0; i < header.size(); ++i) {
        const QString& column = header[i];
        std::string section;
        std::string key;
        if (column == QLatin1String("LCode") || column == QLatin1String("LName")) {
            section = "Namen";
            key = column.toStdString();
            if (column == QLatin1String("LCode"))
                codeColumn = static_cast<int>(i);
            else
                name = true;
        } else {
            // The first dot divides the name: "A.B.C" is section "A", key "B.C". The test dot <= 0
            // covers both a missing dot (-1) and an empty section, the next one an empty key. The
            // two conversions in the condition also fill section and key.
            const qsizetype dot = column.indexOf(QLatin1Char('.'));
            if (dot <= 0 || dot == column.size() - 1 || !LabTextToBytes(column.left(dot), section) ||
                !LabTextToBytes(column.mid(dot + 1), key))
                throw EKalvunaError(TranslateText(QStringLiteral("Die Teilnehmerliste nennt eine Spalte \"%1\", die "
                                                                 "weder LCode noch LName noch Abschnitt.Schlüssel ist."))
                                        .arg(column)
                                        .toStdString());
        }
        targets.push_back({section, key});
    }
    if (codeColumn < 0 || !name)
        throw EKalvunaError(
            TranslateText(QStringLiteral("Die Kopfzeile der Teilnehmerliste muss die Spalten LCode und LName nennen."))
                .toStdString());
    return targets;
}

// A field of an address page, stored encoded as the window stores it.
bool IsAddressField(const TTarget& target)
{
    // Section and key are looked up independently: a known page together with a known field is
    // enough.
    const auto isPage = [&](const TAddressPageInfo& page) { return SameTextAnsi(target.Section, page.Section); };
    const auto isField = [&](const TAddressFieldInfo& field) { return SameTextAnsi(target.Key, field.Key); };
    return std::any_of(AddressPages.begin(), AddressPages.end(), isPage) &&
           std::any_of(AddressFields.begin(), AddressFields.end(), isField);
}

// A laboratory code becomes a file name on every platform the files travel
// to: no path or reserved characters, no control characters, no name that
// Windows reserves, no leading or trailing blank or dot, and only characters
// the lab file's code page holds.
bool IsSafeFileName(const QString& code)
{
    if (code.isEmpty() || code.size() > 100 || code.trimmed() != code || code.endsWith(QLatin1Char('.')) ||
        code.startsWith(QLatin1Char('.')))
        return false;
    for (const QChar c : code) {
        if (c.unicode() < 0x20 || QStringLiteral("/\\:*?\"<>|").contains(c))
            return false;
    }
    // Windows takes these as devices with any extension, and counts the
    // superscript digits as digits of COM and LPT.
    static const QStringList reserved = {QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"),
                                         QStringLiteral("NUL")};
    // Only the part before the first dot matters for device names: "nul.x" gives "NUL" and
    // "com1.b" gives "COM1", both refused. "COM10" has five characters and passes.
    const QString stem = code.section(QLatin1Char('.'), 0, 0).trimmed().toUpper();
    if (reserved.contains(stem) ||
        (stem.size() == 4 && (stem.startsWith(QLatin1String("COM")) || stem.startsWith(QLatin1String("LPT"))) &&
         QStringLiteral("0123456789\u00B9\u00B2\u00B3").contains(stem[3])))
        return false;
    // The converted bytes are thrown away; what counts is whether every character could be
    // converted.
    std::string bytes;
    return LabTextToBytes(code, bytes);
}

// A container as the program writes it: table member first, both named
// after the container, put in place by the safe replace.
void WriteLabContainer(const QString& path, const std::string& tableBytes, const std::string& settingsBytes)
{
    // The result needs no check here, since the path was built from a code that IsSafeFileName has
    // already converted. A code with a dot survives too: "A.1.Kalvuna" has the complete base name
    // "A.1".
    std::string base;
    LabTextToBytes(QFileInfo(path).completeBaseName(), base);
    TCompLHA lha;
    // The archive is put together in memory, so an error while packing leaves the target file
    // untouched.
    TMemoryStream archive;
    TMemoryStream table(tableBytes);
    lha.AppendMember(archive, table, lha.CompressionMethod, base + ".LAB");
    TMemoryStream settings(settingsBytes);
    lha.AppendMember(archive, settings, lha.CompressionMethod, base + ".LA2");
    ReplaceFileContents(FileSystemPath(path), archive.Bytes());
}

} // namespace

int CommandMake(const std::vector<std::string>& args)
{
    std::vector<std::string> paths;
    bool force = false;
    // --force may stand anywhere among the arguments. Everything else counts as a path, so a
    // mistyped option makes the number of paths wrong and ends in the usage text.
    for (const std::string& arg : args) {
        if (arg == "--force")
            force = true;
        else
            paths.push_back(arg);
    }
    if (paths.size() != 3)
        throw TUsageError{};
    TLabFile templateFile;
    templateFile.Open(PathArgument(paths[0]));
    // Taken once, because the table is the same for every laboratory.
    const std::string tableBytes = templateFile.PartsAsStored().first;

    const QString listPath = PathArgument(paths[1]);
    const TParticipantsCsv list = ParseParticipantsCsv(ReadWholeFile(FileSystemPath(listPath)));
    int codeColumn = -1;
    const std::vector<TTarget> targets = TargetsOf(list.Header, codeColumn);
    const QDir folder(PathArgument(paths[2]));

    // Every line is checked before anything is written: a round is made
    // whole or not at all, so that the corrected list can simply be run again.
    const std::string listName = QDir::toNativeSeparators(listPath).toStdString();
    // Refusing prints at once but does not stop the run, so a single call reports the problems of
    // many rows. Any count above zero later prevents writing.
    int refused = 0;
    auto refuse = [&](int line, const QString& why) {
        std::fprintf(stderr, "%s\n",
                     TranslateText(QStringLiteral("%1, Zeile %2: %3"))
                         .arg(QString::fromStdString(listName))
                         .arg(line)
                         .arg(why)
                         .toUtf8()
                         .constData());
        ++refused;
    };
    if (list.UnclosedQuoteLine > 0)
        refuse(list.UnclosedQuoteLine,
               TranslateText(QStringLiteral("ein Anführungszeichen wird bis zum Ende der Datei nicht geschlossen")));

    struct TLabToMake {
        QString Path;
        std::string Settings;
    };
    std::vector<TLabToMake> labs;
    std::map<QString, int> seen; // code in upper case (file systems that ignore case) -> line
    for (const TParticipantsCsv::TRow& row : list.Rows) {
        // The code is read before the number of fields is checked, so a row too short to reach the
        // column yields an empty string here and is refused below for its length.
        const QString code = codeColumn < static_cast<int>(row.Fields.size()) ? row.Fields[codeColumn] : QString();
        auto refuseRow = [&](const QString& why) { refuse(row.Line, why); };
        if (row.Fields.size() > targets.size()) {
            refuseRow(TranslateText(QStringLiteral("mehr Felder, als die Kopfzeile nennt")));
            continue;
        }
        if (row.Fields.size() < targets.size()) {
            refuseRow(TranslateText(QStringLiteral("weniger Felder, als die Kopfzeile nennt")));
            continue;
        }
        if (!IsSafeFileName(code)) {
            refuseRow(TranslateText(QStringLiteral("der Laborcode \"%1\" ist kein sicherer Dateiname")).arg(code));
            continue;
        }
        const auto [first, isNew] = seen.emplace(code.toUpper(), row.Line);
        if (!isNew) {
            refuseRow(TranslateText(QStringLiteral("der Laborcode \"%1\" wurde schon in Zeile %2 genannt"))
                          .arg(code)
                          .arg(first->second));
            continue;
        }
        const QString path = folder.filePath(code + QStringLiteral(".Kalvuna"));
        // Checked for each row up front, so that one existing file stops the round before any
        // other is written.
        if (!force && QFileInfo::exists(path)) {
            refuseRow(TranslateText(QStringLiteral("die Datei \"%1\" gibt es schon (--force überschreibt sie)"))
                          .arg(QDir::toNativeSeparators(path)));
            continue;
        }
        // Each row starts again from the template's settings: nothing carries over from the
        // laboratory before, and keys the list does not name keep the template's values.
        OrganizerSettings settings = templateFile.Settings();
        bool kept = true;
        // Stops at the first value that cannot be converted, so such a row is reported and counted
        // once.
        for (std::size_t i = 0; i < row.Fields.size() && kept; ++i) {
            std::string value;
            kept = LabTextToBytes(row.Fields[i], value);
            if (kept)
                settings.WriteString(targets[i].Section, targets[i].Key,
                                     IsAddressField(targets[i]) ? EncodeAddressValue(value) : value);
            else
                refuseRow(TranslateText(QStringLiteral("der Wert \"%1\" von %2 enthält Zeichen, die eine Labordatei "
                                                       "nicht aufnehmen kann"))
                              .arg(row.Fields[i], list.Header[i]));
        }
        // Rendered now, so the writing loop needs only a path and finished bytes.
        if (kept)
            labs.push_back({path, settings.Render()});
    }
    // This return comes before mkpath, so a refused list does not leave a new folder behind
    // either.
    if (refused > 0) {
        std::fprintf(stderr, "%s\n",
                     TranslateText(QStringLiteral("Keine Labordatei geschrieben: %1 Zeilen der Teilnehmerliste "
                                                  "abgelehnt."))
                         .arg(refused)
                         .toUtf8()
                         .constData());
        return 1;
    }

    // mkpath also succeeds when the folder is already there.
    if (!QDir().mkpath(folder.path()))
        throw EKalvunaError(TranslateText(QStringLiteral("Der Ordner \"%1\" konnte nicht angelegt werden."))
                                .arg(QDir::toNativeSeparators(folder.path()))
                                .toStdString());
    int written = 0;
    for (const TLabToMake& lab : labs) {
        // The try is inside the loop so that one failed container does not keep the others from
        // being written; the failure shows up as a lower count.
        try {
            WriteLabContainer(lab.Path, tableBytes, lab.Settings);
            ++written;
        } catch (const EFileWriteError& e) {
            std::fprintf(stderr, "%s\n",
                         WriteFailureText(QString::fromStdString(e.Path()), e, QStringLiteral("\n"))
                             .toUtf8()
                             .constData());
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
        }
    }
    std::printf("%s\n", TranslateText(QStringLiteral("%1 von %2 Labordateien geschrieben."))
                            .arg(written)
                            .arg(labs.size())
                            .toUtf8()
                            .constData());
    // Success means that all were written: 9 of 10 gives exit code 1. A list without rows gives 0
    // of 0 and exit code 0.
    return written == static_cast<int>(labs.size()) ? 0 : 1;
}
