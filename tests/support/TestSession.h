#pragma once
// A test program runs the same from a desktop session as from CI. Before
// anything else its main drops what a user's session would hand it (a
// display, a Qt platform, style, theme or scale, a locale, a proxy) and takes
// `platform` for Qt: SEOMV_TEST_PLATFORM, which the build gives each test
// program. So no test opens a window on the user's screen, loads the
// desktop's libraries or sends a loopback request to the user's proxy.
// When it had to drop something, the program starts again in place with
// `argv`: Qt reads the locale before main.
void TakeTestSession(const char* platform, char** argv);
