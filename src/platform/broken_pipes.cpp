/*
 * Sets SIGPIPE's action to ignore; the plain bool guard relies on the first call preceding other
 * threads.
 */
#include "platform/broken_pipes.h"

#include <signal.h>

namespace platform {

void IgnoreBrokenPipes() {
    static bool ignored = false;
    if (ignored) return;
    ignored = true;
    struct sigaction sa {};
    sa.sa_handler = SIG_IGN;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGPIPE, &sa, nullptr);
}

}  // namespace platform
