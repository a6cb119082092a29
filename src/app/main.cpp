#include "application.h"

#include <QMainWindow>

int main(int argc, char** argv)
{
    KalvunaApplication app(argc, argv);
    QMainWindow w;
    w.show();
    return app.exec();
}
