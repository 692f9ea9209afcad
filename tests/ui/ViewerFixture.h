#pragma once

// A main window on a data folder of its own, with messages stored as a check
// stores them, for the tests of the viewer and of replies.

#include "integration/Servers.h"
#include "support/EngineAccess.h"
#include "support/StoreMessage.h"
#include "support/TempDir.h"

#include "app/MainWindow.h"
#include "app/MessageListModel.h"
#include "controls/TvxListView.h"
#include "UiTestSupport.h"
#include "view/TfrmView.h"

#include <QCursor>
#include <QTextEdit>

#include <functional>
#include <memory>

namespace brimwell::test {

inline std::string PlainMessage(const std::string& from, const std::string& subject, const std::string& body)
{
    return "From: " + from + "\r\nTo: me@example.org\r\nSubject: " + subject
           + "\r\nDate: Tue, 3 Mar 2026 10:20:30 +0000\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\n" + body
           + "\r\n";
}

struct ViewerFixture {
    TempDir serverDir, data;
    std::unique_ptr<Dovecot> server;
    std::unique_ptr<ui::TForm1> window;

    // The account "Home" on the Dovecot serving `users` (none: on a port
    // nothing answers); `change` adjusts the settings before start-up.
    explicit ViewerFixture(std::vector<Pop3User> users = {}, const std::function<void(Configuration&)>& change = {})
    {
        if (!users.empty())
            server = std::make_unique<Dovecot>(serverDir.path(), users);
        QuietObserver quiet;
        Engine engine(data.path(), quiet);
        engine.StartUp();
        Configuration c = engine.config();
        c.settings.CheckAtStartup = false;
        c.settings.CheckSpelling = false;
        c.accounts.ResetWorking();
        c.accounts.Working.Name = "Home";
        c.accounts.Working.Address = "me@example.org";
        c.accounts.Working.Server = "127.0.0.1";
        c.accounts.Working.Port = server ? server->port() : 9;
        c.accounts.Working.UserName = "home";
        c.accounts.Working.Password = "pw1";
        c.accounts.AddWorking();
        if (change)
            change(c);
        engine.ApplyConfiguration(c);
        engine.SaveAtClose();
        // A pointer resting on a tool button would put that button's hint in
        // the status panels the tests read.
        QCursor::setPos(QPoint(-10000, -10000));
        window = std::make_unique<ui::TForm1>(data.path());
        window->OnTimerCheckStartup();
        settle();
    }

    ui::TForm1& main() { return *window; }
    // Everything handed to the engine has run; its notices have arrived.
    void settle()
    {
        if (!Settle(window->Host()))
            qFatal("the engine did not finish its work");
    }
    // The engine, read or changed by a test only once it is idle.
    Engine& engine()
    {
        settle();
        return window->Host().EngineForTests();
    }
    ui::TfrmView& viewer() { return *window->frmView; }
    const QAbstractItemModel& list() const { return *window->vxListView1->model(); }

    // A message as a check stores it: in the mailbox, in the index, listed.
    void store(const std::string& id, const std::string& text, int statusCode = 0)
    {
        OnEngine(window->Host(), [id, statusCode, text](Engine& e) {
            StoreMessage(e, {id, "Home", statusCode, {}, {}}, text);
        });
    }
    void listRow(const std::string& id, int statusCode = 0, const std::string& from = "sender@example.org")
    {
        MessageRow row;
        row.StatusCode = statusCode;
        row.Subject = id;
        row.From = row.FullFrom = from;
        row.Account = "Home";
        row.MessageID = id;
        OnEngine(window->Host(), [row](Engine& e) { EngineTestAccess::AddRow(e, row); });
    }
    int rowOf(const std::string& id) const
    {
        for (int r = 0; r < list().rowCount(); ++r)
            if (list().index(r, ui::MessageListModel::MessageID).data().toString().toStdString() == id)
                return r;
        return -1;
    }
    int statusOf(const std::string& id) const
    {
        return list().index(rowOf(id), 0).data(ui::MessageListModel::StatusCodeRole).toInt();
    }
    void read(const std::string& id)
    {
        window->vxListView1->selectionModel()->setCurrentIndex(
            list().index(rowOf(id), 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        window->TBReadClick();
        settle();
    }
    QString text() const { return window->frmView->memoView->toPlainText(); }
};

}  // namespace brimwell::test
