// The test kernel's only process. Without a terminal driver, it speaks through the kernel's log.

#include <fcntl.h>
#include <unistd.h>

#include "tests/linux/texts.h"

int main() {
    constexpr char line[] = INIT_LINE "\n";
    if (write(open("/dev/kmsg", O_WRONLY), line, sizeof line - 1) < 0)
        return 1;
    for (;;)
        pause();
}
