// What the console must show of the way from the boot loader to user space.
#pragma once

#define COMMAND_LINE "earlyprintk keep_bootcon"
#define INIT_LINE "init: user space is running"
