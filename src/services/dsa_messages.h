#pragma once

#include "message_dialogs.h"

#include <QString>

// Messages the user can silence ("don't show this message again"). The state
// of each message lives in the current user's store (UserStore) under
// DSABaseKey() + "\" + the normalized identifier, values DontShowAgain
// (dword 0/1), Changed (8-byte date-time) and Msg (the text).

// The caption of the check box; empty at start, set by the caller.
QString& DSACheckBoxCaption();

// "Software\<program title>\DSADialogs", computed once: the title is the
// program file's name up to its first dot, every character after the first
// in lower case.
QString DSABaseKey();

// Letters and digits of the Windows code page stay, everything else becomes a
// blank; trimmed. The path form keeps ".", ":" and "\" too.
QString DSANormalizeIdentifier(const QString& identifier);
QString DSANormalizePath(const QString& path);

// The message box with the check box. Empty identifier: the message; empty
// path: the base key. When the message is silenced, returns `defaultResult`
// without showing anything.
int DSAIdentsMessageDlg(const QString& message, TMsgDlgType type, TMsgDlgButtons buttons, int defaultResult,
                        const QString& identifier = QString(), const QString& storagePath = QString(),
                        int helpContext = 0);

// True when the message is to be shown. Raises EKalvunaError
// "DSAIdentsGetState storage specifier blank" for a blank identifier or path.
bool DSAIdentsGetState(const QString& storagePath, const QString& identifier);
// Records the state; writes only when it changes; write errors are ignored.
void DSAIdentsSetState(const QString& message, const QString& storagePath, const QString& identifier, bool show);
void DSAIdentsShowAgain(const QString& message);

// Where DsaIdentsMultiButtonMessage keeps the answer of a silenced question.
class TDsaAnswerStorage {
public:
    virtual ~TDsaAnswerStorage() = default;
    // `path` is backslash-separated: "Class\Function".
    virtual int ReadInteger(const QString& path, int defaultValue) = 0;
    virtual void WriteInteger(const QString& path, int value) = 0;
};

// Answers in the user store below `rootKey`: "A\B" is value B of key
// rootKey\A.
class TUserStoreAnswerStorage final : public TDsaAnswerStorage {
public:
    explicit TUserStoreAnswerStorage(const QString& rootKey) : m_root(rootKey) {}
    int ReadInteger(const QString& path, int defaultValue) override;
    void WriteInteger(const QString& path, int value) override;

private:
    QString m_root;
};

// A message box with 1 to 5 buttons captioned by `captions` ("A|B|C"); they
// return Yes, No, Cancel, Retry, Ignore in this order. With `answers` the
// identifier must contain a "." (Class.Function) and a check box lets the user
// keep the answer. Raises EKalvunaError for another number of captions.
int DsaIdentsMultiButtonMessage(const QString& message, TMsgDlgType type, TDsaAnswerStorage* answers,
                                int helpContext, const QString& captions, const QString& identifier = QString());
