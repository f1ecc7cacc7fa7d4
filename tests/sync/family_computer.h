#pragma once

#include <QTemporaryDir>
#include <QTest>

#include "base/base_paths.h"
#include "store/record_store.h"
#include "sync/server_session.h"

// One computer of the family: its own cache, read from the server when made, and a store whose
// changes go to the server. It takes no notices unless told to listen, so that what it decides
// comes from a cache another computer's changes have not reached yet.
struct FamilyComputer {
    explicit FamilyComputer(const QString& uri, bool listen = false) : session(uri, folder.path())
    {
        if (const Outcome<> prepared = session.Prepare(); !prepared)
            QTest::qFail(qPrintable(prepared.Reason()), __FILE__, __LINE__);
        if (listen)
            session.Start();
        store.SetChangeRoute(&session.Changes());
    }
    ~FamilyComputer() { store.CloseAll(); }
    FamilyComputer(const FamilyComputer&) = delete;
    FamilyComputer& operator=(const FamilyComputer&) = delete;

    // Makes the data files this computer's cache, for the code that reads DataPath().
    RecordStore& Use()
    {
        store.CloseAll();
        UseDataFolder(session.Cache().DataFolder());
        return store;
    }
    QString Path(const QString& fileName) { return session.Cache().DataFolder() + u'/' + fileName; }

    QTemporaryDir folder;
    ServerSession session;
    RecordStore store;
};
