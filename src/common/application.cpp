#include "application.h"

#include "crash_reporter.h"
#include "errors.h"
#include "qt_text.h"

#include <QMessageBox>

namespace {
KalvunaApplication::ErrorPresenter& Presenter()
{
    static KalvunaApplication::ErrorPresenter presenter;
    return presenter;
}

KalvunaApplication::ErrorWording& Wording()
{
    static KalvunaApplication::ErrorWording wording;
    return wording;
}
} // namespace

KalvunaApplication::KalvunaApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    // Only the name: a display name set here would be appended to every
    // window caption.
    setApplicationName(QStringLiteral("Kalvuna"));
}

void KalvunaApplication::SetErrorPresenter(ErrorPresenter presenter)
{
    Presenter() = std::move(presenter);
}

void KalvunaApplication::SetErrorWording(ErrorWording wording)
{
    Wording() = std::move(wording);
}

void KalvunaApplication::ShowError(const QString& message)
{
    if (Presenter()) {
        Presenter()(message);
        return;
    }
    QMessageBox box(QMessageBox::Critical, QApplication::applicationDisplayName(), message, QMessageBox::Ok);
    // An error quotes names and values from files, which are never markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

namespace {

// Shows the exception being handled the way the event loop shows errors.
void ShowCurrentException()
{
    try {
        throw;
    } catch (const EAbort&) {
    } catch (const std::exception& e) {
        KalvunaApplication::ShowError(Wording() ? Wording()(e) : FromUtf8(e.what()));
    } catch (...) {
        ReportCrash(QStringLiteral("event handler"), QStringLiteral("unknown exception"));
    }
}

} // namespace

void RunHandled(const std::function<void()>& action)
{
    try {
        action();
    } catch (...) {
        ShowCurrentException();
    }
}

bool KalvunaApplication::notify(QObject* receiver, QEvent* event)
{
    // Every event passes here, so no wrapper object is built per event.
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ShowCurrentException();
        return false;
    }
}
