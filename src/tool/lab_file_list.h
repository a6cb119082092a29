#pragma once

#include <QString>

#include <cstddef>
#include <string>
#include <vector>

// The lab files named on a command line: files as given, folders searched
// with their subfolders for containers (".Kalvuna") and pairs (".LAB", one
// entry per pair), all extensions in any case, sorted within each folder.
// A name that does not exist is kept, so that opening it reports the fault.
std::vector<QString> LabFilesFrom(const std::vector<std::string>& args);

// Command-line paths are in the locale's encoding (UTF-8).
QString PathArgument(const std::string& arg);

// "n/total name" on stderr, overwriting one line, only when stderr is a
// terminal; a pipe or a log file gets the report lines alone.
class TProgress {
public:
    explicit TProgress(std::size_t total);
    ~TProgress();
    TProgress(const TProgress&) = delete;
    TProgress& operator=(const TProgress&) = delete;

    void Step(const QString& file);
    // Clears the progress line before a report line goes to stderr.
    void Clear();

private:
    std::size_t m_total;
    std::size_t m_done = 0;
    bool m_shown;
    bool m_lineOpen = false;
};
