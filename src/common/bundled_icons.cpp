#include "bundled_icons.h"

#include <array>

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
#ifdef KALVUNA_ICON_PNG_SIZES
    // Without the SVG icon engine: the drawings made at build time, one per
    // size, from which Qt picks (and scales) the nearest.
    QString name = KalvunaIconPath(icon).section(QLatin1Char('/'), -1);
    name.replace(QLatin1String(".svg"), QLatin1String(".png"));
    QIcon result;
    for (int size : std::array{KALVUNA_ICON_PNG_SIZES})
        result.addFile(KalvunaIconFolder() + QStringLiteral("/png/%1/").arg(size) + name, QSize(size, size));
    return result;
#else
    return QIcon(KalvunaIconPath(icon));
#endif
}
