#pragma once

// Answers the program's dialogs in widget tests through its dialog host: no
// polling for a modal window, no waiting.

#include "application.h"
#include "dialog_host.h"
#include "message_dialogs.h"

#include <QDialog>
#include <QFileDialog>
#include <QList>
#include <QPushButton>
#include <QString>
#include <QStringList>

#include <deque>
#include <memory>
#include <functional>
#include <utility>

// One message box as the user saw it.
struct TShownMessage {
    QString Text;
    QString Caption;
    QStringList Buttons;   // captions left to right
};

// One save dialog as the user saw it.
struct TShownSaveDialog {
    QString Title;
    QStringList Filters;
    QString DefaultSuffix;
    QStringList Selected;   // the suggested file, as the dialog would return it
};

class TTestDialogs final : public TDialogHost {
public:
    // Installs itself; unanswered boxes get `defaultAnswer`. Errors that
    // escape an event handler reach it as well.
    explicit TTestDialogs(int defaultAnswer = mrOk) : m_defaultAnswer(defaultAnswer)
    {
        SetDialogHost(this);
        KalvunaApplication::SetErrorPresenter(
            [](const QString& message) { TranslatedMessageDlg(message, TMsgDlgType::mtError, mbOK, 0); });
    }
    ~TTestDialogs() override
    {
        KalvunaApplication::SetErrorPresenter(nullptr);
        SetDialogHost(nullptr);
    }
    TTestDialogs(const TTestDialogs&) = delete;
    TTestDialogs& operator=(const TTestDialogs&) = delete;

    // The answers of the next boxes, in order.
    void Answer(std::initializer_list<int> answers) { m_answers.insert(m_answers.end(), answers); }
    // The paths the next open or save dialogs return; an empty path cancels.
    void ChooseFile(const QString& path) { m_files.push_back(path); }
    // Runs while a box is shown, before it is answered.
    void OnShown(std::function<void(QDialog&)> inspect) { Inspect_ = std::move(inspect); }

    int Exec(QDialog& dialog) override
    {
        TShownMessage shown;
        shown.Caption = dialog.windowTitle();
        if (auto* form = qobject_cast<TMessageForm*>(&dialog)) {
            shown.Text = form->MessageText();
            for (const QPushButton* button : form->Buttons())
                shown.Buttons.append(button->text());
        }
        Shown.append(shown);
        if (Inspect_)
            Inspect_(dialog);
        if (m_answers.empty())
            return m_defaultAnswer;
        const int answer = m_answers.front();
        m_answers.pop_front();
        return answer;
    }

    void ShowNotice(QDialog* dialog) override
    {
        // Recorded like a box that was answered at once.
        const std::unique_ptr<QDialog> owned(dialog);
        TShownMessage shown;
        shown.Caption = dialog->windowTitle();
        if (auto* form = qobject_cast<TMessageForm*>(dialog))
            shown.Text = form->MessageText();
        Shown.append(shown);
        ++Notices;
    }

    QString OpenFile(QFileDialog& dialog) override
    {
        OpenDialogFolders.append(dialog.directory().absolutePath());
        return NextFile();
    }

    QString SaveFile(QFileDialog& dialog) override
    {
        SaveDialogs.append({dialog.windowTitle(), dialog.nameFilters(), dialog.defaultSuffix(),
                            dialog.selectedFiles()});
        return NextFile();
    }

    QStringList Texts() const
    {
        QStringList texts;
        for (const TShownMessage& shown : Shown)
            texts.append(shown.Text);
        return texts;
    }

    QList<TShownMessage> Shown;
    int Notices = 0;
    QStringList OpenDialogFolders;
    QList<TShownSaveDialog> SaveDialogs;

private:
    QString NextFile()
    {
        if (m_files.empty())
            return QString();
        const QString path = m_files.front();
        m_files.pop_front();
        return path;
    }

    int m_defaultAnswer;
    std::deque<int> m_answers;
    std::deque<QString> m_files;
    std::function<void(QDialog&)> Inspect_;
};
