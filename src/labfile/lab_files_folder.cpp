// Where the program looks for a lab file to open at start when none is given.
#include "lab_files_folder.h"

#include "string_consts.h"

#include <QDir>
#include <QRegularExpression>

namespace {

QString Extension(std::string_view extension)
{
    return QString::fromLatin1(extension.data(), static_cast<qsizetype>(extension.size()));
}

} // namespace

QString WithTrailingSeparator(QString path)
{
    // An empty path stays empty, since a separator added to it would turn "no folder" into the
    // root folder.
    if (!path.isEmpty() && !path.endsWith(QLatin1Char('/')) && !path.endsWith(QLatin1Char('\\')))
        path += QLatin1Char('/');
    return path;
}

QString ExpandLabFilesFolder(const QString& value)
{
    QString folder = value;
    // Only the part before the first separator of either kind can be a variable; a percent sign
    // further in stays as written.
    const int sep = folder.indexOf(QRegularExpression(QStringLiteral("[\\\\/]")));
    const QString first = sep < 0 ? folder : folder.left(sep);
    if (first.startsWith(QLatin1Char('%'))) {
        QString variable = first;
        variable.remove(QLatin1Char('%'));
        // The name is looked up in upper case with every percent sign removed. With HOME set to
        // "/home/u", "%home%\Lab\2024" starts as "/home/u/" and gains "Lab/" and "2024/" below,
        // giving "/home/u/Lab/2024/".
        const QString expanded = qEnvironmentVariable(variable.toUpper().toLocal8Bit().constData());
        QString result = expanded.isEmpty() ? QString() : WithTrailingSeparator(expanded);
        if (sep >= 0) {
            const QStringList rest = folder.mid(sep + 1).split(QRegularExpression(QStringLiteral("[\\\\/]")),
                                                              Qt::SkipEmptyParts);
            for (const QString& component : rest)
                result += component + QLatin1Char('/');
        }
        folder = result;
    }
    folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return WithTrailingSeparator(folder);
}

QString FindSingleLabFile(const QString& folder)
{
    const QDir dir(folder);
    auto matching = [&dir](const QString& extension) {
        QStringList found;
        // Hidden files count as well, so a hidden second match makes the choice ambiguous. The
        // names found carry no folder.
        const auto entries = dir.entryList(QDir::Files | QDir::Hidden);
        for (const QString& entry : entries) {
            if (entry.endsWith(extension, Qt::CaseInsensitive))
                found.append(entry);
        }
        return found;
    };
    const QStringList containers = matching(Extension(kExtContainer));
    if (containers.size() == 1)
        return containers.first();
    // Several containers end the search with an empty result; the table files are considered only
    // when there is no container at all.
    if (!containers.isEmpty())
        return QString();
    const QStringList tables = matching(Extension(kExtLab));
    return tables.size() == 1 ? tables.first() : QString();
}

bool HasLabFileExtension(const QString& path)
{
    for (const std::string_view extension : {kExtContainer, kExtLab, kExtLa2}) {
        if (path.endsWith(Extension(extension), Qt::CaseInsensitive))
            return true;
    }
    return false;
}
