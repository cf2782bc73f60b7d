// The decoder is written as many small functions, and must compile to a single one.
#pragma once

#define IN_PLACE [[gnu::always_inline]] inline

// Hides how a value came about, so that the compiler keeps it instead of working it out again at
// every use. It makes no instruction.
template <typename T>
IN_PLACE T in_register(T value) {
    asm("" : "+r"(value));
    return value;
}
