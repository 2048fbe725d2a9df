#pragma once
// A section's form in the main window, driven by a test with the loopback
// server (through its proxy mode) standing in for every outside host. Worker
// pauses are recorded, never slept. At the end every held worker is let go and
// waited for before the form goes, so none outlives the test.
#include "Latch.h"
#include "LoopbackHttpServer.h"
#include "PauseRecorder.h"
#include "ProxyEnvironment.h"
#include "ScriptedDialogs.h"
#include "ServerGates.h"
#include "TempDatabase.h"
#include "WorkerPost.h"
#include "uMain.h"
#include "uThreadsHelper.h"

#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <utility>

template <class TForm>
class TSectionFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ServeOutside();
        main = new TMain;
        main->Timer->stop();  // no project dialog in these tests
        main->ProfileID = profileId;
        form = new TForm;
    }
    void TearDown() override
    {
        latch->Open();
        gates_.OpenAll();
        if (form) {
            EXPECT_TRUE(WaitIdle());
            delete form;
        }
        delete main;
        TWorkerSlots::SetThreadStartFailsForTesting(false);
    }
    // Puts the outside hosts' pages in place, before the form exists.
    virtual void ServeOutside() {}

    void Gate(const std::string& key) { gates_.Gate(key); }
    bool Idle() const { return !form->WorkerSlots.AnyActive(); }
    bool WaitIdle(int ms = 15000) { return WaitUntil([&] { return Idle(); }, ms); }
    // Delivers one worker message as a worker would post it.
    void Post(int code, TWorkerToken token, std::unique_ptr<TWorkerRecord> record)
    {
        PostAsWorker(form, code, token, std::move(record));
    }
    // Waits (5 s at most) until `holders` hold the form's shared state, i.e.
    // the workers that held it besides have let go.
    bool WaitJobsHeldBy(long holders)
    {
        QElapsedTimer clock;
        clock.start();
        while (form->Jobs.use_count() != holders && clock.elapsed() < 5000)
            std::this_thread::yield();
        return form->Jobs.use_count() == holders;
    }

    int profileId = 0;  // the open project's, set before SetUp
    TPauseRecorder pauseRecorder;
    TTempDatabase db;
    TLoopbackHttpServer server;
    TProxyEnvironment proxy{server.BaseUrl()};
    TScriptedDialogs dialogs;
    std::shared_ptr<TLatch> latch = std::make_shared<TLatch>();
    TMain* main = nullptr;
    TForm* form = nullptr;

private:
    TServerGates gates_{server};
};
