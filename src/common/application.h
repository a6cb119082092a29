#pragma once

#include <QApplication>

#include <exception>
#include <functional>

// The application object. Errors that escape an event handler are shown in a
// message box and the event loop goes on; a silent abort shows nothing.
class KalvunaApplication final : public QApplication {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(KalvunaApplication)
public:
    KalvunaApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Lets the localization layer show errors in its translated dialog.
    using ErrorPresenter = std::function<void(const QString& message)>;
    static void SetErrorPresenter(ErrorPresenter presenter);

    // How an unhandled error is worded; none: its own message.
    using ErrorWording = std::function<QString(const std::exception& error)>;
    static void SetErrorWording(ErrorWording wording);

    // Shows `message` the way an unhandled error is shown.
    static void ShowError(const QString& message);
};

// Runs `action`; an escaping error is shown (or swallowed for a silent abort)
// exactly as the event loop would. For code that runs outside an event.
void RunHandled(const std::function<void()>& action);
