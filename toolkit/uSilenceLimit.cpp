/*
 * Keeps a silence clock in step with libcurl's socket and request callbacks, and drives a multi
 * handle by hand, polling no longer than the time left before the clock would reach its limit.
 */
#include "uSilenceLimit.h"

#include <algorithm>
#include <sys/socket.h>

namespace {

curl_socket_t OnOpenSocket(void* user, curlsocktype, curl_sockaddr* address)
{
    // A new connection stops the clock, so connect time never counts as silence.
    static_cast<TSilenceClock*>(user)->Running = false;
    return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

int OnRequestReady(void* user, char*, char*, int, int)
{
    auto& clock = *static_cast<TSilenceClock*>(user);
    // Restarting and touching here measures silence from the moment the request goes out.
    clock.Running = true;
    clock.Touch();
    return CURL_PREREQFUNC_OK;
}

}  // namespace

void AttachSilenceClock(CURL* easy, TSilenceClock& clock)
{
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, OnOpenSocket);
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, &clock);
    curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, OnRequestReady);
    curl_easy_setopt(easy, CURLOPT_PREREQDATA, &clock);
}

TDriveResult DriveTransfer(CURLM* multi, const TSilenceClock& clock, std::chrono::milliseconds limit,
                           CURLcode& result)
{
    result = CURLE_OK;
    for (;;) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK)
            return TDriveResult::Failed;
        if (running == 0) {
            int left = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi, &left))
                if (msg->msg == CURLMSG_DONE)
                    result = msg->data.result;
            return TDriveResult::Done;
        }
        auto wait = std::chrono::milliseconds(1000);
        if (clock.Running) {
            const auto idle = std::chrono::steady_clock::now() - clock.LastActivity;
            if (idle >= limit)
                return TDriveResult::Silent;
            // Wakes when the limit would run out: limit 5000 ms and idle 4200.3 ms give 799.7 ms,
            // rounded up to an 800 ms wait so the next check does not fall just short.
            wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(limit - idle));
        }
        if (curl_multi_poll(multi, nullptr, 0, static_cast<int>(wait.count()), nullptr) != CURLM_OK)
            return TDriveResult::Failed;
    }
}
