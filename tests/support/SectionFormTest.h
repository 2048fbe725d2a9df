#pragma once
// A section's form in the main window, driven by a test with the loopback
// server (through its proxy mode) standing in for every outside host. Worker
// pauses are skipped. At the end every held worker is let go and waited for
// before the form goes, so none outlives the test.
#include "Latch.h"
#include "LoopbackHttpServer.h"
#include "ProxyEnvironment.h"
#include "ScriptedDialogs.h"
#include "ServerGates.h"
#include "TempDatabase.h"
#include "uMain.h"
#include "uThreadsHelper.h"

#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

template <class TForm>
class TSectionFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetPauseHandler([](int) {});
        ServeOutside();
        main = new TMain;
        main->Timer->stop();  // no project dialog in these tests
        form = new TForm;
    }
    void TearDown() override
    {
        latch->Open();
        ReleaseHeldWorkers();
        gates_.OpenAll();
        if (form) {
            EXPECT_TRUE(WaitUntil([&] { return !form->WorkerSlots.AnyActive(); }, 10000));
            delete form;
        }
        delete main;
        TWorkerSlots::SetThreadStartFailsForTesting(false);
        SetPauseHandler(nullptr);
    }
    // Puts the outside hosts' pages in place, before the form exists.
    virtual void ServeOutside() = 0;
    // Lets go of workers the test holds by other means than `latch`.
    virtual void ReleaseHeldWorkers() {}

    void Gate(const std::string& key) { gates_.Gate(key); }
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
