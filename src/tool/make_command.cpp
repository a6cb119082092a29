#include "organizer_commands.h"

#include "archive_commands.h"
#include "comp_lha.h"
#include "byte_stream.h"
#include "errors.h"
#include "file_io.h"
#include "lab_file.h"
#include "lab_file_list.h"
#include "organizer_settings.h"
#include "participants_csv.h"
#include "rules_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <exception>
#include <map>

namespace {

// Where a column's value goes: [Namen] LCode and LName, or "Section.Key".
struct TTarget {
    std::string Section;
    std::string Key;
};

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
            const qsizetype dot = column.indexOf(QLatin1Char('.'));
            if (dot <= 0 || dot == column.size() - 1 || !LabTextToBytes(column.left(dot), section) ||
                !LabTextToBytes(column.mid(dot + 1), key))
                throw EKalvunaError("The participants' list names a column \"" + column.toStdString() +
                                    "\" that is neither LCode, LName nor Section.Key.");
        }
        targets.push_back({section, key});
    }
    if (codeColumn < 0 || !name)
        throw EKalvunaError("The participants' list needs the columns LCode and LName in its header row.");
    return targets;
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
    static const QStringList reserved = {QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"),
                                         QStringLiteral("NUL")};
    const QString stem = code.section(QLatin1Char('.'), 0, 0).toUpper();
    if (reserved.contains(stem) ||
        (stem.size() == 4 && (stem.startsWith(QLatin1String("COM")) || stem.startsWith(QLatin1String("LPT"))) &&
         stem[3].isDigit()))
        return false;
    std::string bytes;
    return LabTextToBytes(code, bytes);
}

// A container as the program writes it: table member first, both named
// after the container, put in place by the safe replace.
void WriteLabContainer(const QString& path, const std::string& tableBytes, const std::string& settingsBytes)
{
    std::string base;
    LabTextToBytes(QFileInfo(path).completeBaseName(), base);
    TCompLHA lha;
    TMemoryStream archive;
    TMemoryStream table(tableBytes);
    lha.AppendMember(archive, table, lha.CompressionMethod, base + ".LAB");
    TMemoryStream settings(settingsBytes);
    lha.AppendMember(archive, settings, lha.CompressionMethod, base + ".LA2");
    ReplaceFileContents(QFile::encodeName(path).toStdString(), archive.Bytes());
}

} // namespace

int CommandMake(const std::vector<std::string>& args)
{
    if (args.size() != 3)
        throw TUsageError{};
    TLabFile templateFile;
    templateFile.Open(PathArgument(args[0]));
    const std::string tableBytes = templateFile.PartsAsStored().first;

    const QString listPath = PathArgument(args[1]);
    const TParticipantsCsv list = ParseParticipantsCsv(ReadWholeFile(QFile::encodeName(listPath).toStdString()));
    int codeColumn = -1;
    const std::vector<TTarget> targets = TargetsOf(list.Header, codeColumn);

    const QString folder = PathArgument(args[2]);
    if (!QDir().mkpath(folder))
        throw EKalvunaError("The folder \"" + QDir::toNativeSeparators(folder).toStdString() +
                            "\" could not be created.");

    const std::string listName = QDir::toNativeSeparators(listPath).toStdString();
    std::map<QString, int> seen; // code in upper case (file systems that ignore case) -> line
    int refused = 0;
    int written = 0;
    for (const TParticipantsCsv::TRow& row : list.Rows) {
        const QString code = codeColumn < static_cast<int>(row.Fields.size()) ? row.Fields[codeColumn] : QString();
        auto refuse = [&](const std::string& why) {
            std::fprintf(stderr, "%s, line %d: %s\n", listName.c_str(), row.Line, why.c_str());
            ++refused;
        };
        if (row.Fields.size() > targets.size()) {
            refuse("more fields than the header row names");
            continue;
        }
        if (!IsSafeFileName(code)) {
            refuse("the laboratory code \"" + code.toStdString() + "\" is not a safe file name");
            continue;
        }
        const auto [first, isNew] = seen.emplace(code.toUpper(), row.Line);
        if (!isNew) {
            refuse("the laboratory code \"" + code.toStdString() + "\" was given before, on line " +
                   std::to_string(first->second));
            continue;
        }
        try {
            OrganizerSettings settings = templateFile.Settings();
            for (std::size_t i = 0; i < row.Fields.size(); ++i) {
                std::string value;
                if (!LabTextToBytes(row.Fields[i], value))
                    throw EKalvunaError("the value \"" + row.Fields[i].toStdString() + "\" of " +
                                        list.Header[i].toStdString() + " holds characters a lab file cannot keep");
                settings.WriteString(targets[i].Section, targets[i].Key, value);
            }
            WriteLabContainer(QDir(folder).filePath(code + QStringLiteral(".Kalvuna")), tableBytes,
                              settings.Render());
            ++written;
        } catch (const std::exception& e) {
            refuse(e.what());
        }
    }
    std::printf("%d lab files written, %d participants refused\n", written, refused);
    return refused == 0 ? 0 : 1;
}
