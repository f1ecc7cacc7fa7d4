#pragma once

#include <QTest>

#include <memory>

#include "app/server_link.h"
#include "base/base_paths.h"
#include "support/page_texts.h"
#include "support/window_fixture.h"
#include "sync/server_session.h"

// The real window on a fresh base directory over the cache of the family server at uri, linked
// to its session as the program links them, showing the income page. The session listens
// unless told not to, so that a test can stop the server first or keep the window behind.
struct ConnectedWindow {
    MainWindow& Open(const QString& uri, bool start = true)
    {
        fixture = std::make_unique<WindowFixture>();
        Outcome<std::unique_ptr<ServerSession>> opened = OpenServerSession(uri);
        if (!opened)
            QTest::qFail(qPrintable(opened.Reason()), __FILE__, __LINE__);
        session = opened.Take();
        MainWindow& window = fixture->Open();
        LinkWindowToServer(window, fixture->Store(), *session);
        if (start)
            session->Start();
        fixture->Click(LedgerTexts(LedgerKind::Income).pageButton);
        return window;
    }
    // The window first, then the session it is linked to, then the program's own data folder.
    void Close()
    {
        fixture.reset();
        session.reset();
        UseDataFolder(QString());
    }

    std::unique_ptr<WindowFixture> fixture;
    std::unique_ptr<ServerSession> session;
};
