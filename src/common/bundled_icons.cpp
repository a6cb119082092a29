#include "bundled_icons.h"

QString KalvunaIconFolder()
{
    return QStringLiteral(":/kalvuna/icons");
}

QString KalvunaIconPath(TKalvunaIcon icon)
{
    for (const auto& entry : kKalvunaIconFiles) {
        if (entry.id == icon)
            return KalvunaIconFolder() + QLatin1Char('/') + QLatin1String(entry.file);
    }
    return QString();
}

QIcon KalvunaIcon(TKalvunaIcon icon)
{
    return QIcon(KalvunaIconPath(icon));
}
