#pragma once

#include <QString>

// Line breaks in the lab file are CR LF; Qt's text editors use LF.
inline QString ToEditorText(const QString& value)
{
    QString text = value;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

inline QString FromEditorText(const QString& text)
{
    QString value = text;
    value.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return value;
}
