/*
 * Converts UTF-8 strings to QString and turns markup-like tooltip text into its literal form.
 */
#include "qt_text.h"

#include <QTextDocument>

QString FromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString PlainToolTip(const QString& text)
{
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal) : text;
}
