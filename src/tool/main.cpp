#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "archive_commands.h"
#include "file_io.h"
#include "labfile_commands.h"
#include "organizer_commands.h"
#include "protocol_command.h"
#include "translate.h"
#include "translation_file.h"
#include "write_failure.h"
#include "usage_error.h"
#include "windows_api.h"
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <shellapi.h> // CommandLineToArgvW
#endif

#include <QFile>
#include <QLocale>
#include <QString>

namespace {

QString UsageText()
{
    return TranslateText(QStringLiteral(
        "Aufruf: kalvuna-tool BEFEHL ARGUMENTE...\n"
        "  list ARCHIV                           die Teile eines Containers auflisten\n"
        "  extract ARCHIV TEIL [AUSGABEDATEI]    einen Teil in AUSGABEDATEI oder auf die Standardausgabe schreiben\n"
        "  add ARCHIV NAME EINGABEDATEI [--method lh0|lh1|lh5]\n"
        "                                        EINGABEDATEI als Teil NAME anhängen\n"
        "  delete ARCHIV MUSTER...               die passenden Teile löschen\n"
        "  show LABORDATEI                       Labor, Ringversuch, Abschluss, Datensätze, Adressseiten\n"
        "  pack LABORDATEI.LAB [CONTAINER]       ein Dateipaar in einen Container\n"
        "  unpack CONTAINER [ORDNER]             einen Container in ein Dateipaar\n"
        "  protocol [--layout DATEI] LABORDATEI AUSGABE.pdf\n"
        "                                        das Eingabeprotokoll als PDF\n"
        "  check LABORDATEI|ORDNER...            eine Zeile je Datei, die nicht abgeschlossen oder nicht vollständig ist\n"
        "  export [--raw] LABORDATEI|ORDNER... [-o AUSGABE.csv|AUSGABE.xlsx]\n"
        "                                        die Ergebnisse als eine Tabelle im Langformat\n"
        "  make [--force] VORLAGE TEILNEHMER.csv AUSGABEORDNER\n"
        "                                        ein Container je Labor aus einer Vorlage\n"
        "  evaluate LABORDATEI|ORDNER... -o BERICHT.pdf [--scores BEWERTUNG.csv|BEWERTUNG.xlsx]\n"
        "           [--assigned WERTE.csv] [--all] [--per-lab ORDNER] [-k K] [--english] [--raw]\n"
        "                                        zugewiesene Werte, robuste Statistik, Bewertungen, Diagramme\n"));
}

// The tool writes UTF-8 on every system (on Windows the console is switched
// to it in main), so that its output is the same bytes everywhere.
void Print(std::FILE* to, const QString& text) { std::fputs(text.toUtf8().constData(), to); }

int Usage()
{
    Print(stderr, UsageText());
    return 2;
}

// German for German users, as the locale says (LC_ALL, then LC_MESSAGES,
// then LANG); the source texts are German, every other locale reads the
// tool's English texts.
void SetUpLanguage()
{
    bool named = false;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QByteArray locale = qgetenv(name);
        if (locale.isEmpty())
            continue;
        if (locale.startsWith("de"))
            return;
        named = true;
        break;
    }
#ifdef _WIN32
    // Windows sets none of these as a rule: there the user's language decides.
    if (!named && QLocale::system().language() == QLocale::German)
        return;
#else
    (void)named;
#endif
    QFile english(QStringLiteral(":/kalvuna-tool/English.xml"));
    if (!english.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = english.readAll();
    SetTranslationWithoutModule(
        TTranslationFile::Parse(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))));
}

using TCommand = int (*)(const std::vector<std::string>&);

struct TCommandEntry {
    const char* Name;
    TCommand Run;
};

// One row per command; lab-file commands join this table.
constexpr TCommandEntry kCommands[] = {
    {"list", CommandList},
    {"extract", CommandExtract},
    {"add", CommandAdd},
    {"delete", CommandDelete},
    {"show", CommandShow},
    {"pack", CommandPack},
    {"unpack", CommandUnpack},
    {"protocol", CommandProtocol},
    {"check", CommandCheck},
    {"export", CommandExport},
    {"make", CommandMake},
    {"evaluate", CommandEvaluate},
};

} // namespace

int main(int argc, char** argv)
{
#ifdef _WIN32
    // The same bytes as on Linux, for scripts and files that take the output:
    // no CR put before every line feed.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    // Everything the tool prints is UTF-8: a console shows it as such.
    ::SetConsoleOutputCP(CP_UTF8);
#endif
    // A file-size limit makes a write fail like a full disk, reported as such.
    ReportFileSizeLimitAsWriteError();
    SetUpLanguage();
    if (argc < 2)
        return Usage();
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        Print(stdout, UsageText());
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    }
#ifdef _WIN32
    // argv is in the ANSI code page, which turns a name like "Ω" into "O":
    // the arguments come from the UTF-16 command line instead, as UTF-8.
    std::vector<std::string> args;
    int count = 0;
    if (LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count)) {
        for (int i = 2; i < count; ++i)
            args.push_back(QString::fromWCharArray(wide[i]).toStdString());
        ::LocalFree(wide);
    }
#else
    const std::vector<std::string> args(argv + 2, argv + argc);
#endif
    for (const auto& command : kCommands) {
        if (std::strcmp(argv[1], command.Name) != 0)
            continue;
        try {
            return command.Run(args);
        } catch (const TUsageError&) {
            return Usage();
        } catch (const EFileWriteError& e) {
            Print(stderr, WriteFailureText(QString::fromStdString(e.Path()), e, QStringLiteral("\n")) + u'\n');
            return 1;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
    }
    return Usage();
}
