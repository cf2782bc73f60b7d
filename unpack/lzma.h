#pragma once

enum class Outcome { success, data_error };

// Decodes the payload after its header into the kernel region, until there are unpacked_size bytes
// or the end marker comes. Takes its inputs from the data area, and prints nothing.
extern "C" Outcome lzma_unpack();
