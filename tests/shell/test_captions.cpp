// Window titles as the window manager sees them (_NET_WM_NAME on a real X
// server), not only as the widget holds them: Qt can decorate a title on its
// way to the screen.
#include "TempDatabase.h"
#include "TestSession.h"
#include "uApplication.h"
#include "uDialogs.h"
#include "uMain.h"
#include "uProjectSelection.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {
// Process id of the Xvfb child. main sends it SIGTERM and reaps it once the tests are done; it
// stays 0 if the fork failed.
pid_t g_xserver = 0;

// Starts Xvfb on a display it picks itself; the display number, or "" when
// no X server could be started.
std::string StartXServer()
{
    // The pipe returns the display number: Xvfb, given -displayfd, writes the number it chose to
    // that descriptor, followed by a newline.
    int fds[2];
    if (::pipe(fds) != 0)
        return "";
    pid_t pid = ::fork();
    // The child keeps only the write end. If exec fails, _exit leaves without running the parent's
    // exit handlers or flushing its copied stdio buffers.
    if (pid == 0) {
        ::close(fds[0]);
        std::string fd = std::to_string(fds[1]);
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        return "";
    }
    g_xserver = pid;
    std::string number;
    char c;
    // The parent has closed its write end, so if Xvfb exits without writing, read returns 0 and an
    // empty number comes back, which main treats as failure.
    while (::read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    ::close(fds[0]);
    return number;
}

std::string WindowManagerName(QWidget* w)
{
    // The xcb connection is only there under the xcb platform. Under any other platform "<no X11>"
    // is returned, which fails the comparison.
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11)
        return "<no X11>";
    xcb_connection_t* conn = x11->connection();
    // Interns the atom, creating it if it is missing. xcb allocates the reply and it is freed
    // here; a failed lookup gives XCB_ATOM_NONE.
    auto atom = [conn](const char* name) {
        xcb_intern_atom_reply_t* r =
            xcb_intern_atom_reply(conn, xcb_intern_atom(conn, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        xcb_atom_t a = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
        std::free(r);
        return a;
    };
    // Asks for at most 1024 32-bit units, which is 4096 bytes, and waits for the reply.
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        conn,
        xcb_get_property(conn, 0, static_cast<xcb_window_t>(w->winId()), atom("_NET_WM_NAME"), atom("UTF8_STRING"), 0,
                         1024),
        nullptr);
    std::string name;
    if (reply) {
        // The value has no terminating NUL, so its byte length is used. A window without the
        // property gives "".
        name.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                    static_cast<size_t>(xcb_get_property_value_length(reply)));
        std::free(reply);
    }
    return name;
}

// Shows a modal box through `open` and reads the title of the box while it is up.
std::string ModalBoxName(const std::function<void()>& open)
{
    std::string name = "<no box>";
    // open() blocks in the box's modal loop, and this timer fires inside that loop every 20 ms.
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* box = QApplication::activeModalWidget();
        if (!box || !box->isVisible())
            return;
        // Flushes to the X server and waits, so the title Qt set is on the window before it is
        // read.
        qApp->sync();
        name = WindowManagerName(box);
        // Closing the box ends its modal loop, and open() returns.
        box->close();
    });
    poll.start();
    open();
    return name;
}
}

TEST(WindowCaptions, TitlesReachTheWindowManagerExactly)
{
    TTempDatabase db;
    TMain main;
    // Stopped so that the first tick cannot open the modal project dialog in the middle of the
    // test.
    main.Timer->stop();
    main.show();
    main.setWindowTitle("SEO Marvolent - Alpha");
    qApp->sync();
    EXPECT_EQ(WindowManagerName(&main), "SEO Marvolent - Alpha");

    TformSelectProject dialog(&main);
    dialog.show();
    qApp->sync();
    EXPECT_EQ(WindowManagerName(&dialog), "SEO Marvolent - Select Your Project");
    dialog.hide();

    // A plain message carries only the application's name; the other kinds carry their own
    // caption.
    EXPECT_EQ(ModalBoxName([] { ShowMessage("Plain"); }), "SEO Marvolent");
    EXPECT_EQ(ModalBoxName([&] { ShowInformation(&main, "Info"); }), "Information");
    EXPECT_EQ(ModalBoxName([] { ConfirmYesNo("Sure?"); }), "Confirm");
}

int main(int argc, char** argv)
{
    TakeTestSession(SEOMV_TEST_PLATFORM, argv);
    std::string display = StartXServer();
    if (display.empty()) {
        std::fprintf(stderr, "no X server could be started\n");
        return 1;
    }
    ::setenv("DISPLAY", (":" + display).c_str(), 1);
    int rc;
    {
        // The application is destroyed at the end of this block, before Xvfb is killed, so it
        // never outlives its display.
        TApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        rc = RUN_ALL_TESTS();
    }
    ::kill(g_xserver, SIGTERM);
    ::waitpid(g_xserver, nullptr, 0);
    return rc;
}
