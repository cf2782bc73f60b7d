// LZMA-alone streams on the build machine: making one, and reading and writing its header.
#pragma once

#include "host/tool.h"
#include "unpack/properties.h"

constexpr size_t header_size = 13;

// The result has the kernel's true size in its header.
Bytes compress(const Bytes& kernel, Properties properties);

// The low half of the header's size, which is all that the loader reads.
uint32_t unpacked_size(const Bytes& payload);

void set_unpacked_size(Bytes& payload, uint64_t size);
