#pragma once

#include <QString>
#include <QVariantList>

// Formats like the platform's Format ("%s", "%d", "%5.2f", "%1:s", "%x",
// "%%"). A conversion error returns `format` unformatted and is reported to the
// crash reporter once per distinct format text.
QString SafeFormat(const QString& format, const QVariantList& args);
