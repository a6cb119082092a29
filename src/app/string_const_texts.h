#pragma once

#include <QList>
#include <QPair>
#include <QString>

// The translatable string constants with their built-in German texts, in the
// order they are registered; the one table of the lab-file layer.
QList<QPair<QString, QString>> BuiltInStringConsts();
