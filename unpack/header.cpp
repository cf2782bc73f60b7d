// The payload's header: the properties byte, a 32-bit dictionary size and a 64-bit unpacked size,
// both little-endian. The build has made sure that it is all there and that the size fits.

#include "unpack/header.h"

#include "start/layout.h"
#include "unpack/properties.h"

extern "C" [[gnu::noinline]] uint32_t payload_read_byte() {
    data_area.payload_remaining = data_area.payload_remaining - 1;
    const uint8_t* cursor = data_area.payload_cursor;
    const uint32_t value = *cursor;
    data_area.payload_cursor = cursor + 1;
    return value;
}

static uint32_t read_word() {
    uint32_t word = 0;
    for (uint32_t shift = 0; shift < 32; shift += 8)
        word |= payload_read_byte() << shift;
    return word;
}

bool read_payload_header() {
    const uint32_t properties_byte = payload_read_byte();
    read_word();  // the dictionary size: the output itself is the dictionary
    data_area.unpacked_size = read_word();
    read_word();  // the high half of the unpacked size
    if (properties_byte >= Properties::byte_limit)
        return false;

    const Properties properties = Properties::split(properties_byte);
    data_area.decoder_state.pb = properties.pb;
    data_area.decoder_state.lp = properties.lp;
    data_area.decoder_state.lc = properties.lc;
    return true;
}
