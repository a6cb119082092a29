#pragma once

// The one message for a file that could not be written, shared by the
// window's save, the grid's exports and kalvuna-tool, in the program's
// language.

#include <QString>

#include <exception>

// "Die Datei '%s' konnte nicht gespeichert werden." through TranslateText;
// "%s" stands for the file.
QString WriteFailedSentence();

// Why the write failed. The system's own wording for most errors (the C
// library words it in the user's locale); the program's words where the
// system's say little: a name that is no regular file or is a folder, a
// missing folder, a write-protected file or folder, a full disk.
QString WriteFailureReason(const std::exception& error);

// The sentence with the file put in, then `separator`, then the reason.
// `sentence` is the window's translated caption, where it has one.
QString WriteFailureText(const QString& fileName, const std::exception& error, const QString& separator,
                         const QString& sentence = WriteFailedSentence());

// An error as the program shows it: a failed write as above (the file, then
// the reason in a paragraph of its own), any other error its own message.
QString ErrorText(const std::exception& error);
