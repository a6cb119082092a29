#pragma once

#include <QDate>
#include <QLocale>
#include <QRegularExpression>
#include <QString>
#include <QStringView>

// --- Results -------------------------------------------------------------
//
// A result is typed as up to two "<", at most one ">", an optional sign,
// digits with at most one decimal mark ("." or ","). It is stored exactly as
// typed; nothing converts it to a number.

// The mask as a regular expression (not anchored).
QString ResultMaskPattern();
// The mask anchored at both ends, for the masked cell editor.
const QRegularExpression& ResultMask();
// Whether a text, complete or still being typed, may stand in a result cell
// while typing. Every part of the mask is optional, so each prefix of a valid
// value is itself valid. Digits are the ASCII ones (the expression has no
// Unicode properties), which the file's code page holds.
bool IsAcceptableResultText(QStringView text);

// --- Dates ---------------------------------------------------------------
//
// Dates are kept as text in the entry date format: the locale's short date
// pattern (Qt notation) with a two-digit year widened to four digits, since
// a two-digit year in a returned lab file is ambiguous for the organizer.

// "dd.MM.yy" -> "dd.MM.yyyy"; a pattern with a four-digit year, and text in
// quotes, stay as they are.
QString WidenShortDatePattern(const QString& pattern);
// The entry date format for the locale (the system locale by default).
QString EntryDateFormat(const QLocale& locale = QLocale::system());

// The date a stored text names in the file's format, day and month also
// without their leading zero; an invalid QDate when it names none
// ("31.02.2026" included). For dates read from a lab file.
QDate ParseStoredDate(QStringView text, const QString& format);
// The date a typed or pasted text names: the format as above, ISO order
// ("2026-04-03"), day, month and year in the format's order with ".", "/",
// "-" or blanks between them ("3.4.26"), or digits alone in that order
// ("030426", "03042026"). A two-digit year is 20yy. Invalid when it names none.
QDate ParseTypedDate(QStringView text, const QString& format);
// What a date cell stores for a typed text: the date in the format, or empty
// when the text is no valid date.
QString DateCellText(QStringView typed, const QString& format);
// Why a typed text cannot go into a date cell; empty when it can (an empty
// text empties the cell).
QString DateRefusal(QStringView typed, const QString& format);
