// The first byte of an LZMA stream. The build's checks share this file with the loader.
#pragma once

#include <stdint.h>

struct Properties {
    static constexpr uint32_t lc_values = 9, lp_values = 5, pb_values = 5;
    static constexpr uint32_t byte_limit = lc_values * lp_values * pb_values;

    uint32_t lc, lp, pb;

    // The byte is (pb * 5 + lp) * 9 + lc.
    static constexpr Properties split(uint32_t byte) {
        uint32_t pb = 0, lp = 0;
        for (; byte >= lc_values * lp_values; byte -= lc_values * lp_values)
            ++pb;
        for (; byte >= lc_values; byte -= lc_values)
            ++lp;
        return {byte, lp, pb};
    }
};
