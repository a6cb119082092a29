#pragma once

#include <QColor>

// The main window's cell styles; every entry grid draws with them. Fixed
// (read-only) columns take the fixed styles by row position.
inline const QColor cxsEven(255, 255, 255);
inline const QColor cxsOdd(229, 229, 229);
inline const QColor cxsEvenFixed(253, 249, 217);
inline const QColor cxsOddFixed(219, 219, 219);

// Frame of the current cell.
QColor CurrentCellBorderColour();
