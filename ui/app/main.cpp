#include "app/AppIdentity.h"
#include "app/InstanceLock.h"
#include "app/MainWindow.h"
#include "common/CoreDumps.h"
#include "common/DataDir.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QMessageBox>

#include <cstdio>
#include <memory>
#include <optional>

namespace {

std::optional<std::string> dataDirOption(const QApplication& app)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Checks your POP3 mailboxes and keeps junk mail out of your way."));
    parser.addHelpOption();
    const QCommandLineOption dataDir(QStringLiteral("data-dir"), QStringLiteral("The folder of the data files."),
                                     QStringLiteral("DIR"));
    parser.addOption(dataDir);
    parser.process(app);
    if (!parser.isSet(dataDir))
        return std::nullopt;
    return parser.value(dataDir).toStdString();
}

}  // namespace

int main(int argc, char** argv)
{
    brimwell::KeepSecretsOutOfCoreDumps();
    QApplication app(argc, argv);
    brimwell::ui::IdentifyApplication();
    // The window hides to the tray and dialogs open from the tray menu: the
    // program ends when the main window really closes, not with its last
    // visible window.
    QApplication::setQuitOnLastWindowClosed(false);

    const std::filesystem::path dir = brimwell::ResolveDataDir(dataDirOption(app));
    try {
        brimwell::EnsureDataDir(dir);
    } catch (const std::exception& e) {
        QMessageBox::critical(nullptr, QStringLiteral("Brimwell"), QString::fromLocal8Bit(e.what()));
        return 1;
    }
    brimwell::ui::InstanceLock lock(dir);
    if (!lock.Acquired() && !lock.HeldByCommandLine()) {
        std::fputs("Brimwell is already open.\n", stderr);
        QMessageBox::information(nullptr, QStringLiteral("Brimwell"), QStringLiteral("Brimwell is already open."));
        return 0;
    }
    std::unique_ptr<brimwell::ui::TForm1> window;
    const auto start = [&] {
        window = std::make_unique<brimwell::ui::TForm1>(dir);
        QObject::connect(window.get(), &brimwell::ui::TForm1::Closed, &app, &QCoreApplication::quit,
                         Qt::QueuedConnection);
    };
    // The command-line tool holds the folder only while its command runs:
    // the program waits for it rather than taking it for a second copy.
    std::unique_ptr<brimwell::ui::CommandLineWait> wait;
    if (lock.Acquired()) {
        start();
    } else {
        wait = std::make_unique<brimwell::ui::CommandLineWait>(lock);
        QObject::connect(wait.get(), &brimwell::ui::CommandLineWait::Ready, &app, start);
        QObject::connect(wait.get(), &brimwell::ui::CommandLineWait::Cancelled, &app, &QCoreApplication::quit,
                         Qt::QueuedConnection);
    }
    const int code = app.exec();
    window.reset();  // before the lock goes
    return code;
}
