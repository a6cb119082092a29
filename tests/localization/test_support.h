#pragma once

#include "widget_test_support.h"

// Helpers shared by the widget tests: a program folder with translation
// files, settings in memory, and a watcher that handles modal dialogs.
#include "lang_selection.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <ostream>
#include <memory>

inline QString SourcePath(const QString& relative)
{
    return QString::fromLocal8Bit(qgetenv("KALVUNA_SOURCE_DIR")) + QLatin1Char('/') + relative;
}

inline QString GermanResourcePath()
{
    return SourcePath(QStringLiteral("src/localization/resources/German.xml"));
}

inline QString EnglishFixturePath()
{
    return SourcePath(QStringLiteral("tests/fixtures/localization/English.xml"));
}

// A program folder of its own for each test.
struct ProgramFolder {
    QTemporaryDir dir;
    QString Path() const { return dir.path() + QLatin1Char('/'); }
    QString Translations() const { return Path() + QStringLiteral("translations/"); }
    void AddTranslation(const QString& fileName, const QString& source) const
    {
        QDir().mkpath(Translations());
        QFile::remove(Translations() + fileName);
        QFile::copy(source, Translations() + fileName);
    }
    void WriteTranslation(const QString& fileName, const QByteArray& bytes) const
    {
        QDir().mkpath(Translations());
        QFile f(Translations() + fileName);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(bytes);
    }
};

// Program settings held in memory.
struct MemorySettings {
    QMap<QString, QString> values;  // "Section/Key" -> value
    TLanguageSettings Access()
    {
        return {[this](const QString& s, const QString& k, const QString& d) {
                    return values.value(s + QLatin1Char('/') + k, d);
                },
                [this](const QString& s, const QString& k, const QString& v) { values[s + QLatin1Char('/') + k] = v; }};
    }
};

