/*
 * Checks lab files and prints a tab-separated line for each one with faults, then a summary.
 * CommandCheck turns its arguments into a list of files and gives them one at a time to CheckOne,
 * which prints the faults and raises the shared counters. A file that is missing or fails to open
 * ends there; an opened one goes through the version, finalization and mandatory-entry tests,
 * which may all find something. The exit code says whether everything was in order.
 */
#include "organizer_commands.h"

#include "archive_commands.h"
#include "lab_file.h"
#include "lab_file_list.h"
#include "lab_file_report.h"
#include "translate.h"
#include "usage_error.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <exception>
#include <iostream>

namespace {

// The fault counters overlap: a file that is both not finalized and incomplete raises NotFinalized
// and Incomplete, so together they can exceed Checked. Complete and Unopened each exclude the
// others.
struct TCheckCounts {
    int Checked = 0;
    int Complete = 0;
    int Unopened = 0;
    int NotFinalized = 0;
    int Incomplete = 0;
    int Newer = 0;
};

std::string Shown(const QString& path) { return TerminalText(QDir::toNativeSeparators(path).toStdString()); }

// A message may quote a path or a value: escaped like the paths.
std::string Text(const QString& text) { return TerminalText(text.toStdString()); }

// One report line per file with faults: "FILE<TAB>what<TAB>what...".
void CheckOne(const QString& path, TCheckCounts& counts, TProgress& progress)
{
    std::vector<std::string> faults;
    if (!QFileInfo::exists(path)) {
        progress.Clear();
        std::cout << Shown(path) << '\t' << Text(TranslateText(QStringLiteral("gibt es nicht"))) << '\n';
        ++counts.Unopened;
        return;
    }
    TLabFile doc;
    try {
        doc.Open(path);
    } catch (const std::exception& e) {
        progress.Clear();
        std::cout << Shown(path) << '\t' << Text(TranslateText(QStringLiteral("lässt sich nicht öffnen: %1")).arg(QString::fromUtf8(e.what()))) << '\n';
        ++counts.Unopened;
        return;
    }
    if (SavedByNewerVersion(doc)) {
        faults.push_back(Text(TranslateText(QStringLiteral("mit Kalvuna %1 gespeichert, neuer als dieses Programm (%2)"))
                                  .arg(QString::fromStdString(SavedByVersion(doc)),
                                       QString::fromStdString(doc.ProgramVersionText()))));
        ++counts.Newer;
    }
    if (!doc.IsFinalized()) {
        faults.push_back(Text(TranslateText(QStringLiteral("nicht abgeschlossen"))));
        ++counts.NotFinalized;
    }
    const std::vector<QString> missing = MissingMandatoryEntries(doc);
    if (!missing.empty()) {
        QStringList list;
        for (const QString& entry : missing)
            list << entry;
        faults.push_back(Text(TranslateText(QStringLiteral("fehlende Pflichtangaben: %1")).arg(list.join(QStringLiteral("; ")))));
        ++counts.Incomplete;
    }
    if (faults.empty()) {
        ++counts.Complete;
        return;
    }
    // Faults were gathered first, so a file with three of them still gives one line and a good
    // file gives none.
    progress.Clear();
    std::cout << Shown(doc.FileName());
    for (const std::string& fault : faults)
        std::cout << '\t' << fault;
    std::cout << '\n';
}

} // namespace

int CommandCheck(const std::vector<std::string>& args)
{
    if (args.empty())
        throw TUsageError{};
    const std::vector<QString> files = LabFilesFrom(args);
    TCheckCounts counts;
    {
        // The block ends the life of the progress display before the summary is printed.
        TProgress progress(files.size());
        for (const QString& file : files) {
            progress.Step(file);
            ++counts.Checked;
            CheckOne(file, counts, progress);
            std::cout.flush();
        }
    }
    // QString::arg fills the lowest remaining number, so these calls must follow %1 to %6, not the
    // order of the struct's fields.
    std::cout << Text(TranslateText(QStringLiteral("%1 Dateien geprüft: %2 abgeschlossen und vollständig, %3 nicht "
                                                   "abgeschlossen, %4 mit fehlenden Angaben, %5 nicht geöffnet, %6 von "
                                                   "einer neueren Version gespeichert"))
                          .arg(counts.Checked)
                          .arg(counts.Complete)
                          .arg(counts.NotFinalized)
                          .arg(counts.Incomplete)
                          .arg(counts.Unopened)
                          .arg(counts.Newer))
              << '\n';
    std::cout.flush();
    // Success needs at least one file, no faults and an output stream still in good state; an
    // empty list gives 1.
    return counts.Complete == counts.Checked && counts.Checked > 0 && std::cout ? 0 : 1;
}
