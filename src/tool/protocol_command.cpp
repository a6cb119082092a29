#include "protocol_command.h"

#include "errors.h"
#include "lab_file.h"
#include "lab_file_list.h"
#include "painting_application.h"
#include "lab_file_protocol.h"
#include "lang_selection.h"
#include "layout_file.h"
#include "program_paths.h"
#include "translate.h"
#include "translation_file.h"
#include "versions.h"
#include "usage_error.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include <memory>

int CommandProtocol(const std::vector<std::string>& args)
{
    TLabFileProtocolOptions options;
    std::vector<std::string> paths;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--layout") {
            if (i + 1 >= args.size())
                throw TUsageError{};
            options.MeasurementLayoutFile = PathArgument(args[++i]);
            // A layout named by hand that is not there is a mistake, not a
            // wish for the default layout.
            if (!QFileInfo(options.MeasurementLayoutFile).isFile())
                throw EKalvunaError(TranslateText(QStringLiteral("Die Layoutdatei \"%1\" gibt es nicht."))
                                        .arg(QDir::toNativeSeparators(options.MeasurementLayoutFile))
                                        .toStdString());
        } else {
            paths.push_back(args[i]);
        }
    }
    if (paths.size() != 2)
        throw TUsageError{};

    const std::unique_ptr<QApplication> app = PaintingApplication();
    // The protocol is a document in the program's language, whatever the
    // locale the tool's own messages follow: the translation the window
    // applies from the same folder, else the built-in German texts. Its date
    // is written as the window writes it.
    SetTranslationWithoutModule(TTranslationFile{});
    const TTranslationFile language = ProgramLanguageFile(ProgramDirectory());

    TLabFile doc;
    doc.Open(PathArgument(paths[0]));
    // The layout the user left in the window, unless one is named.
    if (options.MeasurementLayoutFile.isEmpty())
        options.MeasurementLayoutFile = MeasurementsLayoutFile();
    options.Language = &language;
    options.ProgramVersion = QString::fromStdString(ProgramVersion());
    options.ProgramDirectory = ProgramDirectory();
    const std::unique_ptr<TLabFileProtocol> protocol = ProtocolFromLabFile(doc, options);
    WriteProtocolPdf(protocol->Input, PathArgument(paths[1]));
    return 0;
}
