#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// A result as typed ("< 0,1", "<<0.24", "> 100", "1,5") split into its
// qualifier ("<", "<<", ">" or empty) and its number, the decimal comma read
// as a point. No number when the rest is not a plain decimal number.
struct TResultValue {
    QString Qualifier;
    std::optional<double> Number;
};

TResultValue SplitResultValue(QStringView typed);
