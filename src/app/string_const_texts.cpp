/*
 * Copies the string constant table into a list of name and text pairs, keeping its order and
 * decoding the German as UTF-8.
 */
#include "string_const_texts.h"

#include "string_consts.h"

QList<QPair<QString, QString>> BuiltInStringConsts()
{
    QList<QPair<QString, QString>> texts;
    for (const TStringConst& item : StringConstTable()) {
        texts.append({QString::fromLatin1(item.Name.data(), static_cast<qsizetype>(item.Name.size())),
                      QString::fromUtf8(item.German.data(), static_cast<qsizetype>(item.German.size()))});
    }
    return texts;
}
