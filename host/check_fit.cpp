// Refuses a linked loader that would overwrite itself or leave the board's RAM, which it never
// checks at run time. Of one that fits, it prints the sizes.

#include <algorithm>
#include <cstdio>

#include "host/elf_file.h"
#include "host/payload.h"
#include "start/mips.h"
#include "unpack/workspace.h"

namespace {

// startup copies upwards without a look at where its source lies.
void check_overlap(uint32_t load_address, uint32_t link_address, uint32_t length) {
    const auto [lower, upper] = std::minmax(load_address, link_address);
    const uint32_t room = upper - lower;
    if (room != 0 && length > room) {
        throw Failure(
            format("The link region, %u bytes (0x%08X), would overlap the load region, which is %u "
                   "(0x%08X) away: shrink the payload or move LINK_ADDRESS away from LOAD_ADDRESS.",
                   length, length, room, room));
    }
}

void check_fit(const Arguments& arguments) {
    const ElfFile map(arguments[0]);
    const Bytes payload = read_file(arguments[1]);
    const uint32_t link_region_length = map["data_area_start"] - map["image_start"];
    check_overlap(map["LOAD_ADDRESS"], map["image_start"], link_region_length);

    // The workspace lies above the image and the stack, and the kernel below them all.
    const Properties properties = Properties::split(payload.at(0));
    const uint32_t workspace_end =
        map["workspace_start"] + Workspace::size_in_bytes(properties.lc, properties.lp);
    const uint32_t ram_needed =
        std::max(workspace_end, map["LOAD_ADDRESS"] + link_region_length) - KSEG0;
    const uint32_t ram = std::min(map["RAM_SIZE"], KSEG1 - KSEG0);
    if (ram_needed > ram) {
        throw Failure(format(
            "With its stack and workspace the image needs %u bytes (0x%08X) of RAM, but the limit "
            "is %u (0x%08X): raise RAM_SIZE if the board has more, or else shrink the payload or "
            "its lc + lp.",
            ram_needed, ram_needed, ram, ram));
    }

    printf("kernel  %9u bytes\n", unpacked_size(payload));
    printf("payload %9zu bytes\n", payload.size());
    printf("loader  %9u bytes\n", map["payload_start"] - map["image_start"]);
    printf("RAM     %9u bytes needed (0x%08X), of %u\n", ram_needed, ram_needed, ram);
}

}  // namespace

int main(int argc, char** argv) {
    return run_tool(argc, argv, {"LINKED_ELF", "PAYLOAD"}, check_fit);
}
