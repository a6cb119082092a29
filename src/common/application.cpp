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
} // namespace

KalvunaApplication::KalvunaApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Kalvuna"));
    setApplicationDisplayName(QStringLiteral("Kalvuna"));
}

void KalvunaApplication::SetErrorPresenter(ErrorPresenter presenter)
{
    Presenter() = std::move(presenter);
}

void KalvunaApplication::ShowError(const QString& message)
{
    if (Presenter()) {
        Presenter()(message);
        return;
    }
    QMessageBox box(QMessageBox::Critical, QApplication::applicationDisplayName(), message, QMessageBox::Ok);
    box.exec();
}

void RunHandled(const std::function<void()>& action)
{
    try {
        action();
    } catch (const EAbort&) {
    } catch (const std::exception& e) {
        KalvunaApplication::ShowError(FromUtf8(e.what()));
    } catch (...) {
        ReportCrash(QStringLiteral("event handler"), QStringLiteral("unknown exception"));
    }
}

bool KalvunaApplication::notify(QObject* receiver, QEvent* event)
{
    bool result = false;
    RunHandled([&] { result = QApplication::notify(receiver, event); });
    return result;
}
