// `make run`: boots an image on the simulated board and shows its console.

#include <iostream>

#include "host/board/board.h"

// Plenty for the stand-in. A real kernel soon misses the rest of the SoC, and that is not a
// failure.
static constexpr uint64_t kernel_budget = 10'000'000;

static void run(const Arguments& arguments) {
    const Image image(arguments[0]);
    Board board(image);
    board.load_elf({0x11111111, 0x22222222, 0x33333333, 0x44444444});
    const bool started = board.run_to_kernel() == Ending::arrived;
    const bool stopped = started && board.run_to(Board::nowhere, kernel_budget) == Ending::halted;

    std::cout << board.uart.wire << std::flush;
    if (!started)
        throw Failure("The loader " + board.describe_ending() + ".");
    if (!stopped)
        std::cerr << "The loader did its job. The kernel " << board.describe_ending() << ".\n";
}

int main(int argc, char** argv) {
    return run_tool(argc, argv, {"IMAGE_FOLDER"}, run);
}
