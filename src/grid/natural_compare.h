#pragma once

#include <QStringView>

class QVariant;

// Compares two texts so that embedded numbers sort by value ("Probe 2" before
// "Probe 10") and letters without regard to case. Blanks and control
// characters are skipped. Returns -1, 0 or 1.
int NaturalCompare(QStringView a, QStringView b);

// Sort comparison of the grid: NaturalCompare when both values are texts,
// otherwise the ordinary value order (empty values first).
int NaturalCompareValues(const QVariant& a, const QVariant& b);
