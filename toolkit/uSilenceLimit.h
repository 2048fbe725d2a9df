#pragma once
// One libcurl transfer driven by hand so that a silent server is given up on
// time: libcurl's own loop wakes only about once a second, and its speed
// limits average over a window that misses a burst followed by silence.
//
// The clock runs from the moment a request goes out and is reset by every
// byte received; it stands still while a connection is made (the connect
// time-out governs then), also for a redirect's new connection.
#include <curl/curl.h>

#include <chrono>

struct TSilenceClock {
    bool Running = false;
    std::chrono::steady_clock::time_point LastActivity;
    // Called from the body and header callbacks.
    void Touch() { LastActivity = std::chrono::steady_clock::now(); }
};

// Makes the handle stop and start the clock as connections open and
// requests go out. The clock must outlive the handle's transfers.
void AttachSilenceClock(CURL* easy, TSilenceClock& clock);

enum class TDriveResult { Done, Silent, Failed };

// Performs the transfers of `multi` (one easy handle) until they are done
// (`result` then holds the transfer's code), the clock has been silent for
// `limit` (Silent), or the multi interface fails (Failed).
TDriveResult DriveTransfer(CURLM* multi, const TSilenceClock& clock, std::chrono::milliseconds limit,
                           CURLcode& result);
