/*
 * Expands command-line arguments into the lab files to work on and draws a progress line on
 * stderr. Each argument is decoded by PathArgument; a directory goes through AddFolder, and any
 * other name passes straight into the result. TProgress counts steps even when it shows nothing,
 * and remembers whether a line is on screen so that clearing twice is harmless.
 */
#include "lab_file_list.h"

#include "archive_commands.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace {

bool HasSuffix(const QFileInfo& info, const char* suffix)
{
    return info.suffix().compare(QLatin1String(suffix), Qt::CaseInsensitive) == 0;
}

void AddFolder(const QString& folder, std::vector<QString>& files)
{
    // Collected apart from files so that the sort leaves the order of the arguments alone.
    std::vector<QString> found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        if (HasSuffix(info, "Kalvuna") || HasSuffix(info, "LAB"))
            found.push_back(info.filePath());
    }
    std::sort(found.begin(), found.end());
    files.insert(files.end(), found.begin(), found.end());
}

} // namespace

QString PathArgument(const std::string& arg)
{
    // UTF-8 on every system: on Windows main takes the arguments from the
    // UTF-16 command line as UTF-8, and Qt reads Unix names as UTF-8 too.
    return QString::fromUtf8(arg.c_str());
}

std::vector<QString> LabFilesFrom(const std::vector<std::string>& args)
{
    std::vector<QString> files;
    for (const std::string& arg : args) {
        const QString path = PathArgument(arg);
        if (QFileInfo(path).isDir())
            AddFolder(path, files);
        else
            files.push_back(path);
    }
    return files;
}

TProgress::TProgress(std::size_t total) : m_total(total), m_shown(isatty(STDERR_FILENO) == 1) {}

TProgress::~TProgress() { Clear(); }

void TProgress::Step(const QString& file)
{
    ++m_done;
    if (!m_shown)
        return;
    // Carriage return and erase-to-end-of-line come first, so a short name leaves no tail of a
    // longer one behind it.
    std::fprintf(stderr, "\r\033[K%zu/%zu %s", m_done, m_total, TerminalText(QFileInfo(file).fileName().toStdString()).c_str());
    std::fflush(stderr);
    m_lineOpen = true;
}

void TProgress::Clear()
{
    if (!m_lineOpen)
        return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    m_lineOpen = false;
}
