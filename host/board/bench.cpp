// `make bench`: counts the instructions from startup to the kernel's entry.

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "host/board/board.h"

static void bench(const Arguments& arguments) {
    const Image image(arguments[0]);
    const Bytes kernel = read_file(arguments[1]);
    Board board(image);
    board.load_elf();
    if (board.run_to_kernel() != Ending::arrived)
        throw Failure(board.uart.wire + "The loader " + board.describe_ending() + ".");
    if (!std::ranges::equal(board.memory(board.pc, kernel.size()), kernel))
        throw Failure("The unpacked kernel differs from the original.");

    printf("\nThe output is correct, after %" PRIu64 " instructions.\n", board.instructions);
    printf("instructions per unpacked byte: %.2f\n", double(board.instructions) / kernel.size());
    printf("loader code and texts: %u bytes\n",
           image.symbols["payload_start"] - image.symbols["image_start"]);
    printf("deepest stack: %u bytes\n", board.deepest_stack);
}

int main(int argc, char** argv) {
    return run_tool(argc, argv, {"IMAGE_FOLDER", "KERNEL"}, bench);
}
