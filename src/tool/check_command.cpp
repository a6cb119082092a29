#include "organizer_commands.h"

#include "archive_commands.h"
#include "lab_file.h"
#include "lab_file_list.h"
#include "lab_file_report.h"

#include <QDir>

#include <cstdio>
#include <exception>
#include <iostream>

namespace {

struct TCheckCounts {
    int Checked = 0;
    int Complete = 0;
    int Unopened = 0;
    int NotFinalized = 0;
    int Incomplete = 0;
    int Newer = 0;
};

std::string Shown(const QString& path) { return QDir::toNativeSeparators(path).toStdString(); }

// One report line per file with faults: "FILE<TAB>what<TAB>what...".
void CheckOne(const QString& path, TCheckCounts& counts, TProgress& progress)
{
    std::vector<std::string> faults;
    TLabFile doc;
    try {
        doc.Open(path);
    } catch (const std::exception& e) {
        progress.Clear();
        std::cout << Shown(path) << "\tcannot be opened: " << e.what() << '\n';
        ++counts.Unopened;
        return;
    }
    if (SavedByNewerVersion(doc)) {
        faults.push_back("saved by Kalvuna " + SavedByVersion(doc) + ", newer than this program (" +
                         doc.ProgramVersionText() + ")");
        ++counts.Newer;
    }
    if (!doc.IsFinalized()) {
        faults.push_back("not finalized");
        ++counts.NotFinalized;
    }
    const std::vector<QString> missing = MissingMandatoryEntries(doc);
    if (!missing.empty()) {
        QStringList list;
        for (const QString& entry : missing)
            list << entry;
        faults.push_back("missing mandatory entries: " + list.join(QStringLiteral("; ")).toStdString());
        ++counts.Incomplete;
    }
    if (faults.empty()) {
        ++counts.Complete;
        return;
    }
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
        TProgress progress(files.size());
        for (const QString& file : files) {
            progress.Step(file);
            ++counts.Checked;
            CheckOne(file, counts, progress);
            std::cout.flush();
        }
    }
    std::cout << counts.Checked << " files checked: " << counts.Complete << " finalized and complete, "
              << counts.NotFinalized << " not finalized, " << counts.Incomplete << " with missing entries, "
              << counts.Unopened << " not opened, " << counts.Newer << " saved by a newer version\n";
    std::cout.flush();
    return counts.Complete == counts.Checked && counts.Checked > 0 && std::cout ? 0 : 1;
}
