#include "host/payload.h"

#include <lzma.h>

#include <algorithm>

static constexpr size_t size_offset = 5;

Bytes compress(const Bytes& kernel, Properties properties) {
    lzma_options_lzma options;
    lzma_lzma_preset(&options, LZMA_PRESET_DEFAULT);
    // The loader can reach back over all of its output, so the encoder may too.
    options.dict_size = std::max<size_t>(kernel.size(), LZMA_DICT_SIZE_MIN);
    options.lc = properties.lc;
    options.lp = properties.lp;
    options.pb = properties.pb;

    lzma_stream stream = LZMA_STREAM_INIT;
    lzma_ret status = lzma_alone_encoder(&stream, &options);
    stream.next_in = kernel.data();
    stream.avail_in = kernel.size();
    Bytes payload;
    while (status == LZMA_OK) {
        uint8_t chunk[1 << 16];
        stream.next_out = chunk;
        stream.avail_out = sizeof chunk;
        status = lzma_code(&stream, LZMA_FINISH);
        payload.insert(payload.end(), chunk, stream.next_out);
    }
    lzma_end(&stream);

    if (status == LZMA_OPTIONS_ERROR) {
        throw Failure(format(
            "The compressor can't do lc %u, lp %u, pb %u: keep LZMA_LC + LZMA_LP at most %d and "
            "LZMA_PB at most %d, or give a ready stream as PAYLOAD.",
            properties.lc, properties.lp, properties.pb, LZMA_LCLP_MAX, LZMA_PB_MAX));
    }
    if (status != LZMA_STREAM_END)
        throw Failure(format("The compressor failed with liblzma's error %d.", status));
    set_unpacked_size(payload, kernel.size());  // liblzma leaves it open
    return payload;
}

uint32_t unpacked_size(const Bytes& payload) {
    uint32_t size = 0;
    for (size_t i = 0; i < sizeof size; ++i)
        size |= uint32_t{payload.at(size_offset + i)} << 8 * i;
    return size;
}

void set_unpacked_size(Bytes& payload, uint64_t size) {
    for (size_t i = 0; i < sizeof size; ++i)
        payload.at(size_offset + i) = size >> 8 * i;
}
