#pragma once
// A test program runs the same from a desktop session as from CI. Before
// anything else its main drops what a user's session would hand it (a
// display, a Qt platform, style, theme or scale, a locale, a proxy) and takes
// `platform` for Qt: "offscreen" unless the program says otherwise. So no
// test opens a window on the user's screen, loads the desktop's libraries or
// sends a loopback request to the user's proxy.
// When that changes anything, the program starts again in place with `argv`,
// since libraries read parts of the environment before main.
void TakeTestSession(const char* platform, char** argv);

// The platform this test program was built for.
#ifndef SEOMV_TEST_PLATFORM
#define SEOMV_TEST_PLATFORM "offscreen"
#endif
