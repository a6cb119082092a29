#include "protocol_command.h"

#include "archive_commands.h"
#include "lab_file.h"
#include "lab_file_protocol.h"
#include "measurements_page.h"
#include "program_paths.h"
#include "versions.h"

#include <QApplication>
#include <QLocale>

#include <memory>

int CommandProtocol(const std::vector<std::string>& args)
{
    TLabFileProtocolOptions options;
    std::vector<std::string> paths;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--layout" && i + 1 < args.size())
            options.MeasurementLayoutFile = QString::fromLocal8Bit(args[++i].c_str());
        else
            paths.push_back(args[i]);
    }
    if (paths.size() != 2)
        throw TUsageError{};

    // Fonts and painting need an application; no display is used.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char name[] = "kalvuna-tool";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    // The protocol carries the built-in German texts; its date goes with them.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));

    TLabFile doc;
    doc.Open(QString::fromLocal8Bit(paths[0].c_str()));
    // The layout the user left in the window, unless one is named.
    if (options.MeasurementLayoutFile.isEmpty())
        options.MeasurementLayoutFile = T_Measurements::StoredLayoutFile();
    options.ProgramVersion = QString::fromStdString(ProgramVersion());
    options.ProgramDirectory = ProgramDirectory();
    const std::unique_ptr<TLabFileProtocol> protocol = ProtocolFromLabFile(doc, options);
    WriteProtocolPdf(protocol->Input, QString::fromLocal8Bit(paths[1].c_str()));
    return 0;
}
