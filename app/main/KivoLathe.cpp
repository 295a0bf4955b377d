// The program: the application object, its title, the main window, the message loop.
#include "app/Document.h"
#include "app/QtUserInterface.h"
#include "app/TfrmMain.h"
#include "core/Execute.h"

#include <QApplication>
#include <QMessageBox>
#include <QSurfaceFormat>

#include <exception>
#include <memory>

namespace {

class KivoApplication : public QApplication {
public:
    using QApplication::QApplication;
    // An exception that reaches the event loop is shown in the standard error box; the program
    // goes on.
    bool notify(QObject* receiver, QEvent* event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& e) {
            QMessageBox::critical(nullptr, QString::fromStdString(ApplicationTitle), QString::fromLocal8Bit(e.what()));
        } catch (...) {
            QMessageBox::critical(nullptr, QString::fromStdString(ApplicationTitle), QString());
        }
        return false;
    }
};

} // namespace

int main(int argc, char** argv)
{
    InitProcessSignals(); // a write beyond the file-size limit fails and is reported
    QSurfaceFormat fmt;
    fmt.setDepthBufferSize(24);
    fmt.setProfile(QSurfaceFormat::CompatibilityProfile);
    QSurfaceFormat::setDefaultFormat(fmt);

    KivoApplication app(argc, argv);
    InitQtUserInterface(app); // numbers in files never follow the user's locale
    QtUserInterface ui;
    InstallUserInterface(&ui);
    QApplication::setApplicationName(ProgramName);
    ApplicationTitle = ProgramName;

    int result = 0;
    try {
        auto window = std::make_unique<TfrmMain>();
        // The dialogs are children of the main window, made by its commands when first needed.
        window->show();
        result = app.exec();
    } catch (const std::exception& e) {
        QMessageBox::critical(nullptr, QString::fromStdString(ApplicationTitle), QString::fromLocal8Bit(e.what()));
        result = 1;
    } catch (...) {
        QMessageBox::critical(nullptr, QString::fromStdString(ApplicationTitle), QString());
        result = 1;
    }
    InstallUserInterface(nullptr);
    return result;
}
