// Makes the payload from a raw kernel, or takes a ready one unchanged. The loader trusts the
// header, so a header that it could not boot is refused here.

#include "host/payload.h"

namespace {

constexpr uint32_t size_left_open = 0xFFFFFFFF;

void check_kernel_size(size_t size, uint32_t limit) {
    if (size > limit) {
        throw Failure(format(
            "The kernel's size, %zu bytes (0x%08zX), is above the %u (0x%08X) that fit below the "
            "loader: shrink the kernel or raise LINK_ADDRESS.",
            size, size, limit, limit));
    }
}

void check_header(const Bytes& payload, uint32_t size_limit) {
    if (payload.size() < header_size) {
        throw Failure(format(
            "The payload has %zu bytes, fewer than the %zu of its header: give a whole stream.",
            payload.size(), header_size));
    }
    if (payload[0] >= Properties::byte_limit) {
        throw Failure(format(
            "The payload's properties byte is %u and must be below %u: give an LZMA-alone stream, "
            "or the raw kernel as KERNEL.",
            payload[0], Properties::byte_limit));
    }
    const uint32_t size = unpacked_size(payload);
    if (size == 0 || size == size_left_open) {
        throw Failure(format(
            "The payload's unpacked size is %s and must be from 1 to %u (0x%08X): write the true "
            "size into its header, or give the raw kernel as KERNEL.",
            size == 0 ? "0" : "left open (0xFFFFFFFF)", size_limit, size_limit));
    }
    check_kernel_size(size, size_limit);
}

void pack(const Arguments& arguments) {
    const std::string &kind = arguments[0], &input_path = arguments[1], &output_path = arguments[2];
    const uint32_t kernel_address = parse_number(arguments[3]);
    const uint32_t link_address = parse_number(arguments[4]);
    const uint32_t size_limit = link_address > kernel_address ? link_address - kernel_address : 0;

    const Bytes input = read_file(input_path);
    if (input.empty()) {
        throw Failure(format("The %s file '%s' is empty: it has 0 bytes and needs at least %zu.",
                             kind.c_str(), input_path.c_str(), kind == "KERNEL" ? 1 : header_size));
    }
    if (kind == "KERNEL") {
        check_kernel_size(input.size(), size_limit);
        const Properties properties{parse_number(arguments[5]), parse_number(arguments[6]),
                                    parse_number(arguments[7])};
        write_file(output_path, compress(input, properties));
    } else {
        check_header(input, size_limit);
        write_file(output_path, input);
    }
}

}  // namespace

int main(int argc, char** argv) {
    return run_tool(
        argc, argv,
        {"KERNEL|PAYLOAD", "INPUT", "OUTPUT", "KERNEL_ADDRESS", "LINK_ADDRESS", "LC", "LP", "PB"},
        pack);
}
